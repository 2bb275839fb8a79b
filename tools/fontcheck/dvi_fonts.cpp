// dvi_fonts: the postamble's font definitions. A DVI file ends in post_post,
// a pointer to the postamble, the id byte and four to seven bytes 223; the
// postamble repeats every fnt_def of the pages, so it alone names the fonts.
// A virtual font has its fnt_defs (the same command) after its preamble, before
// the first character packet.
#include "dvi_fonts.h"

#include "byte_file.h"

static constexpr int OP_NOP = 138;
static constexpr int OP_PRE = 247;
static constexpr int VF_ID = 202;
static constexpr int OP_FNT_DEF1 = 243;
static constexpr int OP_FNT_DEF4 = 246;
static constexpr int OP_POST = 248;
static constexpr int OP_POST_POST = 249;
static constexpr int DVI_ID = 2;
static constexpr int TRAILER_BYTE = 223;
static constexpr size_t POST_FIELDS = 28;  // p, num, den, mag, l, u, s, t after post

// The position of the postamble, from the trailer; 0 when there is none.
static size_t postamble_position(byte_file& dvi)
{
    size_t end = dvi.bytes.size();
    size_t fill = 0;
    while (end > 0 && dvi.bytes[end - 1] == TRAILER_BYTE) {
        end--;
        fill++;
    }
    if (fill < 4 || end < 6 || dvi.bytes[end - 1] != DVI_ID || dvi.bytes[end - 6] != OP_POST_POST)
        return 0;
    seek_to(dvi, end - 5);
    return read_be(dvi, 4);
}

// One fnt_def whose opcode has been read: k[1..4] c[4] s[4] d[4] a[1] l[1] n[a+l].
static bool read_fnt_def(byte_file& dvi, int op, std::vector<dvi_font>& fonts)
{
    read_be(dvi, op - OP_FNT_DEF1 + 1);               // font number
    dvi_font font;
    font.checksum = read_be(dvi, 4);                  // c: checksum
    read_be(dvi, 4);                                  // s: scaled size
    read_be(dvi, 4);                                  // d: design size
    size_t length = read_be(dvi, 1);                  // a: length of the area
    length += read_be(dvi, 1);                        // l: length of the name
    if (dvi.overrun || dvi.bytes.size() - dvi.pos < length)
        return false;
    font.name.assign(dvi.bytes.begin() + static_cast<long>(dvi.pos),
                     dvi.bytes.begin() + static_cast<long>(dvi.pos + length));
    dvi.pos += length;
    fonts.push_back(font);
    return true;
}

bool read_dvi_fonts(const std::string& path, std::vector<dvi_font>& fonts, std::string* error)
{
    byte_file dvi;
    if (!load_file(path, dvi, error))
        return false;
    size_t post = postamble_position(dvi);
    seek_to(dvi, post);
    if (post == 0 || dvi.overrun || read_be(dvi, 1) != OP_POST) {
        *error = "not a complete DVI file (no postamble)";
        return false;
    }
    seek_to(dvi, dvi.pos + POST_FIELDS);
    for (;;) {
        int op = static_cast<int>(read_be(dvi, 1));
        if (dvi.overrun)
            break;
        if (op == OP_POST_POST)
            return true;
        if (op == OP_NOP)
            continue;
        if (op < OP_FNT_DEF1 || op > OP_FNT_DEF4 || !read_fnt_def(dvi, op, fonts))
            break;
    }
    *error = "the postamble is damaged";
    return false;
}

bool read_vf_fonts(const std::string& path, std::vector<dvi_font>& fonts, std::string* error)
{
    byte_file vf;
    if (!load_file(path, vf, error))
        return false;
    bool pre = read_be(vf, 1) == OP_PRE && read_be(vf, 1) == VF_ID;
    uint32_t comment = read_be(vf, 1);                // k: comment length
    seek_to(vf, vf.pos + comment + 8);                // comment, cs, ds
    for (;;) {
        int op = static_cast<int>(read_be(vf, 1));
        if (!pre || vf.overrun)
            break;
        if (op < OP_FNT_DEF1 || op > OP_FNT_DEF4)
            return true;                              // the first character packet, or post
        if (!read_fnt_def(vf, op, fonts))
            break;
    }
    *error = "not a complete virtual font";
    return false;
}
