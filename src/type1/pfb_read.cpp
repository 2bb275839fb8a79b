// pfb_read: the segments are joined by type (text, binary); the font
// dictionary gives FontName, FontMatrix and FontBBox, the eexec part is decrypted as a
// whole and searched for "/CharStrings", after which every entry is
// "/name n RD <n bytes> ND" (any two tokens standing for RD and ND).
#include "type1/pfb_read.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Parsing runs in stages: the segments are gathered by type, the clear text is scanned for the
// font's values, then the eexec part is decrypted on demand by eexec_reader, straight into the
// caller's private_part. The entries are recorded as offsets into that growing buffer, still under
// their own encryption, and pfb_charstring later takes one out and decrypts it by name. So
// parse_pfb must have filled the set first, and private_part must stay unchanged while the offsets
// are in use. charstring_box stands apart: it runs a plain charstring to measure and check it.
constexpr size_t ENTRY_HEAD = 512;  // bytes decrypted ahead for a charstring's name and length
constexpr size_t CHUNK = 8192;      // bytes decrypted at a time while looking for a key

// The eexec part decrypted as far as the parser has asked (a font's
// charstrings come in order, so a reader that wants a few stops early).
struct eexec_reader {
    // Both byte strings are held by reference, so they must outlive the reader.
    const byte_string& cipher;
    byte_string& plain;  // without the lead bytes
    // Counts the lead bytes too: once past them, plain.size() is done - 4.
    size_t done;         // bytes of cipher decrypted
    uint16_t r;          // the key state

    // plain holds at least n bytes, or all there are.
    void upto(size_t n)
    {
        // The lead bytes are added to the request because plain lacks them; a sum that would wrap
        // becomes SIZE_MAX, which means all of cipher.
        const size_t need = std::min(cipher.size(), n > SIZE_MAX - LEAD ? SIZE_MAX : n + LEAD);
        for (; done < need; done++) {
            const uint8_t c = cipher[done];
            const uint8_t q = static_cast<uint8_t>(c ^ (r >> 8));
            // The key state follows from each cipher byte in turn, so no byte can be skipped; done
            // and r must advance together. The lead bytes are dropped from plain but still drive
            // the key.
            r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
            if (done >= LEAD)
                plain.push_back(q);
        }
    }
    bool complete() const { return done >= cipher.size(); }
    static constexpr size_t LEAD = 4;
};

// Where `key` begins in the decrypted part from `from` on, decrypting as far
// as needed; npos when it is not there.
size_t find_decrypted(eexec_reader& rd, size_t from, const char* key)
{
    const size_t n = std::strlen(key);
    for (size_t searched = from;;) {
        // Every pass asks for another chunk, even when the key already lies in plain; at the end
        // of cipher this does nothing.
        rd.upto(rd.plain.size() + CHUNK);
        auto it = std::search(rd.plain.begin() + static_cast<long>(searched), rd.plain.end(), key, key + n);
        if (it != rd.plain.end())
            return static_cast<size_t>(it - rd.plain.begin());
        if (rd.complete())
            return std::string::npos;
        // Backs up by n - 1 bytes so that a key split between two chunks is still found: with 8192
        // bytes searched for the 12 of "/CharStrings", the next search starts at 8181. The max
        // keeps it from going back before `from`.
        searched = rd.plain.size() >= n ? std::max(searched, rd.plain.size() - n + 1) : searched;
    }
}

}  // namespace

static size_t skip_blanks(const byte_string& b, size_t i)
{
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
        i++;
    return i;
}

static size_t token_end(const byte_string& b, size_t i)
{
    // Blanks alone end a token, so a glyph's token keeps its leading slash.
    while (i < b.size() && b[i] != ' ' && b[i] != '\t' && b[i] != '\r' && b[i] != '\n')
        i++;
    return i;
}

// The text after `key` in `text`, or nullptr.
static const char* after(const std::string& text, const char* key)
{
    size_t at = text.find(key);
    // The pointer is into the text's own buffer, so the string must stay alive and unchanged while
    // it is used.
    return at == std::string::npos ? nullptr : text.c_str() + at + std::strlen(key);
}

