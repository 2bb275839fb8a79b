// font_checks: a TFM reader, a .pfb reader with a charstring interpreter, and
// the font loaded through FreeType.
#include "font_checks.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

// Reads four bytes with no bounds check, so the caller must already know that at + 3 lies inside
// b.
static uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Takes a word index, not a byte offset, and gives the word as a signed fix_word: 20 bits of
// fraction, so 1 << 20 is 1.0.
static int64_t fix_at(const std::vector<uint8_t>& b, size_t word)
{
    return static_cast<int32_t>(be32(b, 4 * word));
}

// ---- TFM ----

std::string check_tfm(const std::vector<uint8_t>& tfm, tfm_info* info)
{
    // 24 bytes are the twelve 16-bit lengths read next. Until the sums below are checked, nothing
    // past them may be touched.
    if (tfm.size() < 24 || tfm.size() % 4 != 0)
        return "TFM file of " + std::to_string(tfm.size()) + " bytes";
    int h[12];
    for (int i = 0; i < 12; i++)
        h[i] = tfm[size_t(2 * i)] << 8 | tfm[size_t(2 * i + 1)];
    const int lf = h[0], lh = h[1], bc = h[2], ec = h[3], nw = h[4], nh = h[5], nd = h[6], ni = h[7];
    const int nl = h[8], nk = h[9], ne = h[10], np = h[11];
    // Together with the sum check further down, this proves that every table lies inside the file,
    // which is why the later fix_at calls need no bounds checks.
    if (size_t(lf) * 4 != tfm.size())
        return "lf " + std::to_string(lf) + " for " + std::to_string(tfm.size()) + " bytes";
    // Two header words are the least that hold the checksum (word 6) and the design size (word 7),
    // both read below.
    if (lh < 2)
        return "header of " + std::to_string(lh) + " words";
    // bc == ec + 1 is allowed and means a font without characters, such as bc 1 and ec 0. The
    // count ec - bc + 1 is then 0 and never negative.
    if (bc > ec + 1 || ec > 255)
        return "character range " + std::to_string(bc) + ".." + std::to_string(ec);
    if (nw == 0 || nh == 0 || nd == 0 || ni == 0)
        return "a dimension table is empty";
    if (ne > 256)
        return "ne " + std::to_string(ne);
    if (lf != 6 + lh + (ec - bc + 1) + nw + nh + nd + ni + nl + nk + ne + np)
        return "lf is not the sum of the table lengths";
    if (nl != 0 || nk != 0 || ne != 0)
        return "ligatures, kerns or extensible characters";
    const size_t header = 6, char_base = header + size_t(lh), width_base = char_base + size_t(ec - bc + 1);
    const size_t height_base = width_base + size_t(nw), depth_base = height_base + size_t(nh);
    const size_t italic_base = depth_base + size_t(nd), param_base = italic_base + size_t(ni) + size_t(nl + nk + ne);
    // Byte 28 is the top byte of word 7, so a value above 127 is the sign bit of the design size.
    if (tfm[28] > 127)
        return "negative design size";
    if (fix_at(tfm, header + 1) < (1 << 20))
        return "design size below 1 point";
    // Entry 0 of each table stands for the dimension 0. The check that no table is empty makes
    // these reads valid.
    for (size_t base : {width_base, height_base, depth_base, italic_base})
        if (fix_at(tfm, base) != 0)
            return "a dimension table does not begin with 0";
    // A top byte of 0 or 255 keeps a fix_word from -16 up to just below 16. The loop runs through
    // all four dimension tables at once, since they are adjacent and the ligature, kern and
    // extensible tables were found empty.
    for (size_t w = width_base; w < param_base; w++)
        if (tfm[4 * w] != 0 && tfm[4 * w] != 255)
            return "a dimension of 16 design sizes or more";
    // Parameters count from 1, so number p is at word param_base + p - 1. The loop begins at 2
    // because the first one, the slant, is a pure ratio and not bound by this limit.
    for (int p = 2; p <= np; p++)
        if (tfm[4 * (param_base + size_t(p) - 1)] != 0 && tfm[4 * (param_base + size_t(p) - 1)] != 255)
            return "parameter " + std::to_string(p) + " too big";
    // A null info asks for the checks alone. The fields are filled before the characters are
    // checked, so after a fault found below info may be partly filled.
    if (info) {
        info->checksum = be32(tfm, 4 * header);
        info->design_size = be32(tfm, 4 * (header + 1));
        info->bc = bc;
        info->ec = ec;
        info->width.clear();
        info->height.clear();
        info->depth.clear();
    }
    for (int c = bc; c <= ec; c++) {
        const size_t at = 4 * (char_base + size_t(c - bc));
        // The height and depth indexes share a byte, and the italic index shares one with the tag.
        // For example, the bytes 05 21 0C 00 give width index 5, height 2, depth 1, italic 3 and
        // tag 0.
        const int wi = tfm[at], hi = tfm[at + 1] >> 4, di = tfm[at + 1] & 15, ii = tfm[at + 2] >> 2;
        const int tag = tfm[at + 2] & 3;
        if (wi >= nw || hi >= nh || di >= nd || ii >= ni)
            return "an index of character " + std::to_string(c) + " beyond its table";
        if (tag != 0 || tfm[at + 3] != 0)
            return "character " + std::to_string(c) + " has a tag";
        if (wi == 0 && (hi | di | ii) != 0)
            return "missing character " + std::to_string(c) + " has dimensions";
        if (info) {
            // The three vectors are indexed by c - bc, so a missing character (width index 0) must
            // still take a place. Its width is set to -1 to tell it from a present character whose
            // width is 0.
            info->width.push_back(wi == 0 ? -1 : fix_at(tfm, width_base + size_t(wi)));
            info->height.push_back(fix_at(tfm, height_base + size_t(hi)));
            info->depth.push_back(fix_at(tfm, depth_base + size_t(di)));
        }
    }
    return "";
}

