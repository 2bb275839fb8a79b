// chars: Chinese characters (pairs of codes in placeholder fonts), their kinds,
// and the table of distinct characters that assigns them to generated fonts.
#pragma once
#include <cstdint>

#include "dvi/dvi_io.h"

// Code boundaries, raised by 470 for Vorsteg input before the first pass.
extern int level1_start;    // 1410: indices below are symbols
extern int level2_start;    // 5170: level-2 characters from here on
extern int max_char_index;  // 8177: largest valid index

extern int32_t pending_byte; // first code of a pair waiting for its second, -1 none

// One distinct character: record j is code j % 128 of generated font j / 128.
struct used_char {
    font_number font;   // input font number of the placeholder font
    int16_t code;       // character index 0..max_char_index
    uint8_t kind;       // catalogue entry: 1 symbols, 2t level 1, 2t + 1 level 2
};

extern used_char* used_chars;       // sorted by kind, code, font
extern int32_t used_count;          // number of records
extern int pk_font_count;           // (used_count + 127) / 128
extern font_number* pk_font_numbers; // DVI font number of each generated font

// Raises the boundaries five rows (Vorsteg input).
void set_vorsteg_boundaries();
// Kind of an index under typeface t (8-bit, two's complement low byte).
uint8_t char_kind(int32_t index, int t);
// Records (first pass) or writes (second pass) one Chinese character.
void use_char(int64_t index, int put);
// One code in a placeholder font: completes or opens a pair.
inline void pair_code(int32_t code, int put)
{
    if (pending_byte == -1) {
        pending_byte = code;
        return;
    }
    int64_t index = ((int64_t)pending_byte - 33) * 94 + ((int64_t)code - 33);
    pending_byte = -1;
    use_char(index, put);
}
// Between the passes: flattens, sorts and numbers the collected characters.
void build_used_chars();
// Ordering of used_chars: kind, then code, then font.
int compare_used(const used_char& a, const used_char& b);
void sort_used_chars();
// Builds the direct lookup tables of the second pass over the sorted used_chars.
void index_used_chars();
// Generated font number and code of a character of the second pass.
void lookup_used_char(int t, font_number font, int32_t index, font_number* pk_font, int* code);
// Start-of-pass reset.
void reset_pairs();
// Start-of-run state: default boundaries, no sets, no table (memory released).
void reset_chars();
