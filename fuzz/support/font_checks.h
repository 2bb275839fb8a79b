// font_checks: judges of the TFM files, Type 1 fonts and map file that a run
// writes beside its PK files, each read by a parser of its own (nothing of the
// program's writers is used). Every function returns "" or the first fault.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A TFM file as its reader takes it.
struct tfm_info {
    uint32_t checksum;
    uint32_t design_size;         // fix_word, points
    int bc, ec;                   // character codes
    std::vector<int64_t> width;   // per code bc..ec; -1 when the code has no character
    std::vector<int64_t> height;  // the same (0 for none)
    std::vector<int64_t> depth;
};

// Everything that a TFM reader refuses or reports as an error: the lengths and
// the code range, each table's first entry 0, every index within its table,
// dimensions and parameters below 16 in size, a positive design size; and, as
// this program writes them, no ligatures, kerns or extensible characters.
std::string check_tfm(const std::vector<uint8_t>& tfm, tfm_info* info);

// One charstring as interpreted: the advance of its hsbw and the box of its points.
struct glyph_info {
    int32_t advance;
    bool has_points;
    int64_t llx, lly, urx, ury;
};

// A Type 1 font in .pfb segments.
struct pfb_info {
    std::string font_name;
    double units;                           // glyph units per unit of text space (1 / FontMatrix[0])
    int64_t bbox[4];
    std::map<int, std::string> encoding;    // code -> glyph name
    std::map<std::string, glyph_info> glyphs;  // every charstring but .notdef's
};

// The segments (text, binary, text, end) and their lengths; the font
// dictionary's FontName, FontMatrix, FontBBox, Encoding; the eexec part, with
// its Subrs and CharStrings, each decrypted and interpreted: hsbw first, every
// operator with its operands, paths closed, endchar last, numbers and points
// within +-32000 and inside the FontBBox; every encoded name has a charstring.
std::string check_pfb(const std::vector<uint8_t>& pfb, pfb_info* info);

// The font loaded by FreeType from memory: as many glyphs as the CharStrings
// dictionary holds, each loading without error with its name and the advance
// of its charstring.
std::string check_pfb_freetype(const std::vector<uint8_t>& pfb, const pfb_info& info);

// A virtual font: its local fonts and what each character sets.
struct vf_info {
    uint32_t checksum, design_size;
    struct local_font {
        std::string name;
        uint32_t checksum, scale, design_size;
    };
    std::map<int64_t, local_font> fonts;  // by font number
    struct character {
        uint32_t tfm;
        std::vector<std::pair<int64_t, int64_t>> sets;  // (font number, code) of each set or put
    };
    std::map<int, character> chars;  // by code
};

// The preamble (id 202), the font definitions, the character packets (each a
// run of DVI commands that pushes and pops in balance and sets or puts at
// least one character, only in fonts it defines), the postamble and its
// padding to a multiple of four bytes.
std::string check_vf(const std::vector<uint8_t>& vf, vf_info* info);

// A map file: one line "<tfm name> <FontName> <<font file>" per entry.
struct map_entry {
    std::string tfm, font_name, file;
};
std::string parse_map(const std::vector<uint8_t>& map, std::vector<map_entry>* entries);
