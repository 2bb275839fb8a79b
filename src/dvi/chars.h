// chars: Chinese characters (pairs of codes in placeholder fonts), their kinds,
// and the table of distinct characters that assigns them to generated fonts.
#pragma once
#include <cstdint>

#include "dvi/dvi_io.h"

// One distinct character: record j is code j % 128 of generated font j / 128.
struct used_char {
    font_number font;   // input font number of the placeholder font
    uint16_t code;      // character index 0..max_char_index; for a wide kind the
                        // code point's low 16 bits (base/char_kinds.h)
    uint8_t kind;       // catalogue entry: 1 symbols, 2t level 1, 2t + 1 level 2;
                        // wide kinds from WIDE_KIND_FIRST
};

// What the chars module knows that others read (the rest of its state is its
// own, chars.cpp). Initial values in brackets.
struct chars_view {
    // Code boundaries, raised by 470 for Vorsteg input before the first pass.
    int level1_start;               // indices below are symbols [1410]
    int level2_start;               // level-2 characters from here on [5170]
    int max_char_index;             // largest valid index [8177]
    used_char* used_chars;          // sorted by kind, code, font [nullptr]
    int32_t used_count;             // number of records [0]
    int pk_font_count;              // (used_count + 127) / 128 [0]
    font_number* pk_font_numbers;   // DVI font number of each generated font [nullptr]
    uint32_t* use_counts;           // with -t: how often the second pass sets each record
                                    // (the PDF fonts put the frequent ones together) [nullptr]
};
extern const chars_view& dvi_chars;

// Raises the boundaries five rows (Vorsteg input).
void set_vorsteg_boundaries();
// Kind of an index under typeface t (8-bit, two's complement low byte).
uint8_t char_kind(int32_t index, int t);
// One code in a placeholder font: completes or opens a pair.
void pair_code(int32_t code, int put);
// pair_code(first, 0) and then pair_code(second, 0) (two set_char commands).
void pair_codes(int32_t first, int32_t second);
// Records (first pass) or writes (second pass) one Chinese character.
void use_char(int64_t index, int put);
// One code in a placeholder font of plane `plane` (0, 2, 3): completes or
// opens a pair (high byte, low byte) of a code point within the plane.
void wide_code(int plane, int32_t code, int put);
// Records or writes the character of code point plane * 65536 + code.
void use_wide_char(int plane, int32_t code, int put);
// Between the passes: flattens, sorts and numbers the collected characters.
void build_used_chars();
// Ordering of used_chars: kind, then code, then font.
int compare_used(const used_char& a, const used_char& b);
void sort_used_chars(used_char* records, int32_t count);
// Takes a copy of a table of distinct characters, sorted as build_used_chars
// sorts it, and of the DVI numbers of its (count + 127) / 128 generated fonts,
// in place of the collected ones.
void load_used_chars(const used_char* records, int32_t count, const font_number* numbers);
// Generated font number and code of a character of the second pass.
void lookup_used_char(int t, font_number font, int32_t index, font_number* pk_font, int* code);
// Start-of-pass reset.
void reset_pairs();

// What the command loop needs to handle a pair of set_char codes of the current
// placeholder font and typeface without a call: in the first pass the indices
// known to be recorded, in the second for each class of index (symbols, level
// 1, level 2) the set of its kind. A pair that the view does not answer goes to
// pair_codes, which does everything else.
struct pair_class {
    const uint16_t* direct; // second pass: the set's direct table, entry i - first, or
                            // one NO_PAIR entry (no table)
    int32_t first;          // the index of direct[0]
    uint32_t last;          // the last entry of direct (0 when there is no table)
    int32_t base;           // what the entries add to: position in used_chars
};
// The output command that selects a generated font (what write_fnt writes).
struct font_select {
    font_number number;     // the font's DVI number, as in pk_font_numbers
    uint8_t bytes[8];       // fnt_num_k, or fnt1..fnt4 and k; the rest 0
    uint32_t length;        // bytes in use, 1..5
};
struct pair_view {
    const uint64_t* known;  // first pass: bit (i % 64) of word (i / 64) set when index i is
                            // known to be recorded (use_char marks the others it meets)
    pair_class classes[3];  // symbols, level 1, level 2
    int32_t level1_start;   // the code boundaries, as in chars_view
    int32_t level2_start;
    uint32_t max_char_index;
    const font_select* selects;  // of each generated font
    uint32_t* use_counts;        // with -t, second pass: uses of each record (else nullptr)
};
constexpr uint16_t NO_PAIR = 0xFFFF;    // direct entry of an index that is no member
// The view for the current font, typeface and pass; nullptr when the codes do
// not pair here (no placeholder font, or a first code waiting for its second).
// Valid until the next call of a function of this module or of fonts.
const pair_view* current_pair_view();
// Start-of-run state: default boundaries, no sets, no table (memory released).
void reset_chars();
