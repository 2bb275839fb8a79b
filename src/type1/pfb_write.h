// pfb_write: a whole Type 1 font program in the segments of a .pfb file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "type1/charstring.h"

struct pfb_glyph {
    int code;                 // code in the font's built-in encoding, 0..255; -1 none
    std::string name;         // glyph name, unique within the font
    byte_string charstring;   // plain; encrypted here
};

struct pfb_font {
    std::string name;          // FontName
    std::string notice;        // FontInfo's Notice, "" for molveran's own
    double units;              // glyph units per unit of text space: FontMatrix 1/units
    int32_t bbox[4];           // FontBBox llx lly urx ury
    std::vector<pfb_glyph> glyphs;
};

// The .pfb image: a text segment (the font dictionary with its encoding), a
// binary segment (eexec: Private with the standard Subrs 0-3, CharStrings), a
// text segment (512 zeros, cleartomark) and the end mark.
byte_string make_pfb(const pfb_font& font);
