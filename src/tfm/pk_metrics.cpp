// pk_metrics: a PK file read packet by packet through one checked cursor; the
// rasters are skipped by their packet lengths, which are checked against the
// file's end.
#include "tfm/pk_metrics.h"

#include <cstdio>

namespace {

// Flag bytes below 240 start a character packet. PK_XXX1 to PK_XXX4 must stay consecutive, because
// parse_pk_metrics computes the size of the length field from the flag.
constexpr int PK_XXX1 = 240;
constexpr int PK_XXX4 = 243;
constexpr int PK_YYY = 244;
constexpr int PK_POST = 245;
constexpr int PK_NO_OP = 246;
constexpr int PK_PRE = 247;
constexpr int PK_ID = 89;

// A position in the file's bytes; reading past the end sets `short_read`.
struct cursor {
    const std::vector<uint8_t>* bytes;
    // Never passes the size of `bytes`; skip relies on this when it subtracts.
    size_t pos;
    // Nothing clears this once it is set, so several fields can be read and the flag tested once
    // afterwards.
    bool short_read;
};

}  // namespace

// Reads n bytes, high byte first: 01 02 gives 258. The 0 returned at the end of the data is also a
// legal value, so only short_read tells them apart.
static uint32_t take(cursor& c, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        if (c.pos >= c.bytes->size()) {
            c.short_read = true;
            return 0;
        }
        v = v << 8 | (*c.bytes)[c.pos++];
    }
    return v;
}

static int32_t take_signed(cursor& c, int n)
{
    uint32_t v = take(c, n);
    uint32_t sign = 1u << (8 * n - 1);
    // Sign extension without a branch: for n = 1, FF becomes 7F, and taking away 80 gives -1.
    return static_cast<int32_t>((v ^ sign) - sign);
}

static void skip(cursor& c, uint32_t n)
{
    if (n > c.bytes->size() - c.pos) {
        c.short_read = true;
        c.pos = c.bytes->size();
    } else {
        c.pos += n;
    }
}

// One character packet whose flag byte has been read.
static std::string char_packet(cursor& c, int flag, pk_char_metrics& m)
{
    uint32_t length;
    size_t start;
    if ((flag & 7) == 7) {  // long form
        length = take(c, 4);
        m.cc = static_cast<int>(take(c, 4));
        start = c.pos;
        m.tfm = take(c, 4);
        // The long form carries 16 fraction bits here, which are dropped; the other forms store
        // whole pixels.
        m.dx = take_signed(c, 4) >> 16;
        take(c, 4);  // dy
        m.width = static_cast<int>(take(c, 4));
        m.height = static_cast<int>(take(c, 4));
        m.hoff = take_signed(c, 4);
        m.voff = take_signed(c, 4);
    } else {  // extended short form (fields of 2 bytes) or short form (1 byte)
        const int n = (flag & 4) != 0 ? 2 : 1;
        // The flag's low two bits extend the length upwards: with n = 1, low bits 01 and a byte of
        // 10 give 256 + 10 = 266.
        length = static_cast<uint32_t>(flag & 3) << (8 * n) | take(c, n);
        m.cc = static_cast<int>(take(c, 1));
        // The packet length counts from after the character code, so the header is measured from
        // here.
        start = c.pos;
        m.tfm = take(c, 3);
        m.dx = static_cast<int32_t>(take(c, n));
        m.width = static_cast<int>(take(c, n));
        m.height = static_cast<int>(take(c, n));
        m.hoff = take_signed(c, n);
        m.voff = take_signed(c, n);
    }
    size_t header = c.pos - start;
    // A length smaller than the header would wrap in the subtraction below and skip far too much.
    if (c.short_read || length < header)
        return "character packet cut short";
    skip(c, length - static_cast<uint32_t>(header));
    if (c.short_read)
        return "character packet cut short";
    return "";
}

std::string parse_pk_metrics(const std::vector<uint8_t>& bytes, pk_metrics& out)
{
    cursor c{&bytes, 0, false};
    out = pk_metrics{};
    if (take(c, 1) != PK_PRE || take(c, 1) != PK_ID)
        return "not a PK file";
    skip(c, take(c, 1));         // comment
    out.ds = take(c, 4);         // design size
    out.cs = take(c, 4);         // checksum
    out.hppp = take(c, 4);       // horizontal pixels per point
    out.vppp = take(c, 4);       // vertical pixels per point
    for (;;) {
        int flag = static_cast<int>(take(c, 1));
        // Must come before the flag is examined: a failed read yields 0, which would pass for a
        // character. It also catches a preamble or special that ran out of data.
        if (c.short_read)
            return "PK file ends before its postamble";
        if (flag == PK_POST)
            return "";
        // The flag gives the size of the length field: 240 has one byte, 243 has four.
        if (flag >= PK_XXX1 && flag <= PK_XXX4)
            skip(c, take(c, flag - PK_XXX1 + 1));
        else if (flag == PK_YYY)
            take(c, 4);
        else if (flag == PK_NO_OP)
            continue;
        else if (flag > PK_NO_OP)
            return "unexpected command in the PK file";
        else {
            pk_char_metrics m{};
            std::string fault = char_packet(c, flag, m);
            if (!fault.empty())
                return fault;
            out.chars.push_back(m);
        }
    }
}

std::string read_pk_metrics(const char* path, pk_metrics& out)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return "cannot be read";
    std::vector<uint8_t> bytes;
    uint8_t block[8192];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    // fread returns 0 both at the end and on an error, so the stream is asked before it is closed.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return "cannot be read";
    return parse_pk_metrics(bytes, out);
}
