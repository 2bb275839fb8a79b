// gb_map: the GB 2312 positions as one table of Unicode code points.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gb2312.h"

// Fills table[index] (index = (row - 1) * 94 + cell - 1) with the Unicode code point
// of that position, or 0 where GB 2312 assigns no character. Always true: the
// table is built into the program (`error` is kept for the callers).
bool gb_unicode_table(std::vector<uint32_t>& table, std::string& error);
