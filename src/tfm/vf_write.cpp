// vf_write: the file format is that of DVI commands between a preamble and a
// postamble of their own:
//
//   pre 247, id 202, k, comment[k], checksum[4], design size[4]
//   fnt_def1 243, k[1], c[4], s[4], d[4], a[1] = 0, l[1], name[l]
//   short_char pl[1] cc[1] tfm[3] dvi[pl]   (pl < 242, cc < 256, tfm < 2^24)
//   long_char 242 pl[4] cc[4] tfm[4] dvi[pl]
//   post 248, repeated to a multiple of four bytes
#include "tfm/vf_write.h"

namespace {

constexpr uint8_t VF_PRE = 247, VF_ID = 202, VF_POST = 248, VF_FNT_DEF1 = 243, VF_LONG_CHAR = 242;
constexpr uint8_t DVI_SET1 = 128, DVI_PUSH = 141, DVI_POP = 142, DVI_RIGHT4 = 146, DVI_DOWN4 = 160;
constexpr uint8_t DVI_FNT_NUM_0 = 171, DVI_FNT1 = 235;

// Writes the low `bytes` bytes of v, highest first: 0x012345 in three bytes gives 01 23 45. Higher
// bits are dropped without notice, so callers check the range first.
void put(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<uint8_t> packet(const vf_char& c)
{
    std::vector<uint8_t> p;
    p.push_back(DVI_PUSH);
    // A zero move is left out, so a packet takes from 4 bytes (push, font, code, pop) to 16, and
    // its length alone never forces the long form.
    if (c.right != 0) {
        p.push_back(DVI_RIGHT4);
        put(p, static_cast<uint32_t>(c.right), 4);
    }
    if (c.down != 0) {
        p.push_back(DVI_DOWN4);
        put(p, static_cast<uint32_t>(c.down), 4);
    }
    // Fonts 0 to 63 have one-byte commands, 171 to 234; from 64 on the number follows in a byte of
    // its own.
    if (c.font < 64) {
        p.push_back(static_cast<uint8_t>(DVI_FNT_NUM_0 + c.font));
    } else {
        p.push_back(DVI_FNT1);
        p.push_back(static_cast<uint8_t>(c.font));
    }
    // A byte below 128 is itself the command that sets that character. From 128 on it would read
    // as another command, so code 200 becomes 128 200.
    if (c.code >= 128)
        p.push_back(DVI_SET1);
    p.push_back(static_cast<uint8_t>(c.code));
    p.push_back(DVI_POP);
    return p;
}

}  // namespace

std::vector<uint8_t> make_vf(const vf_font& font)
{
    std::vector<uint8_t> out;
    out.push_back(VF_PRE);
    out.push_back(VF_ID);
    // The count has to fit one byte and match the bytes copied: of a 300-byte comment, the first
    // 255 go out.
    size_t k = font.comment.size() < 255 ? font.comment.size() : 255;
    out.push_back(static_cast<uint8_t>(k));
    out.insert(out.end(), font.comment.begin(), font.comment.begin() + static_cast<long>(k));
    put(out, font.checksum, 4);
    put(out, font.design_size, 4);
    // The position i becomes the font's number, which vf_char.font selects, so reordering the
    // fonts means renumbering the characters.
    for (size_t i = 0; i < font.fonts.size() && i < 256; i++) {
        const vf_local_font& f = font.fonts[i];
        out.push_back(VF_FNT_DEF1);
        out.push_back(static_cast<uint8_t>(i));
        put(out, f.checksum, 4);
        put(out, f.scale, 4);
        put(out, f.design_size, 4);
        size_t l = f.name.size() < 255 ? f.name.size() : 255;
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(l));
        out.insert(out.end(), f.name.begin(), f.name.begin() + static_cast<long>(l));
    }
    for (const vf_char& c : font.chars) {
        std::vector<uint8_t> p = packet(c);
        // Widths are compared unsigned, so a negative fix_word, its top bit set, also takes the
        // long form with all four bytes.
        if (p.size() < VF_LONG_CHAR && c.cc >= 0 && c.cc < 256 && c.tfm < (1u << 24)) {
            out.push_back(static_cast<uint8_t>(p.size()));
            out.push_back(static_cast<uint8_t>(c.cc));
            put(out, c.tfm, 3);
        } else {
            out.push_back(VF_LONG_CHAR);
            put(out, static_cast<uint32_t>(p.size()), 4);
            put(out, static_cast<uint32_t>(c.cc), 4);
            put(out, c.tfm, 4);
        }
        out.insert(out.end(), p.begin(), p.end());
    }
    // The first 248 is the postamble itself and goes out even when the size is already a multiple
    // of four: 40 bytes grow to 44, as do 41.
    do
        out.push_back(VF_POST);
    while (out.size() % 4 != 0);
    return out;
}
