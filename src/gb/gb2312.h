// gb2312: GB 2312 positions and Unicode code points, both ways.
#pragma once
#include <cstdint>

constexpr int GB_ROW_CELLS = 94;                           // cells per row, and rows in the table
constexpr int GB_TABLE_SIZE = GB_ROW_CELLS * GB_ROW_CELLS; // indices 0..8835

// The code point of position `index` ((row - 1) * 94 + cell - 1); 0 where GB 2312
// assigns no character there or the index is out of range.
uint32_t gb_to_unicode(int index);
// The position of `code_point`; -1 where GB 2312 has no such character.
int unicode_to_gb(uint32_t code_point);
// The code point that text taken from typeset output gives for position
// `index`: gb_to_unicode's, but the middle dot (1-4) and the dash (1-10) as
// GB 18030 maps them, U+00B7 and U+2014, which is what Chinese text in UTF-8
// types (the C library's table has U+30FB and U+2015); 0 where gb_to_unicode
// has none.
uint32_t gb_text_code_point(int index);
// The glyph name of a code point as PDF text extraction reads it back:
// uniXXXX in the BMP, uXXXXX or uXXXXXX beyond it (at most 7 characters and
// the end; code points above U+10FFFF are taken as U+10FFFF).
void unicode_glyph_name(uint32_t code_point, char out[8]);
