// fonts: the input's fonts, placeholder and typeface fonts, the current typeface
// with its stack, and the definitions of the generated fonts.
#pragma once
#include <cstdint>
#include "dvi/dvi_io.h"

constexpr int generated_dpi = 888;      // drivers look the generated fonts up here
constexpr double pk_design_size = 10.0; // design size of the generated fonts, points

// One input font definition met before the postamble.
struct font_entry {
    font_number number;     // font number k of the fnt_def
    int is_cc;              // a placeholder font: the name begins with "ccfnt", or it is
                            // a font of a Unicode plane (any case)
    int wide_plane;         // for a font "ccu0fnt...", "ccu2fnt...", "ccu3fnt...": its
                            // plane (pairs are the code point's two low bytes); else -1
    uint32_t checksum;      // as read; placeholder fonts carry their size in 2^-20 pt
    uint32_t scaled_size;   // scaled size s, DVI units
    font_entry* next;
};

// What the fonts module knows that others read (the rest of its state is its
// own, fonts.cpp). Initial values in brackets.
struct fonts_view {
    double pk_scaled_size;      // scaled size of the generated fonts, points (build_used_chars) [0]
    font_entry* font_list;      // in the order of the definitions [nullptr]
    font_number ccdummy_font;   // last font "ccdummy" defined in the pages [FONT_NONE]
    font_number cur_in_font;    // font last selected in the input [FONT_NONE]
    int in_cc_font;             // the last selected font (not ccdummy) is a placeholder [0]
    bool pair_font;             // set_char commands are GB 2312 pairs: in_cc_font, not a plane's
                                // font, and the current font selects no typefaces (kept up
                                // to date) [false]
    bool plain_font;            // set_char commands are copied as they are (char_command
                                // writes them unchanged): neither in_cc_font nor a font that
                                // selects typefaces (kept up to date; the command loop copies
                                // the characters itself while it is true) [true]
    int cur_typeface;           // '@' 0, 'A'..'Z' 1..26; -5 before any selection [-5]
};
extern const fonts_view& dvi_fonts;

void define_font(font_number k, uint32_t checksum, uint32_t s, uint32_t d, int a, int l, char* name);
void select_font(font_number k);
void char_command(int32_t code, int put);
// char_command(first, 0) and then char_command(second, 0).
void char_commands(int32_t first, int32_t second);
void do_special(char* text);
// Second pass: `text` follows "BMF="; writes its replacement (or nothing).
void rewrite_bmf_special(const char* text);
// The first entry with number k, or nullptr.
const font_entry* find_font(font_number k);
void ziti_select(int ch);
void ziti_push();
void ziti_pop();
// Start-of-pass reset: typeface -5, empty stack, no ccdummy font met yet.
void reset_typeface_state();
// Start-of-run state: no fonts (memory released), no selections, no typeface.
void reset_fonts();
// Start-of-page reset: no input font selected.
void reset_page_fonts();
// Computes pk_scaled_size from mag and dpix.
void compute_pk_scaled_size();
// Defines every generated font (second pass, after the preamble and after post).
void write_pk_font_defs();
