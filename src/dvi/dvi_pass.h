// dvi_pass: the two passes over the command stream, and the values of the
// preamble that they use.
#pragma once
#include <cstdint>

extern int32_t dvi_num;     // the preamble's num
extern int32_t dvi_den;     // the preamble's den
extern int vorsteg_input;   // the preamble comment begins with "Vorsteg"
extern int in_postamble;    // the post command of this pass has been read
extern int extra_depth;     // extra stack depth from rewritten picture specials

extern long preamble_end;   // offset of the first command after the preamble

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
