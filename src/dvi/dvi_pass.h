// dvi_pass: the two passes over the command stream, and the values of the
// preamble that they use.
#pragma once
#include <cstdint>

// The state of the passes, one for the run. Initial values in brackets.
struct dvi_pass_state {
    int32_t num;            // the preamble's num [0]
    int32_t den;            // the preamble's den [0]
    int vorsteg_input;      // the preamble comment begins with "Vorsteg" [0]
    long preamble_end;      // offset of the first command after the preamble [0]
    int in_postamble;       // the post command of this pass has been read [0]
    int extra_depth;        // extra stack depth from rewritten picture specials [0]
    long last_bop;          // output position of the last bop (or post) written [-1]
};
// The state, to read (dvi_pass.cpp changes it).
extern const dvi_pass_state& dvi_pass;

// The preamble's units, num / den DVI units per 10^-7 m.
void set_dvi_units(int32_t num, int32_t den);
// The preamble's comment begins with "Vorsteg".
void note_vorsteg_input();
// The passes start at `offset`, right after the preamble.
void set_preamble_end(long offset);
// A picture special was rewritten: one more level of push in the output.
void note_picture_depth();

// One pass (0 or 1) over the command stream, from preamble_end to post_post.
void run_pass(int which);
// Start-of-run state of this module (preamble values, flags, positions).
void reset_dvi_pass();
// The length of one DVI unit in inches, num / den * 10^-5 / 2.54, and the
// number of DVI units in one inch, den * 2.54 / (num * 10^-5): each always
// computed in this order, so that sizes come out the same to the last bit.
double dvi_inches_per_unit();
double dvi_units_per_inch();
// Checked conversion of a computed size to a 32-bit integer (fatal when the
// value does not fit: only nonsense input gets there).
int32_t to_int32_checked(double value);