std::string parse_pfb(const byte_string& bytes, pfb_glyph_set& out, const std::set<std::string>* wanted)
{
    std::string text;
    byte_string binary;
    for (size_t i = 0;;) {
        // The end mark has two bytes and no length, so the six-byte header is checked after type 3
        // is ruled out.
        if (i + 2 > bytes.size() || bytes[i] != 0x80)
            return "not a .pfb file (no segment mark)";
        int type = bytes[i + 1];
        if (type == 3)
            break;
        if (i + 6 > bytes.size() || (type != 1 && type != 2))
            return "a damaged segment";
        // The length is little-endian: 00 02 00 00 is 512. Widening before the shift keeps the top
        // byte out of an int's sign bit.
        size_t n = static_cast<size_t>(bytes[i + 2]) | static_cast<size_t>(bytes[i + 3]) << 8 |
                   static_cast<size_t>(bytes[i + 4]) << 16 | static_cast<size_t>(bytes[i + 5]) << 24;
        // Subtracting cannot go below zero, as i + 6 was checked above, while i + 6 + n might wrap
        // where size_t is narrow.
        if (n > bytes.size() - i - 6)
            return "a segment longer than the file";
        if (type == 1)
            text.append(reinterpret_cast<const char*>(bytes.data() + i + 6), n);
        else
            binary.insert(binary.end(), bytes.begin() + static_cast<long>(i + 6),
                          bytes.begin() + static_cast<long>(i + 6 + n));
        i += 6 + n;
    }
    const char* name = after(text, "/FontName");
    if (name == nullptr)
        return "no FontName";
    while (*name == ' ')
        name++;
    if (*name++ != '/')
        return "no FontName";
    size_t len = std::strcspn(name, " \t\r\n/()<>[]{}%");
    out.font_name.assign(name, len);
    const char* box = after(text, "/FontBBox");
    for (int32_t& v : out.bbox)
        v = 0;
    if (box != nullptr) {
        box += std::strspn(box, " {[");
        for (int32_t& v : out.bbox) {
            char* end = nullptr;
            v = static_cast<int32_t>(std::strtol(box, &end, 10));
            box = end + std::strspn(end, " ");
        }
    }
    out.units = 1000;
    if (const char* matrix = after(text, "/FontMatrix")) {
        matrix += std::strspn(matrix, " [{");
        char* end = nullptr;
        double m = std::strtod(matrix, &end);
        // Takes the matrix's first number alone: 0.001 gives 1000 units. A value that cannot be
        // read or is out of range leaves the 1000 set above.
        if (end != matrix && m > 1e-6 && m < 1)
            out.units = 1 / m;
    }
    if (binary.size() < 4)
        return "no encrypted part";
    out.private_part.clear();
    // p below is the same buffer that rd appends to, so positions are kept as indexes; iterators
    // would not survive its growth.
    eexec_reader rd{binary, out.private_part, 0, EEXEC_KEY};
    const byte_string& p = out.private_part;
    size_t at = find_decrypted(rd, 0, "/CharStrings");
    if (at == std::string::npos)
        return "no CharStrings";
    out.len_iv = 4;
    const std::string private_dict(p.begin(), p.begin() + static_cast<long>(at));  // lenIV stands before
    if (const char* iv = after(private_dict, "/lenIV"))
        out.len_iv = std::atoi(iv);
    at = find_decrypted(rd, at, "begin");
    if (at == std::string::npos)
        return "no CharStrings";
    out.charstrings.clear();
    size_t found = 0;  // of the wanted glyphs
    // The 5 is the length of "begin".
    rd.upto(at + 5 + ENTRY_HEAD);
    // Ends at the first token without a slash, such as the dictionary's "end".
    for (size_t i = skip_blanks(p, at + 5); i < p.size() && p[i] == '/';) {
        rd.upto(i + ENTRY_HEAD);
        size_t name_end = token_end(p, i);
        std::string glyph(p.begin() + static_cast<long>(i + 1), p.begin() + static_cast<long>(name_end));
        size_t n_at = skip_blanks(p, name_end);
        size_t n_end = token_end(p, n_at);
        size_t n = static_cast<size_t>(std::strtoul(std::string(p.begin() + static_cast<long>(n_at),
                                                                p.begin() + static_cast<long>(n_end)).c_str(),
                                                    nullptr, 10));
        size_t rd_end = token_end(p, skip_blanks(p, n_end));
        // Exactly one blank parts the token from the data; skipping more could eat data bytes that
        // happen to equal a blank.
        size_t data = rd_end + 1;
        if (data < SIZE_MAX - n - ENTRY_HEAD)
            rd.upto(data + n + ENTRY_HEAD);
        // data is checked first so that the subtraction cannot wrap.
        if (data > p.size() || n > p.size() - data)
            return "a charstring longer than the font";
        // A name that comes twice keeps its last entry.
        out.charstrings[glyph] = {data, n};
        // An empty wanted set never stops the loop, so all entries are listed.
        if (wanted != nullptr && wanted->count(glyph) != 0 && ++found == wanted->size())
            break;  // the rest is not needed
        i = skip_blanks(p, token_end(p, skip_blanks(p, data + n)));
    }
    return "";
}