// ---- Type 1 ----

static std::vector<uint8_t> decrypt(const uint8_t* p, size_t n, uint16_t key, size_t lead)
{
    // The Type 1 cipher, used for the private part and again for each charstring with another key.
    // The key stream depends on the cipher bytes, so the lead bytes must be run through too,
    // though they are dropped. An input of at most `lead` bytes gives an empty result.
    std::vector<uint8_t> out;
    uint16_t r = key;
    for (size_t i = 0; i < n; i++) {
        uint8_t c = p[i];
        uint8_t plain = static_cast<uint8_t>(c ^ (r >> 8));
        // The unsigned factor keeps the product out of signed overflow; the cast then keeps the
        // low 16 bits as the next key.
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        if (i >= lead)
            out.push_back(plain);
    }
    return out;
}

// Reads tokens from a decrypted private part.
struct token_reader {
    // A reference, so the buffer must outlive the reader. The position is open to the caller, and
    // check_pfb moves it straight to the Subrs array.
    const std::vector<uint8_t>& b;
    size_t at;

    void space()
    {
        while (at < b.size() && (b[at] == ' ' || b[at] == '\n' || b[at] == '\r' || b[at] == '\t'))
            at++;
    }
    std::string word()
    {
        // Only blanks, tabs and line ends part tokens; brackets and slashes do not. At the end of
        // the data the word is empty, which makes expect and number fail without a separate end
        // test.
        space();
        size_t start = at;
        while (at < b.size() && b[at] != ' ' && b[at] != '\n' && b[at] != '\r' && b[at] != '\t')
            at++;
        return std::string(b.begin() + long(start), b.begin() + long(at));
    }
    bool expect(const char* text)
    {
        // The word is consumed even when it differs, so there is no second try at the same place;
        // callers give up at the first mismatch.
        return word() == text;
    }
    bool number(long& v)
    {
        std::string w = word();
        // Nine digits at most fit a 32-bit long, so stol cannot throw. Signs are refused, and v is
        // left alone on failure.
        if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::stol(w);
        return true;
    }
    // "<n> RD " and n bytes, decrypted (charstring key, 4 lead bytes).
    bool binary(std::vector<uint8_t>& out)
    {
        long n;
        if (!number(n) || !expect("RD") || at >= b.size() || b[at] != ' ')
            return false;
        // Exactly one blank is skipped, not a run of them, because the first encrypted byte may
        // itself have the value of a blank or line end.
        at++;
        // n counts the encrypted bytes with their 4 lead bytes, so a length of 9 yields a
        // charstring of 5. Comparing with the bytes left, instead of adding n to at, cannot
        // overflow.
        if (n < 4 || size_t(n) > b.size() - at)
            return false;
        out = decrypt(b.data() + at, size_t(n), 4330, 4);
        at += size_t(n);
        return true;
    }
};

