// dvi_builder: DVI test files in, command traces out.
#include "support/dvi_builder.h"

#include <cstdio>

// ---- writer ----

void dvi_builder::byte(int b)
{
    bytes.push_back(static_cast<uint8_t>(b));
}

// The cast to unsigned makes a negative value come out as its two's complement bytes, so be(-1, 4)
// appends FF FF FF FF. Higher bytes that don't fit in n are dropped without notice.
void dvi_builder::be(int64_t value, int n)
{
    for (int i = n - 1; i >= 0; i--)
        byte(static_cast<int>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

void dvi_builder::text(const std::string& s)
{
    bytes.insert(bytes.end(), s.begin(), s.end());
}

// Shortest of the four length forms for an unsigned value; negative values need 4.
static int shortest_form(int64_t v)
{
    // 255 takes form 1, 256 form 2, 65536 form 3. Negative values go to form 4 because the reader
    // below takes the shorter forms of set, put, fnt and fnt_def as unsigned.
    if (v < 0 || v > 0xFFFFFF)
        return 4;
    return v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
}

void dvi_builder::pre(const std::string& comment, uint32_t mag_, uint32_t num_, uint32_t den_)
{
    // Kept because post repeats the same three numbers at the end of the file; call pre before
    // post when they differ from the defaults.
    num = num_, den = den_, mag = mag_;
    byte(247);
    byte(2);
    be(num, 4);
    be(den, 4);
    be(mag, 4);
    // The length field is one byte, so the comment must be at most 255 bytes for the field to
    // match the text.
    byte(static_cast<int>(comment.size()));
    text(comment);
}

void dvi_builder::fnt_def(int64_t k, const std::string& name, uint32_t checksum, uint32_t s,
                          uint32_t d, int form)
{
    int n = form != 0 ? form : shortest_form(k);
    // Forms 1 to 4 give opcodes 243 to 246, with k in as many bytes as the form says.
    byte(242 + n);
    be(k, n);
    be(checksum, 4);
    be(s, 4);
    be(d, 4);
    // Zero area length: the name that follows is the whole text of the definition.
    byte(0);
    byte(static_cast<int>(name.size()));
    text(name);
}

void dvi_builder::fnt(int64_t k, int form)
{
    // Fonts 0 to 63 fit in the opcode itself: k = 5 becomes the single byte 176. An explicit form
    // bypasses this, so fnt(5, 1) writes 235 5.
    if (form == 0 && k >= 0 && k <= 63) {
        byte(171 + static_cast<int>(k));
        return;
    }
    int n = form != 0 ? form : shortest_form(k);
    byte(234 + n);
    be(k, n);
}

void dvi_builder::set(int64_t c, int form)
{
    // Here the opcode is the character code, so 65 is written as the byte 65; 200 needs set1 and
    // becomes 128 200.
    if (form == 0 && c >= 0 && c <= 127) {
        byte(static_cast<int>(c));
        return;
    }
    int n = form != 0 ? form : shortest_form(c);
    byte(127 + n);
    be(c, n);
}

void dvi_builder::put(int64_t c, int form)
{
    // Unlike set, put has no one-byte form, so even small codes take an opcode and a parameter:
    // put(65) writes 133 65.
    int n = form != 0 ? form : shortest_form(c);
    byte(132 + n);
    be(c, n);
}

// The form must be 1 to 4 here; 0 isn't resolved to the shortest one as it is in xxx.
void dvi_builder::xxx_header(uint32_t length, int form)
{
    byte(238 + form);
    be(length, form);
}

void dvi_builder::xxx(const std::string& s, int form)
{
    xxx_header(static_cast<uint32_t>(s.size()), form != 0 ? form : shortest_form(static_cast<int64_t>(s.size())));
    text(s);
}

void dvi_builder::bop(int32_t c0)
{
    // Taken before the opcode is written, since back pointers refer to the bop byte itself.
    int64_t here = static_cast<int64_t>(bytes.size());
    byte(139);
    be(c0, 4);
    for (int i = 1; i < 10; i++)
        be(0, 4);
    // The old last_bop must go out before it is replaced. With two bops in a row from offset 0,
    // the first stores -1 and the second, at 45, stores 0.
    be(last_bop, 4);
    last_bop = here;
    pages++;
}

void dvi_builder::eop() { byte(140); }
void dvi_builder::push() { byte(141); }
void dvi_builder::pop() { byte(142); }

void dvi_builder::right(int32_t v, int form)
{
    // The form is used as given, not chosen from the value, so v must fit in that many signed
    // bytes: -128 to 127 for form 1.
    byte(142 + form);
    be(v, form);
}

void dvi_builder::down(int32_t v, int form)
{
    byte(156 + form);
    be(v, form);
}

void dvi_builder::pair(int first, int second)
{
    set(first);
    set(second);
}

void dvi_builder::post(uint16_t max_depth, int t, uint32_t l, uint32_t u)
{
    // The offset of the 248 byte, which post_post writes as its pointer; post therefore has to
    // come first.
    post_at = static_cast<int64_t>(bytes.size());
    byte(248);
    be(last_bop, 4);
    be(num, 4);
    be(den, 4);
    be(mag, 4);
    be(l, 4);
    be(u, 4);
    be(max_depth, 2);
    be(t < 0 ? pages : t, 2);
}

void dvi_builder::post_post(int trailer)
{
    byte(249);
    be(post_at, 4);
    byte(2);
    if (trailer < 0) {
        size_t len = bytes.size();
        // Pads the file to a multiple of 4 with at least 4 bytes. A length of 102 leaves remainder
        // 2 and gets 6 bytes, ending at 108; a length of 104 gets 4.
        trailer = len % 4 == 0 ? 4 : 8 - static_cast<int>(len % 4);
    }
    for (int i = 0; i < trailer; i++)
        byte(223);
}

// ---- reader ----

namespace {

// Cursor over the bytes being decoded. It holds a reference, so the bytes must outlive it, and pos
// never passes their end. The first fault sticks; later reads don't overwrite it.
struct reader {
    const dvi_bytes& dvi;
    size_t pos;
    std::string fault;

    bool need(size_t n)
    {
        // Comparing with what is left, rather than adding n to pos, can't overflow even for a huge
        // length field. The subtraction relies on pos not exceeding the size.
        if (dvi.size() - pos >= n)
            return true;
        if (fault.empty())
            fault = "truncated at byte " + std::to_string(dvi.size()) + " (" + std::to_string(n) +
                    " bytes wanted at " + std::to_string(pos) + ")";
        return false;
    }
    // An n-byte big-endian field; signed when `is_signed`.
    int64_t number(int n, bool is_signed)
    {
        if (!need(static_cast<size_t>(n)))
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; i++)
            v = (v << 8) | dvi[pos++];
        // Sign extension by hand: the one byte FF gives 255, its top bit is set, and 255 - 256 is
        // -1. The n > 0 test keeps the shift count from going negative.
        if (is_signed && n > 0 && (v >> (8 * n - 1)) != 0)
            return static_cast<int64_t>(v) - (static_cast<int64_t>(1) << (8 * n));
        return static_cast<int64_t>(v);
    }
    std::string bytes(size_t n)
    {
        if (!need(n))
            return "";
        std::string s(dvi.begin() + static_cast<long>(pos), dvi.begin() + static_cast<long>(pos + n));
        pos += n;
        return s;
    }
};

// Makes special text and comments fit on one trace line: a newline byte appears as \x0A, and text
// over 1000 bytes is replaced by its size.
std::string printable(const std::string& s)
{
    if (s.size() > 1000)
        return "[" + std::to_string(s.size()) + " bytes]";
    std::string out = "'";
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "'";
}

struct opcode_form {
    const char* name;  // family name; a length digit is added for 1..4-byte forms
    int first;         // first opcode of the family
    int count;         // forms in the family
    int base_len;      // parameter bytes of the first form (the rest count up)
};

// Families that are only a name and numbers.
const opcode_form simple_forms[] = {
    {"set", 128, 4, 1},   {"put", 133, 4, 1},  {"right", 143, 4, 1}, {"w", 148, 4, 1},
    {"x", 153, 4, 1},     {"down", 157, 4, 1}, {"y", 162, 4, 1},     {"z", 167, 4, 1},
    {"fnt", 235, 4, 1},
};

// Reads one command at r.pos into c; false at a fault.
bool read_command(reader& r, dvi_command& c)
{
    // The caller must make sure that a byte is left, because the opcode is read without a call to
    // need.
    c.offset = r.pos;
    c.opcode = r.dvi[r.pos++];
    int op = c.opcode;
    auto add = [&](int n, bool is_signed) { c.values.push_back(r.number(n, is_signed)); };
    if (op <= 127) {
        c.name = "set_char";
        c.values.push_back(op);
    } else if (op >= 171 && op <= 234) {
        c.name = "fnt_num";
        c.values.push_back(op - 171);
    } else if (op == 132 || op == 137) {
        c.name = op == 132 ? "set_rule" : "put_rule";
        add(4, true);
        add(4, true);
    } else if (op == 138 || op == 140 || op == 141 || op == 142) {
        c.name = op == 138 ? "nop" : op == 140 ? "eop" : op == 141 ? "push" : "pop";
    } else if (op == 147 || op == 152 || op == 161 || op == 166) {
        c.name = op == 147 ? "w0" : op == 152 ? "x0" : op == 161 ? "y0" : "z0";
    } else if (op == 139) {
        c.name = "bop";
        for (int i = 0; i < 11; i++)
            add(4, true);
    } else if (op >= 239 && op <= 242) {
        int n = op - 238;
        c.name = "xxx" + std::to_string(n);
        int64_t len = r.number(n, false);
        // The length stays in values[0], but the trace line leaves it out because the text itself
        // is printed.
        c.values.push_back(len);
        c.text = r.bytes(static_cast<size_t>(len));
    } else if (op >= 243 && op <= 246) {
        int n = op - 242;
        c.name = "fnt_def" + std::to_string(n);
        add(n, n == 4);
        add(4, false);  // checksum
        add(4, false);  // scaled size
        add(4, false);  // design size
        int64_t a = r.number(1, false);
        int64_t l = r.number(1, false);
        c.values.push_back(a);
        // Area and name are read as one string; values[4] tells how many of its leading bytes are
        // the area.
        c.text = r.bytes(static_cast<size_t>(a + l));
    } else if (op == 247 && c.offset != 0) {
        c.name = "pre";  // a stray pre inside the commands: its opcode alone
    } else if (op == 247) {
        c.name = "pre";
        add(1, false);
        add(4, false);
        add(4, false);
        add(4, false);
        c.text = r.bytes(static_cast<size_t>(r.number(1, false)));
    } else if (op == 248) {
        c.name = "post";
        // The first of the six is the pointer to the last bop, read as signed so that -1 for a
        // file without pages survives.
        for (int i = 0; i < 6; i++)
            add(4, i == 0);
        add(2, false);
        add(2, false);
    } else if (op == 249) {
        c.name = "post_post";
        add(4, true);
        add(1, false);
    } else if (op >= 250) {
        if (r.fault.empty())
            r.fault = "undefined opcode " + std::to_string(op) + " at " + std::to_string(c.offset);
        return false;
    } else {
        for (const opcode_form& f : simple_forms) {
            if (op < f.first || op >= f.first + f.count)
                continue;
            // The parameter length follows from the place in the family: opcode 145 is 143 + 2, so
            // it is right3 with 3 bytes.
            int n = f.base_len + (op - f.first);
            c.name = f.name + std::to_string(n);
            // The same byte 200 thus reads as 200 after set1 but as -56 after right1.
            bool is_signed = n == 4 || (op >= 143 && op <= 170);  // movements are signed
            add(n, is_signed);
        }
    }
    // Failed reads return 0 or an empty string and decoding carries on, so this one check discards
    // a command with any truncated field before its line is built.
    if (!r.fault.empty())
        return false;
    c.line = c.name;
    if (c.name == "fnt_def1" || c.name == "fnt_def2" || c.name == "fnt_def3" || c.name == "fnt_def4") {
        // "fnt_defN k name checksum s d" (the area length only when not 0)
        c.line += " " + std::to_string(c.values[0]) + " " + c.text;
        for (int i = 1; i < 4; i++)
            c.line += " " + std::to_string(c.values[i]);
        if (c.values[4] != 0)
            c.line += " area=" + std::to_string(c.values[4]);
        return true;
    }
    bool is_xxx = c.name.compare(0, 3, "xxx") == 0;
    for (size_t i = is_xxx ? 1 : 0; i < c.values.size(); i++)
        c.line += " " + std::to_string(c.values[i]);
    if (is_xxx || c.name == "pre")
        c.line += " " + printable(c.text);
    return true;
}

}  // namespace

std::string dvi_parse(const dvi_bytes& dvi, std::vector<dvi_command>* out)
{
    reader r{dvi, 0, ""};
    out->clear();
    while (r.pos < dvi.size()) {
        dvi_command c;
        if (!read_command(r, c))
            return r.fault;
        out->push_back(c);
        if (c.opcode != 249)
            continue;
        // 223 is also the opcode of fnt_num 52, so these bytes count as a trailer only once
        // post_post has been read. The entry is added even when there are none, as "trailer 0".
        dvi_command t{r.pos, 223, "trailer", {}, "", ""};
        size_t n = 0;
        while (r.pos < dvi.size() && dvi[r.pos] == 223)
            r.pos++, n++;
        t.values.push_back(static_cast<int64_t>(n));
        t.line = "trailer " + std::to_string(n);
        out->push_back(t);
        if (r.pos != dvi.size())
            return "byte " + std::to_string(dvi[r.pos]) + " in the trailer at " + std::to_string(r.pos);
        return "";
    }
    // Running out of bytes between commands is no fault, which lets bare command runs be parsed;
    // dvi_check_links tests for post_post itself.
    return "";
}

std::vector<std::string> dvi_trace(const dvi_bytes& dvi)
{
    std::vector<dvi_command> commands;
    std::string fault = dvi_parse(dvi, &commands);
    std::vector<std::string> lines;
    for (const dvi_command& c : commands)
        lines.push_back(c.line);
    if (!fault.empty())
        lines.push_back("error: " + fault);
    return lines;
}

std::vector<std::string> dvi_trace_body(const dvi_bytes& dvi)
{
    std::vector<std::string> lines;
    // The space in the prefixes keeps "post" and "post_post" lines out of the match; font
    // definitions, the trailer and a final error line stay in too.
    for (const std::string& line : dvi_trace(dvi))
        if (line.compare(0, 4, "pre ") != 0 && line.compare(0, 4, "bop ") != 0 && line != "eop")
            lines.push_back(line);
    return lines;
}

std::string dvi_check_links(const dvi_bytes& dvi)
{
    std::vector<dvi_command> commands;
    std::string fault = dvi_parse(dvi, &commands);
    if (!fault.empty())
        return fault;
    // -1 is what the first bop must hold, and also what post must hold when there are no pages.
    int64_t last_bop = -1, post_at = -1;
    bool done = false;
    for (const dvi_command& c : commands) {
        const std::string where = " at " + std::to_string(c.offset);
        if (c.name == "bop") {
            // values[10] is the pointer, after the ten count parameters in values[0] to values[9].
            if (c.values[10] != last_bop)
                return "bop p " + std::to_string(c.values[10]) + " should be " + std::to_string(last_bop) + where;
            last_bop = static_cast<int64_t>(c.offset);
        } else if (c.name == "post") {
            if (c.values[0] != last_bop)
                return "post p " + std::to_string(c.values[0]) + " should be " + std::to_string(last_bop);
            post_at = static_cast<int64_t>(c.offset);
        } else if (c.name == "post_post") {
            if (c.values[0] != post_at)
                return "post_post q " + std::to_string(c.values[0]) + " should be " + std::to_string(post_at);
            done = true;
        } else if (c.name == "trailer") {
            if (c.values[0] < 4 || c.values[0] > 7)
                return std::to_string(c.values[0]) + " trailer bytes";
        }
    }
    if (!done)
        return "no post_post";
    // Tested separately because a trailer of 4 to 7 bytes can still leave the file at an uneven
    // length.
    if (dvi.size() % 4 != 0)
        return "length " + std::to_string(dvi.size()) + " is not a multiple of 4";
    return "";
}