bool pfb_charstring(const pfb_glyph_set& font, const std::string& name, byte_string& out)
{
    auto it = font.charstrings.find(name);
    // A negative lenIV is refused here, as is a charstring shorter than its lead bytes.
    if (it == font.charstrings.end() || font.len_iv < 0 || it->second.second < static_cast<size_t>(font.len_iv))
        return false;
    const byte_string cipher(font.private_part.begin() + static_cast<long>(it->second.first),
                             font.private_part.begin() + static_cast<long>(it->second.first + it->second.second));
    out = type1_decrypt(cipher, CHARSTRING_KEY, font.len_iv);
    return true;
}

bool charstring_box(const byte_string& cs, int32_t box[4])
{
    int32_t stack[24];
    int n = 0;
    // 64 bits wide, so adding any 32-bit operand cannot overflow before the range check.
    int64_t x = 0, y = 0;
    bool any = false;
    bool width = false;  // hsbw has come (it comes first, once)
    bool ended = false;  // endchar has come (it comes last)
    // False for a point beyond the +-32000 that Type 1 interpreters take.
    auto note = [&](int32_t dx, int32_t dy) {
        x += dx;
        y += dy;
        if (x < -32000 || x > 32000 || y < -32000 || y > 32000)
            return false;
        // The start point set by hsbw is not noted itself; the box begins at the first point a
        // command reaches.
        if (!any) {
            box[0] = box[2] = static_cast<int32_t>(x);
            box[1] = box[3] = static_cast<int32_t>(y);
            any = true;
        }
        box[0] = std::min(box[0], static_cast<int32_t>(x));
        box[1] = std::min(box[1], static_cast<int32_t>(y));
        box[2] = std::max(box[2], static_cast<int32_t>(x));
        box[3] = std::max(box[3], static_cast<int32_t>(y));
        return true;
    };
    for (size_t i = 0; i < cs.size();) {
        const int v = cs[i];
        if (ended)
            return false;
        if (v >= 32) {
            int32_t number;
            if (v <= 246) {
                number = v - 139;
                i++;
            } else if (v <= 250) {
                if (i + 1 >= cs.size())
                    return false;
                // Bytes 248, 10 give 256 + 10 + 108 = 374; 252, 10 in the next branch give -374.
                number = (v - 247) * 256 + cs[i + 1] + 108;
                i += 2;
            } else if (v <= 254) {
                if (i + 1 >= cs.size())
                    return false;
                number = -(v - 251) * 256 - cs[i + 1] - 108;
                i += 2;
            } else {
                if (i + 4 >= cs.size())
                    return false;
                // Big-endian two's complement: FF FF FF FE is -2.
                number = static_cast<int32_t>(static_cast<uint32_t>(cs[i + 1]) << 24 | static_cast<uint32_t>(cs[i + 2]) << 16 |
                                              static_cast<uint32_t>(cs[i + 3]) << 8 | cs[i + 4]);
                i += 5;
            }
            if (n == 24)
                return false;
            stack[n++] = number;
            continue;
        }
        i++;
        // One test for two rules: before hsbw any other command fails, after it a second hsbw
        // does.
        if (width == (v == CS_HSBW))
            return false;
        switch (v) {
        case CS_HSBW:
            if (n != 2)
                return false;
            width = true;
            // The side bearing is the starting x; the advance, stack[1], does not affect the box.
            x = stack[0];
            y = 0;
            break;
        case CS_RMOVETO:
        case CS_RLINETO:
            if (n != 2 || !note(stack[0], stack[1]))
                return false;
            break;
        case CS_HLINETO:
        case CS_VLINETO:
            if (n != 1 || !note(v == CS_HLINETO ? stack[0] : 0, v == CS_VLINETO ? stack[0] : 0))
                return false;
            break;
        case CS_RRCURVETO:
            if (n != 6)
                return false;
            for (int k = 0; k < 6; k += 2)
                if (!note(stack[k], stack[k + 1]))
                    return false;
            break;
        case CS_HVCURVETO:  // dx1 dx2 dy2 dy3
        case CS_VHCURVETO:  // dy1 dx2 dy2 dx3
            // The notes must run left to right, since each moves the current point: from 0,0,
            // hvcurveto 10 20 30 40 reaches 10,0, then 30,30, then 30,70; vhcurveto reaches 0,10,
            // then 20,40, then 60,40.
            if (n != 4 || !note(v == CS_HVCURVETO ? stack[0] : 0, v == CS_VHCURVETO ? stack[0] : 0) ||
                !note(stack[1], stack[2]) || !note(v == CS_VHCURVETO ? stack[3] : 0, v == CS_HVCURVETO ? stack[3] : 0))
                return false;
            break;
        case CS_CLOSEPATH:
        case CS_ENDCHAR:
            if (n != 0)
                return false;
            // Any byte after endchar then fails at the top of the loop.
            ended = v == CS_ENDCHAR;
            break;
        default:
            return false;
        }
        n = 0;
    }
    // A blank glyph, just hsbw and endchar, gives false too, and box is then left unset.
    return any && ended;
}
