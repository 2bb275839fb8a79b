// source_font: the font that glyphs are taken from, opened through FreeType.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>

// How the font's character map is addressed.
enum source_charmap {
    MAP_UNICODE,     // Unicode code points
    MAP_EUC_CN,      // GB 2312 as EUC-CN: (row + 0xA0) * 256 + cell + 0xA0
    MAP_GB_ROWCELL,  // GB 2312 as in X11 GB2312.1980 fonts: (row + 0x20) * 256 + cell + 0x20
};

struct source_font {
    FT_Library library = nullptr;  // own FreeType instance
    FT_Face face = nullptr;        // the selected face
    source_charmap charmap = MAP_UNICODE;
    double em_top = 0.8;           // height of the em square above the baseline, in ems
};

// Opens face face_index of path. False with a one-line message (naming the file)
// when the file is missing, not a font, damaged, has no such face, or has no
// character map that GB 2312 characters can be looked up in.
bool source_open(source_font& font, const std::string& path, int face_index, std::string& error);
void source_close(source_font& font);

// The glyph of GB 2312 position index (whose Unicode code point is unicode, 0 when
// none), or 0 when the font lacks it.
unsigned source_glyph(const source_font& font, int index, uint32_t unicode);
