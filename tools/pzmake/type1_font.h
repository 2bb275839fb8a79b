// type1_font: the Type 1 font that pzmake writes beside an outline glyph font
// file (--type1) for molveran's PDF route: every character of the file as the
// source font draws it (the outline before any inset), named by its code
// point, 1000 units to the em.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "outline.h"

// Font units per em (FontMatrix 0.001). The glyphs stand on the source font's
// own baseline: the grid's top lies em_top (the glyph font file's part of the
// em above the baseline) times 1000 units above it. molveran sets the grid's
// top 0.8 of the cell above the baseline, so in its PDF route the glyphs
// stand (em_top - 0.8) em higher than the PK glyphs, where a font set beside
// Latin text sets them (where em_top is 0.8, exactly where the PK glyphs are).
constexpr double TYPE1_EM_UNITS = 1000;
// Font units within which the glyphs follow the source's outlines when their
// curves are joined into fewer (0.003 em: 0.25 pixels of 10-point text at
// 600 dpi, invisible; it makes the fonts a quarter smaller than 1 unit does).
constexpr double TYPE1_TOLERANCE = 3.0;

struct type1_char {
    std::string name;  // glyph name (uniXXXX)
    outline shape;     // on the design grid; empty: left out of the font
};

// The .pfb file's bytes: the characters with their outlines, each 1000 units
// wide, none in the built-in encoding (map files give the encodings).
std::vector<uint8_t> type1_font_bytes(const std::string& font_name, const std::string& notice, double em_top,
                                      const std::vector<type1_char>& chars, int& glyphs);
// The font file beside a glyph font file: its name with ".pz" replaced by
// ".pfb" (".pfb" appended to a name without ".pz").
std::string type1_font_path(const std::string& pz_path);
// A FontName: the source's PostScript name (nullptr or "": "Molveran") and the
// glyph font file's stem, joined by "-", with every character that a
// PostScript name cannot hold left out.
std::string type1_font_name(const char* source_name, const std::string& pz_path);