namespace {

// The state of one glyph while interpret runs its charstring: the current point, the state of the
// subpath, and in g the advance and the box of the points met so far.
struct interpreter {
    const pfb_info& font;
    bool bbox_known;
    glyph_info g{};
    int64_t x = 0, y = 0;
    bool open = false;     // a subpath begun and not closed
    bool segments = false; // it has a segment

    bool point(std::string& fault)
    {
        // Operands are held to the same limit by interpret, and each new point is checked before
        // the next delta is added, so the sums stay far inside 64 bits.
        if (x < -32000 || x > 32000 || y < -32000 || y > 32000) {
            fault = "a point beyond 32000";
            return false;
        }
        if (bbox_known && (x < font.bbox[0] || y < font.bbox[1] || x > font.bbox[2] || y > font.bbox[3])) {
            fault = "point (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the FontBBox";
            return false;
        }
        // The first point sets the box; starting from the zeros of g would pull the origin into
        // every glyph's box. Curve control points pass through here as well, so the box can be
        // larger than the outline.
        if (!g.has_points) {
            g.llx = g.urx = x;
            g.lly = g.ury = y;
        }
        g.has_points = true;
        g.llx = std::min(g.llx, x);
        g.urx = std::max(g.urx, x);
        g.lly = std::min(g.lly, y);
        g.ury = std::max(g.ury, y);
        return true;
    }
};

}  // namespace

// One glyph's charstring (decrypted, lead bytes gone).
static std::string interpret(const std::vector<uint8_t>& cs, const pfb_info& font, bool bbox_known, glyph_info& out)
{
    interpreter in{font, bbox_known};
    std::vector<int64_t> stack;
    bool started = false, ended = false;
    std::string fault;
    for (size_t i = 0; i < cs.size();) {
        if (ended)
            return "bytes after endchar";
        int v = cs[i++];
        if (v >= 32) {
            int64_t n;
            // One byte gives -107..107, two bytes give 108..1131 or the same range negated, and
            // 255 leads a signed 32-bit number. For example, 248 10 is 1 * 256 + 10 + 108 = 374,
            // and 252 10 is -374.
            if (v <= 246) {
                n = v - 139;
            } else if (v <= 250) {
                if (i >= cs.size())
                    return "number cut short";
                n = (v - 247) * 256 + cs[i++] + 108;
            } else if (v <= 254) {
                if (i >= cs.size())
                    return "number cut short";
                n = -(v - 251) * 256 - cs[i++] - 108;
            } else {
                if (cs.size() - i < 4)
                    return "number cut short";
                n = static_cast<int32_t>(uint32_t(cs[i]) << 24 | uint32_t(cs[i + 1]) << 16 |
                                         uint32_t(cs[i + 2]) << 8 | cs[i + 3]);
                i += 4;
            }
            if (n < -32000 || n > 32000)
                return "number " + std::to_string(n) + " beyond 32000";
            stack.push_back(n);
            if (stack.size() > 24)
                return "more than 24 operands";
            continue;
        }
        int op = v;
        if (op == 12) {
            if (i >= cs.size())
                return "escape cut short";
            // Escaped operators are moved to 32 and up so that they cannot collide with the
            // one-byte operators. Thus 12 1 (vstem3) becomes 33, while 12 12 (div) becomes 44, has
            // no case below and is refused.
            op = 32 + cs[i++];
        }
        // Demands the exact number of operands, not just enough of them. It writes the message
        // into fault as a side effect, so a caller returns fault when this is false.
        auto args = [&](size_t n) {
            if (stack.size() != n)
                fault = "operator " + std::to_string(op) + " with " + std::to_string(stack.size()) + " operands";
            return stack.size() == n;
        };
        if (!started && op != 13)
            return "does not begin with hsbw";
        switch (op) {
        case 13:  // hsbw
            if (started)
                return "a second hsbw";
            if (!args(2))
                return fault;
            started = true;
            // The side bearing sets the current point without calling point(), so the start alone
            // does not count towards the glyph's box or against the FontBBox.
            in.x = stack[0];
            in.y = 0;
            in.g.advance = static_cast<int32_t>(stack[1]);
            break;
        case 21: case 22: case 4:  // rmoveto, hmoveto, vmoveto
            if (!args(op == 21 ? 2 : 1))
                return fault;
            if (in.open)
                return "moveto in an open path";
            // hmoveto and vmoveto carry a single operand: with 4 it goes to y and x stays, with 22
            // it goes to x and y stays. The line operators below follow the same pattern.
            in.x += op == 4 ? 0 : stack[0];
            in.y += op == 21 ? stack[1] : op == 4 ? stack[0] : 0;
            if (!in.point(fault))
                return fault;
            in.open = true;
            in.segments = false;
            break;
        case 5: case 6: case 7:  // rlineto, hlineto, vlineto
            if (!args(op == 5 ? 2 : 1))
                return fault;
            if (!in.open)
                return "a line outside a path";
            in.x += op == 7 ? 0 : stack[0];
            in.y += op == 5 ? stack[1] : op == 7 ? stack[0] : 0;
            if (!in.point(fault))
                return fault;
            in.segments = true;
            break;
        case 8: case 30: case 31: {  // rrcurveto, vhcurveto, hvcurveto
            if (!args(op == 8 ? 6 : 4))
                return fault;
            if (!in.open)
                return "a curve outside a path";
            int64_t d[6];
            // All three forms are brought to six deltas, each pair relative to the point before
            // it. vhcurveto starts vertical and ends horizontal, so its first dx and last dy are
            // 0; hvcurveto is the mirror case.
            if (op == 8)
                std::copy(stack.begin(), stack.end(), d);
            else if (op == 30)
                d[0] = 0, d[1] = stack[0], d[2] = stack[1], d[3] = stack[2], d[4] = stack[3], d[5] = 0;
            else
                d[0] = stack[0], d[1] = 0, d[2] = stack[1], d[3] = stack[2], d[4] = 0, d[5] = stack[3];
            for (int k = 0; k < 3; k++) {
                in.x += d[2 * k];
                in.y += d[2 * k + 1];
                if (!in.point(fault))
                    return fault;
            }
            in.segments = true;
            break;
        }
        case 9:  // closepath
            if (!args(0))
                return fault;
            // A moveto followed at once by closepath is refused. The current point stays where it
            // is after closing, so the next moveto is relative to the last point drawn and not to
            // the start of the subpath.
            if (!in.open || !in.segments)
                return "closepath without a path";
            in.open = false;
            break;
        case 14:  // endchar
            if (!args(0))
                return fault;
            if (in.open)
                return "endchar with an open path";
            ended = true;
            break;
        // Hints do not affect the outline, so their operands are not counted; the clear after the
        // switch drops them.
        case 1: case 3: case 32 + 1: case 32 + 2: case 32 + 0:  // stem hints, dotsection
            break;
        default:
            return "operator " + std::to_string(op);
        }
        // Every operator leaves the stack empty, which is what lets args compare with the whole
        // stack size.
        stack.clear();
    }
    // An empty charstring ends up here too. The result is handed over only after a complete glyph,
    // so on a fault out is unchanged.
    if (!ended)
        return "no endchar";
    out = in.g;
    return "";
}

