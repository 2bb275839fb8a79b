/*
 * Builds the whole DVI file in memory as one byte string, opcode by opcode. The string's length
 * serves as the file offset, so each page can point back to the one before it and the postamble to
 * the last page. Commands must be appended in file order.
 */
#include "dvi_document.h"

#include <cstdint>

namespace {

const uint32_t NUM = 25400000, DEN = 473628672;  // TeX's units: 2^16 per point
const int32_t POINT = 65536;
const uint32_t EM = 10 * POINT;                   // ccfnt10

struct writer {
    std::string bytes;
    void byte(int b) { bytes += static_cast<char>(b & 0xFF); }
    // High byte first; a negative v keeps its sign, so be(-1, 4) gives four FF bytes, the first
    // page's back pointer.
    void be(int64_t v, int n)
    {
        for (int i = n - 1; i >= 0; i--)
            byte(static_cast<int>(v >> (8 * i)));
    }
    void text(const std::string& s) { bytes += s; }
    void font_def()
    {
        byte(243);  // fnt_def1
        byte(1);    // k
        be(10u << 20, 4);  // checksum: the design size in 2^-20 pt
        be(EM, 4);         // s
        be(EM, 4);         // d
        // Empty directory name, then the length of the font name, which must match the text below.
        byte(0);
        byte(7);
        text("ccfnt10");
    }
};

}  // namespace

std::string chinese_document(const std::vector<int>& chars, int pages)
{
    writer w;
    w.byte(247);  // pre
    w.byte(2);
    w.be(NUM, 4);
    w.be(DEN, 4);
    w.be(1000, 4);
    const std::string comment = " molveran benchmark document";
    w.byte(static_cast<int>(comment.size()));
    w.text(comment);
    int64_t last_bop = -1;
    size_t next = 0;
    for (int page = 1; page <= pages; page++) {
        const int64_t bop = static_cast<int64_t>(w.bytes.size());
        w.byte(139);  // bop
        w.be(page, 4);
        for (int i = 1; i < 10; i++)
            w.be(0, 4);
        w.be(last_bop, 4);
        last_bop = bop;
        const std::string ziti = "ZiTi=A";
        w.byte(239);  // xxx1
        w.byte(static_cast<int>(ziti.size()));
        w.text(ziti);
        // DVI wants a font defined before its first use and again in the postamble.
        if (page == 1)
            w.font_def();
        w.byte(171 + 1);  // fnt_num_1
        for (int line = 0; line < DOC_LINES; line++) {
            // The pop restores the position, so each move down counts from the page top: 12 pt, 24
            // pt, up to 480 pt.
            w.byte(141);  // push
            w.byte(160);  // down4
            w.be(static_cast<int64_t>(line + 1) * 12 * POINT, 4);
            for (int c = 0; c < DOC_LINE_CHARS; c++) {
                const int index = chars[next++ % chars.size()];
                // Index 1410 gives 1410 / 94 + 33 = 48 and 0 + 33 = 33.
                w.byte(index / 94 + 33);  // set_char: row byte, then cell byte
                w.byte(index % 94 + 33);
            }
            w.byte(142);  // pop
        }
        w.byte(140);  // eop
    }
    const int64_t post = static_cast<int64_t>(w.bytes.size());
    w.byte(248);  // post
    w.be(last_bop, 4);
    w.be(NUM, 4);
    w.be(DEN, 4);
    w.be(1000, 4);
    w.be(static_cast<int64_t>(DOC_LINES + 1) * 12 * POINT, 4);  // l: tallest page
    w.be(static_cast<int64_t>(DOC_LINE_CHARS) * EM, 4);        // u: widest line
    w.be(1, 2);                                                   // stack depth
    w.be(pages, 2);
    w.font_def();
    w.byte(249);  // post_post
    w.be(post, 4);
    w.byte(2);
    // At least four filler bytes, then up to three more until the length divides by 4.
    for (int trailer = 0; trailer < 4 || w.bytes.size() % 4 != 0; trailer++)
        w.byte(223);
    return w.bytes;
}
