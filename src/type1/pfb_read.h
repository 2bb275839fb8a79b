// pfb_read: the glyphs of a Type 1 font program in a .pfb file, by name, as
// pzmake --type1 writes them (and as Type 1 fonts are commonly laid out).
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "type1/charstring.h"

struct pfb_glyph_set {
    std::string font_name;  // its FontName
    int32_t bbox[4];        // its FontBBox
    double units;           // glyph units per unit of text space (1 / FontMatrix[0]; 1000
                            // where it gives none that can be read)
    byte_string private_part;  // the eexec part, decrypted (as far as it was read)
    // Where each glyph's charstring (still encrypted on its own, with its
    // lead bytes) lies in private_part: offset and length.
    std::unordered_map<std::string, std::pair<size_t, size_t>> charstrings;
    int len_iv;             // lead bytes of every charstring
};

// Reads the .pfb `bytes`; "" on success, else what is wrong with it. With
// `wanted`, it stops (and decrypts no further) once it has found all of those
// glyphs, so charstrings after them are not listed.
std::string parse_pfb(const byte_string& bytes, pfb_glyph_set& out, const std::set<std::string>* wanted = nullptr);
// The box of the points of a plain charstring (its curves' control points
// included, so it holds the glyph): box llx lly urx ury; false when it has no
// points, a command other than hsbw, the moves, lines and curves, closepath
// and endchar, a command with other than its own number of operands, a point
// beyond +-32000, or when it does not begin with hsbw and end with endchar.
bool charstring_box(const byte_string& charstring, int32_t box[4]);
// The plain charstring of glyph `name`; false when the font has none.
bool pfb_charstring(const pfb_glyph_set& font, const std::string& name, byte_string& out);