// Reads one .pfb segment: the byte 0x80, the type, a little-endian length and the body. For
// example, 80 01 00 02 00 00 announces 512 bytes of text. On success `at` is just past the body
// and never beyond the file, so the subtraction in the next call cannot wrap.
static bool read_segment(const std::vector<uint8_t>& pfb, size_t& at, int type, std::vector<uint8_t>& body)
{
    if (pfb.size() - at < 6 || pfb[at] != 0x80 || pfb[at + 1] != type)
        return false;
    uint32_t n = uint32_t(pfb[at + 2]) | uint32_t(pfb[at + 3]) << 8 | uint32_t(pfb[at + 4]) << 16 |
                 uint32_t(pfb[at + 5]) << 24;
    at += 6;
    if (n > pfb.size() - at)
        return false;
    body.assign(pfb.begin() + long(at), pfb.begin() + long(at + n));
    at += n;
    return true;
}

// The text after `key` up to the end of its line.
static bool line_after(const std::string& text, const std::string& key, std::string& rest)
{
    size_t p = text.find(key);
    if (p == std::string::npos)
        return false;
    p += key.size();
    // For a last line without a line end, find gives npos and the huge count makes substr take all
    // that is left.
    rest = text.substr(p, text.find('\n', p) - p);
    return true;
}

