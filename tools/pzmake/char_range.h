// char_range: which GB 2312 indices, or which Unicode code points, a glyph
// font file holds.
#pragma once
#include <cstdint>
#include <string>

constexpr int VORSTEG_SHIFT = 470;  // five rows of 94: Vorsteg documents code level 1 and 2 this much higher

constexpr int MAX_UNICODE_CHARS = 32768;  // characters of a file of code points at most

struct char_range {
    int first_row = 16;  // rows 1..94 of the file's indices
    int last_row = 55;
    bool unicode = false;       // the file holds code points first_code..last_code instead:
                                // character i is code point first_code + i
    uint32_t first_code = 0;
    uint32_t last_code = 0;
};

// The file's indices: GB 2312 indices, or 0 .. last_code - first_code.
inline int range_first_index(const char_range& r) { return r.unicode ? 0 : (r.first_row - 1) * 94; }
inline int range_last_index(const char_range& r) {
    return r.unicode ? static_cast<int>(r.last_code - r.first_code) : r.last_row * 94 - 1;
}

// Parses symbols, level1, level2, all, ROW or ROW1-ROW2 (rows 1..94), or
// U+FIRST-LAST (hexadecimal code points, one plane, at most 32768). With vorsteg
// the named ranges are the raised ones: symbols 1-20, level1 21-60, level2 61-92,
// all 1-92. False with a message.
bool parse_range(const std::string& text, bool vorsteg, char_range& range, std::string& error);

// The GB 2312 index whose character the file holds at index: the same index, or
// with vorsteg the index five rows up for rows 21 and beyond, -1 for rows 16-20.
int source_index(int index, bool vorsteg);
