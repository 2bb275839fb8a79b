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