// Checks the unencrypted text and fills the name, units, FontBBox and encoding of info. The
// FontBBox must be known before any charstring is interpreted, since the glyph points are tested
// against it.
static std::string check_clear_part(const std::string& text, pfb_info& info)
{
    if (text.compare(0, 20, "%!PS-AdobeFont-1.0: ") != 0 && text.compare(0, 14, "%!FontType1-1.") != 0)
        return "no font header";
    std::string rest;
    if (!line_after(text, "/FontName /", rest) || rest.size() < 5 || rest.compare(rest.size() - 4, 4, " def") != 0)
        return "no FontName";
    info.font_name = rest.substr(0, rest.size() - 4);
    if (info.font_name.empty() || info.font_name.size() > 127 ||
        info.font_name.find_first_of(" /()[]{}<>%") != std::string::npos)
        return "FontName " + info.font_name;
    if (!line_after(text, "/FontMatrix [", rest))
        return "no FontMatrix";
    double m[6];
    // The tests are written as !(m > 0) so that a NaN, which %lf accepts, is refused as well. Only
    // a plain scaling passes: no slant and no offset.
    if (std::sscanf(rest.c_str(), "%lf %lf %lf %lf %lf %lf]", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) != 6 ||
        !(m[0] > 0) || m[1] != 0 || m[2] != 0 || !(m[3] > 0) || m[4] != 0 || m[5] != 0)
        return "FontMatrix [" + rest;
    // A matrix scale of 0.001 gives 1000 units to the em.
    info.units = 1 / m[0];
    if (!line_after(text, "/FontBBox {", rest))
        return "no FontBBox";
    long long b[4];
    if (std::sscanf(rest.c_str(), "%lld %lld %lld %lld}", &b[0], &b[1], &b[2], &b[3]) != 4 || b[0] > b[2] ||
        b[1] > b[3])
        return "FontBBox {" + rest;
    std::copy(b, b + 4, info.bbox);
    size_t p = text.find("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n");
    if (p == std::string::npos)
        return "no Encoding";
    // Moves to the line after the loop that fills the array with .notdef; the "dup <code> /<name>
    // put" lines must follow it directly.
    p = text.find('\n', text.find("for\n", p)) + 1;
    while (text.compare(p, 4, "dup ") == 0) {
        size_t end = text.find('\n', p);
        char name[256];
        int code;
        // The end of the line is tested first because the substr depends on it. The width 255
        // leaves room for the final NUL in name, and a code given twice fails in emplace.
        if (end == std::string::npos ||
            std::sscanf(text.substr(p, end - p).c_str(), "dup %d /%255s put", &code, name) != 2 || code < 0 ||
            code > 255 || !info.encoding.emplace(code, name).second)
            return "Encoding line " + text.substr(p, 40);
        p = end + 1;
    }
    if (text.compare(p, 13, "readonly def\n") != 0)
        return "Encoding not closed";
    // Encryption starts right after eexec, so these words must be the last of the text segment for
    // the binary segment to be what eexec reads.
    const std::string tail = "currentfile eexec\n";
    if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return "the text segment does not end with currentfile eexec";
    return "";
}

