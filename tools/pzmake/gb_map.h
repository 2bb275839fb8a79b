// gb_map: GB 2312 positions to Unicode, through the C library's converter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int GB_ROW_CELLS = 94;                       // cells per row, and rows in the table
constexpr int GB_TABLE_SIZE = GB_ROW_CELLS * GB_ROW_CELLS;  // indices 0..8835

// Fills table[index] (index = (row - 1) * 94 + cell - 1) with the Unicode code point
// of that position, or 0 where GB 2312 assigns no character. False with a message
// when the converter for "GB2312" is not available.
bool gb_unicode_table(std::vector<uint32_t>& table, std::string& error);
