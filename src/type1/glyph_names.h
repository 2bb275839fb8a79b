// glyph_names: the code point and the glyph name of a character index, one
// rule for every Type 1 font and encoding the program writes.
#pragma once
#include <cstdint>
#include <string>

// The code point that text taken from the output should give for character
// index `index` (Vorsteg input has five more rows of symbols before the
// characters, which have none); 0 when it has none.
uint32_t char_code_point(int index);
// Its glyph name (uniXXXX, uXXXXX beyond the BMP); "" without a code point.
std::string char_glyph_name(int index);