// Goes from the outside in: the segments, the clear text, then the decrypted private part read
// token by token in one fixed order, with interpret run on each glyph. *out is written only when
// everything has passed, and it may be null.
std::string check_pfb(const std::vector<uint8_t>& pfb, pfb_info* out)
{
    pfb_info info{};
    std::vector<uint8_t> clear, secret, trailer;
    size_t at = 0;
    if (!read_segment(pfb, at, 1, clear))
        return "no first text segment";
    if (!read_segment(pfb, at, 2, secret))
        return "no binary segment";
    if (!read_segment(pfb, at, 1, trailer))
        return "no last text segment";
    if (pfb.size() - at != 2 || pfb[at] != 0x80 || pfb[at + 1] != 3)
        return "no end mark";
    std::string fault = check_clear_part(std::string(clear.begin(), clear.end()), info);
    if (!fault.empty())
        return fault;
    std::string zeros(trailer.begin(), trailer.end());
    // Without cleartomark both searches in the second test give npos and agree, but then npos + 11
    // wraps to 10 and the zeros found from there on fail the third test.
    size_t count = std::count(zeros.begin(), zeros.end(), '0');
    if (count != 512 || zeros.find_first_not_of("0\n\r") != zeros.find("cleartomark") ||
        zeros.find_first_not_of("\n\r", zeros.find("cleartomark") + 11) != std::string::npos)
        return "the last text segment is not 512 zeros and cleartomark";

    std::vector<uint8_t> plain = decrypt(secret.data(), secret.size(), 55665, 4);
    token_reader t{plain, 0};
    if (!t.expect("dup") || !t.expect("/Private"))
        return "no Private dictionary";
    // A byte-for-byte copy of plain, so an offset found in it is valid for the token reader; the 7
    // added below is the length of "/Subrs ".
    std::string text(plain.begin(), plain.end());
    size_t subrs = text.find("/Subrs ");
    if (subrs == std::string::npos)
        return "no Subrs";
    t.at = subrs + 7;
    long n_subrs;
    if (!t.number(n_subrs) || !t.expect("array"))
        return "Subrs without their count";
    std::vector<uint8_t> cs;
    for (long i = 0; i < n_subrs; i++) {
        long k;
        if (!t.expect("dup") || !t.number(k) || k != i || !t.binary(cs) || !t.expect("NP"))
            return "Subrs entry " + std::to_string(i);
        // 11 is the return operator. The subroutines are only checked for this ending, while
        // interpret refuses a callsubr, so glyphs cannot depend on them.
        if (cs.empty() || cs.back() != 11)
            return "Subrs entry " + std::to_string(i) + " does not end with return";
    }
    long n_glyphs;
    if (!t.expect("ND") || !t.expect("2") || !t.expect("index") || !t.expect("/CharStrings") || !t.number(n_glyphs) ||
        !t.expect("dict") || !t.expect("dup") || !t.expect("begin"))
        return "no CharStrings dictionary";
    bool notdef = false;
    for (long i = 0; i < n_glyphs; i++) {
        std::string name = t.word();
        if (name.size() < 2 || name[0] != '/' || !t.binary(cs) || !t.expect("ND"))
            return "CharStrings entry " + std::to_string(i);
        glyph_info g;
        // .notdef is the one glyph whose points are not held to the FontBBox.
        fault = interpret(cs, info, name != "/.notdef", g);
        if (!fault.empty())
            return name + ": " + fault;
        // .notdef is noted but kept out of info.glyphs, whose names are stored without the slash.
        // The FreeType check counts on this when it expects one glyph more than the map holds.
        if (name == "/.notdef")
            notdef = true;
        else if (!info.glyphs.emplace(name.substr(1), g).second)
            return name + " twice";
    }
    if (!notdef)
        return "no .notdef";
    for (const char* w : {"end", "end", "readonly", "put", "noaccess", "put", "dup", "/FontName", "get", "exch",
                          "definefont", "pop", "mark", "currentfile", "closefile"})
        if (!t.expect(w))
            return std::string("the private part does not end with the font's definition (") + w + ")";
    // Trailing blanks are passed over first, so that line ends after closefile are accepted and
    // anything else is not.
    t.space();
    if (t.at != plain.size())
        return "bytes after closefile";
    for (const auto& e : info.encoding)
        if (!info.glyphs.count(e.second))
            return "encoded glyph " + e.second + " without a charstring";
    if (out)
        *out = info;
    return "";
}

