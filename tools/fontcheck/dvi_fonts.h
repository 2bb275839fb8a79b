// dvi_fonts: the font definitions of a DVI file (from its postamble) and of
// a virtual font (after its preamble).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct dvi_font {
    std::string name;    // the font's name (area and name as the file has them)
    uint32_t checksum;   // the checksum of its fnt_def
};

// The fonts that the postamble of the DVI file PATH defines, in its order;
// false with the reason in *ERROR when the file cannot be read or is not a
// complete DVI file.
bool read_dvi_fonts(const std::string& path, std::vector<dvi_font>& fonts, std::string* error);
// The fonts that the virtual font PATH defines; false with the reason.
bool read_vf_fonts(const std::string& path, std::vector<dvi_font>& fonts, std::string* error);
