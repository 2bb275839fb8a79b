// bmf: the replacement of BMF= picture specials by em:graph or isoscale specials.
#pragma once
#include <cstdint>

// The longest replacement special: the format's words, a PCX name of at most
// 259 characters and two sizes in inches.
constexpr int BMF_SPECIAL_CAP = 512;

// What replaces one BMF= special: inside a push/pop pair, right4 and down4
// commands with these parameters, then the special.
struct bmf_replacement {
    char special[BMF_SPECIAL_CAP]; // "em:graph file.pcx <w>in <h>in" or "isoscale ..."
    int32_t right4;                // parameter of the right4 command (DVI units)
    int32_t down4;                 // parameter of the down4 command (DVI units)
};

// `text` follows "BMF="; `units_per_inch` is the DVI file's. Fills *out and
// returns true when the special is to be replaced (options.bmf_mode 1 or 2 and
// a valid picture found); otherwise false, after the warnings.
bool describe_bmf_special(const char* text, double units_per_inch, bmf_replacement* out);
