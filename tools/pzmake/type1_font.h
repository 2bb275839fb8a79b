// type1_font: the Type 1 font that pzmake writes beside an outline glyph font
// file (--type1) for molveran's PDF route: every character of the file as the
// source font draws it (the outline before any inset), named by its code
// point, 1000 units to the em.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "outline.h"

// Font units per em (FontMatrix 1 / TYPE1_EM_UNITS). The glyphs stand on the
// source font's own baseline: the grid's top lies em_top (the glyph font
// file's part of the em above the baseline) of the em above it. molveran sets
// the grid's top 0.8 of the cell above the baseline, so in its PDF route the
// glyphs stand (em_top - 0.8) em higher than the PK glyphs, where a font set
// beside Latin text sets them (where em_top is 0.8, exactly where the PK
// glyphs are). 500 units (0.002 em, 0.17 pixels of 10-point text at 600 dpi)
// keep more steps within the charstrings' one-byte numbers (-107..107) than
// 1000 (the bench's PDF 8% smaller, 600 units: 6%; mean IoU with XeLaTeX's
// glyphs 0.966, 1000 units: 0.973).
constexpr double TYPE1_EM_UNITS = 500;
// Font units within which the glyphs follow the source's outlines when their
// curves are joined into fewer (0.003 em: 0.25 pixels of 10-point text at
// 600 dpi, invisible; it makes the fonts a quarter smaller than 1 unit does).
constexpr double TYPE1_TOLERANCE = 0.003 * TYPE1_EM_UNITS;
// Font units within which a run of curves that is nearly straight becomes a
// line (0.002 em: a line takes 2 numbers, a curve 6).
constexpr double TYPE1_LINE_TOLERANCE = 0.002 * TYPE1_EM_UNITS;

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
