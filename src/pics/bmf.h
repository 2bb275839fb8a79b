// bmf: rewriting of BMF= picture specials into em:graph or isoscale specials.
#pragma once

// `text` follows "BMF=" (second pass); writes the replacement or nothing.
void rewrite_bmf_special(const char* text);
