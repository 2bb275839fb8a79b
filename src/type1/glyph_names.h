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
// The same for record r of used_chars: its index's, or for a character of a
// plane's placeholder font (a wide kind) its own code point.
uint32_t used_char_code_point(const struct used_char& r);
std::string used_char_glyph_name(const struct used_char& r);