// Compares FreeType's view of the font with what check_pfb read, so info must come from a
// successful check_pfb of the same bytes.
std::string check_pfb_freetype(const std::vector<uint8_t>& pfb, const pfb_info& info)
{
    // Started once and kept for the life of the process; a failed start is remembered as null and
    // reported on every call.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    if (library == nullptr)
        return "FreeType does not start";
    FT_Face face = nullptr;
    // FreeType does not copy the memory, so pfb has to stay in place until FT_Done_Face.
    FT_Error e = FT_New_Memory_Face(library, pfb.data(), FT_Long(pfb.size()), 0, &face);
    if (e != 0)
        return "FreeType does not open the font: error " + std::to_string(e);
    std::string fault;
    if (size_t(face->num_glyphs) != info.glyphs.size() + 1)
        fault = "FreeType sees " + std::to_string(face->num_glyphs) + " glyphs";
    if (fault.empty() && !FT_HAS_GLYPH_NAMES(face))
        fault = "FreeType sees no glyph names";
    // Faults leave the loop instead of returning, so that the face is released on every path.
    for (FT_Long i = 0; fault.empty() && i < face->num_glyphs; i++) {
        char name[256];
        if (FT_Get_Glyph_Name(face, FT_UInt(i), name, sizeof name) != 0) {
            fault = "FreeType has no name for glyph " + std::to_string(i);
            break;
        }
        // Without scaling the metrics are in font units and can be compared directly with the
        // advance from hsbw.
        e = FT_Load_Glyph(face, FT_UInt(i), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
        if (e != 0) {
            fault = std::string("FreeType does not load ") + name + ": error " + std::to_string(e);
            break;
        }
        auto g = info.glyphs.find(name);
        if (g == info.glyphs.end()) {
            if (std::strcmp(name, ".notdef") != 0)
                fault = std::string("FreeType finds glyph ") + name;
            continue;
        }
        if (face->glyph->metrics.horiAdvance != g->second.advance)
            fault = std::string("FreeType's advance of ") + name + " is " +
                    std::to_string(face->glyph->metrics.horiAdvance) + ", not " + std::to_string(g->second.advance);
    }
    FT_Done_Face(face);
    return fault;
}

// ---- virtual fonts ----

// Reads big-endian numbers from bytes, noting a read past the end.
struct be_reader {
    const std::vector<uint8_t>& b;
    size_t at;
    bool short_read = false;

    // Past the end it returns 0 and sets short_read, which stays set. Callers can therefore read
    // several fields in a row and test once, before using them.
    int64_t u(int n)
    {
        int64_t v = 0;
        for (int i = 0; i < n; i++) {
            if (at >= b.size()) {
                short_read = true;
                return 0;
            }
            v = v << 8 | b[at++];
        }
        return v;
    }
    int64_t s(int n)
    {
        int64_t v = u(n);
        // Takes off 2^(8n) when the top bit is set: one byte 0xFF is 255 - 256 = -1. Eight bytes
        // fill the type already, and the shift would be out of range.
        return n < 8 && v >= (int64_t(1) << (8 * n - 1)) ? v - (int64_t(1) << (8 * n)) : v;
    }
};

// The DVI commands of one character packet.
static std::string vf_packet(const std::vector<uint8_t>& dvi, const vf_info& info, vf_info::character& ch)
{
    be_reader r{dvi, 0};
    int depth = 0;
    int64_t font = -1;
    bool font_chosen = false;
    if (!info.fonts.empty()) {
        font = info.fonts.begin()->first;  // the first font defined is the current one at first
        font_chosen = true;
    }
    while (r.at < dvi.size()) {
        int op = int(r.u(1));
        if (op <= 131 || (op >= 133 && op <= 136)) {  // set_char, set1-4, put1-4
            // set1 to set4 (128-131) and put1 to put4 (133-136) carry a code of 1 to 4 bytes, so
            // 129 and 134 both read two.
            int64_t code = op <= 127 ? op : r.u(op <= 131 ? op - 127 : op - 132);
            if (!font_chosen)
                return "a character set before any font";
            ch.sets.push_back({font, code});
        } else if (op == 132 || op == 137) {
            r.u(8);
        } else if (op == 138) {
        } else if (op == 141) {
            depth++;
        } else if (op == 142) {
            if (--depth < 0)
                return "pop without push";
        } else if ((op >= 143 && op <= 146) || (op >= 157 && op <= 160)) {
            r.s(op >= 157 ? op - 156 : op - 142);
        } else if ((op >= 147 && op <= 151) || (op >= 152 && op <= 156) || (op >= 161 && op <= 165) ||
                   (op >= 166 && op <= 170)) {
            // Each of the four groups (w, x, y, z) starts with a command without operand that
            // repeats the stored distance; the next ones carry 1 to 4 bytes. For example, 149 is
            // 147 + 2 and reads two.
            int base = op <= 151 ? 147 : op <= 156 ? 152 : op <= 165 ? 161 : 166;
            if (op > base)
                r.s(op - base);
        } else if (op >= 171 && op <= 238) {
            // 171-234 name fonts 0-63 in the opcode itself, while 235-238 read the number from 1
            // to 4 bytes.
            font = op <= 234 ? op - 171 : r.u(op - 234);
            if (!info.fonts.count(font))
                return "font " + std::to_string(font) + " selected without a definition";
            font_chosen = true;
        } else if (op >= 239 && op <= 242) {
            r.at += size_t(r.u(op - 238));
        } else {
            return "DVI command " + std::to_string(op) + " in a character packet";
        }
        // The second test is for a special whose length runs past the packet: skipping its text
        // moves r.at without any read that would set short_read.
        if (r.short_read || r.at > dvi.size())
            return "a DVI command cut short";
    }
    if (depth != 0)
        return "push without pop";
    if (ch.sets.empty())
        return "a character that sets nothing";
    return "";
}

// Reads the preamble, then font definitions, then character packets up to the postamble.
// Definitions must come first because vf_packet looks up every font a packet selects in
// info.fonts. *out is written only on success.
std::string check_vf(const std::vector<uint8_t>& vf, vf_info* out)
{
    vf_info info{};
    be_reader r{vf, 0};
    if (r.u(1) != 247 || r.u(1) != 202)
        return "not a virtual font";
    r.at += size_t(r.u(1));
    info.checksum = uint32_t(r.u(4));
    info.design_size = uint32_t(r.u(4));
    if (r.short_read || r.at > vf.size())
        return "preamble cut short";
    for (;;) {
        int op = int(r.u(1));
        // Must come before op is used: a read past the end gives 0, which would pass for a short
        // packet of length 0.
        if (r.short_read)
            return "no postamble";
        if (op >= 243 && op <= 246) {
            int64_t k = r.u(op - 242);
            vf_info::local_font f;
            f.checksum = uint32_t(r.u(4));
            f.scale = uint32_t(r.u(4));
            f.design_size = uint32_t(r.u(4));
            size_t a = size_t(r.u(1)), l = size_t(r.u(1));
            if (r.short_read || a + l > vf.size() - r.at)
                return "font definition cut short";
            // The name follows an area of `a` bytes, which is skipped and not kept.
            f.name.assign(vf.begin() + long(r.at + a), vf.begin() + long(r.at + a + l));
            r.at += a + l;
            if (!info.chars.empty())
                return "a font definition after the characters";
            if (!info.fonts.emplace(k, f).second)
                return "font " + std::to_string(k) + " defined twice";
        } else if (op <= 242) {
            int64_t length, code;
            uint32_t tfm;
            // Opcode 242 starts the long form with 4-byte fields. In the short form the opcode is
            // itself the packet length, 0 to 241, followed by a 1-byte code and a 3-byte width.
            if (op == 242) {
                length = r.u(4);
                code = r.u(4);
                tfm = uint32_t(r.u(4));
            } else {
                length = op;
                code = r.u(1);
                tfm = uint32_t(r.u(3));
            }
            if (r.short_read || length < 0 || size_t(length) > vf.size() - r.at)
                return "character packet cut short";
            if (code < 0 || code > 255)
                return "character code " + std::to_string(code);
            // The packet gets its own copy so that a command running over its end counts as cut
            // short instead of reading on into the next packet.
            std::vector<uint8_t> dvi(vf.begin() + long(r.at), vf.begin() + long(r.at + size_t(length)));
            r.at += size_t(length);
            vf_info::character ch{tfm, {}};
            std::string fault = vf_packet(dvi, info, ch);
            if (!fault.empty())
                return "character " + std::to_string(code) + ": " + fault;
            if (!info.chars.emplace(int(code), ch).second)
                return "character " + std::to_string(code) + " twice";
        } else if (op == 248) {
            break;
        } else {
            return "command " + std::to_string(op) + " between the packets";
        }
    }
    while (r.at < vf.size())
        if (vf[r.at++] != 248)
            return "bytes after the postamble";
    if (vf.size() % 4 != 0)
        return "length " + std::to_string(vf.size()) + " not a multiple of 4";
    if (out)
        *out = info;
    return "";
}

// Each line holds three fields parted by single blanks, the last led by '<'. "ab Cd <ab.pfb" gives
// a = 2, b = 5 and the entry ab, Cd, ab.pfb. An empty file is valid, an empty line is not, and
// after a fault entries holds the lines before it.
std::string parse_map(const std::vector<uint8_t>& map, std::vector<map_entry>* entries)
{
    entries->clear();
    std::string text(map.begin(), map.end());
    // This guarantees that the find in the loop always meets a line end, so p = end + 1 moves
    // forward and cannot wrap.
    if (!text.empty() && text.back() != '\n')
        return "the map file does not end with a line end";
    for (size_t p = 0; p < text.size();) {
        size_t end = text.find('\n', p);
        std::string line = text.substr(p, end - p);
        p = end + 1;
        size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos || a == 0 || b == a + 1 ||
            line.size() < b + 3 || line[b + 1] != '<')
            return "map line \"" + line + "\"";
        entries->push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 2)});
    }
    return "";
}
