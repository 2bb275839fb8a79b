// picture_fuzz: BMF= picture specials on fuzzed BMF and PCX headers and names.
//
// Input:
//   byte 0    bits 0-1 picture mode 0, 1 (em:graph), 2 (isoscale), 7 (isoscale);
//             bit 2 quiet; bit 3 a BMF file exists; bit 4 a PCX file exists;
//             bit 5 the special's text comes from the input (else " Fig.BMF");
//             bit 6 the preamble's num and den come from the input (else TeX's)
//   bytes 1-8 num, den (big-endian)
//   then      a length byte and the text; a length byte and the BMF file;
//             the rest is the PCX file
// The files are written as fig.bmf and fig.pcx. With the fixed text the
// replacement is worked out here from the headers, independently, and must be
// written byte for byte; with a fuzzed text the replacement must have the
// replacement's form and name the PCX file that the text names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/molveran.h"
#include "dvi/dvi_io.h"
#include "app/run.h"
#include "dvi/dvi_pass.h"
#include "inproc.h"
#include "dvi/fonts.h"

namespace {

struct picture {
    int32_t xres, yres;
    int16_t width, height, xoff, yoff;
};

int32_t be32(const uint8_t* b) { return int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]); }
int16_t be16(const uint8_t* b) { return int16_t(uint16_t(b[0] << 8 | b[1])); }
uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

bool valid(const picture& p) { return p.width > 0 && p.height > 0 && p.xres > 0 && p.yres > 0; }

bool from_bmf(const std::vector<uint8_t>& f, picture* p)
{
    if (f.size() < 4)
        return false;
    size_t at = f[0] == 0xFF && f[1] == 0xFF && f[2] == 0xFF && f[3] == 0xFF ? 4 : 0;
    if (f.size() < at + 16)
        return false;
    const uint8_t* h = f.data() + at;
    *p = picture{be32(h), be32(h + 4), be16(h + 8), be16(h + 10), be16(h + 12), be16(h + 14)};
    return valid(*p);
}

bool from_pcx(const std::vector<uint8_t>& f, picture* p)
{
    if (f.size() < 16 || f[0] != 0x0A)
        return false;
    const uint8_t* h = f.data();
    *p = picture{int32_t(uint32_t(le16(h + 12)) * 65536u), int32_t(uint32_t(le16(h + 14)) * 65536u),
                 int16_t(uint16_t(le16(h + 8) - le16(h + 4) + 1)),
                 int16_t(uint16_t(le16(h + 10) - le16(h + 6) + 1)), 0, 0};
    return valid(*p);
}

// The PCX name that a special's text names: blanks dropped, at most 255
// characters, lower case, '/' for each backslash, and the extension after the last '.'
// replaced by pcx (".pcx" appended when there is no '.' or a '/' follows it).
std::string pcx_name_of(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    std::string name;
    for (; i < text.size() && name.size() < 255; i++) {
        char c = text[i];
        name += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c == '\\' ? '/' : c;
    }
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (dot + 1 < name.size() && name[dot + 1] == '/'))
        return name + ".pcx";
    return name.substr(0, dot + 1) + "pcx";
}

void put_be(std::vector<uint8_t>& out, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; i--)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The replacement of a special naming `pcx` for picture p, or nothing.
std::vector<uint8_t> replacement(const picture& p, const std::string& pcx, int mode, int32_t num, int32_t den)
{
    double units = (den * 2.54) / (num * 0.00001);
    double right = p.xoff * 65536.0 / p.xres * units + 0.5;
    double down = int16_t(p.yoff + p.height) * 65536.0 / p.yres * units + 0.5;
    auto fits = [](double v) { return v > -2147483648.0 && v < 2147483648.0; };
    if (!fits(right) || !fits(down))
        return {};
    char text[400];
    snprintf(text, sizeof text, mode == 1 ? "em:graph %s %0.4lfin %0.4lfin" : "isoscale %s, %0.4lfin %0.4lfin",
             pcx.c_str(), p.width * 65536.0 / p.xres, p.height * 65536.0 / p.yres);
    std::vector<uint8_t> out = {141, 146};
    put_be(out, uint32_t(-int64_t(right)), 4);
    out.push_back(160);
    put_be(out, uint32_t(-int64_t(down)), 4);
    size_t len = strlen(text);
    out.push_back(len <= 255 ? 239 : 240);
    put_be(out, uint32_t(len), len <= 255 ? 1 : 2);
    out.insert(out.end(), text, text + len);
    out.push_back(142);
    return out;
}

// What rewrite_bmf_special writes for `text`.
std::vector<uint8_t> rewritten(const std::string& text)
{
    char* buffer = nullptr;
    size_t length = 0;
    attach_output(open_memstream(&buffer, &length));
    if (dvi_io.out == nullptr)
        abort();
    set_pass(1);
    rewrite_bmf_special(text.c_str());
    flush_output();
    fclose(dvi_io.out);
    attach_output(nullptr);
    set_pass(0);
    std::vector<uint8_t> bytes(buffer, buffer + length);
    free(buffer);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10 || names_system_files(data, size))
        return 0;
    const std::string& dir = scratch_dir();
    static const int modes[] = {0, 1, 2, 7};
    uint8_t control = data[0];
    int mode = modes[control & 3];
    int32_t num = control & 64 ? be32(data + 1) : 25400000, den = control & 64 ? be32(data + 5) : 473628672;
    size_t at = 9;
    auto field = [&]() {
        size_t n = at < size ? data[at++] : 0;
        n = n < size - at ? n : size - at;
        std::vector<uint8_t> f(data + at, data + at + n);
        at += n;
        return f;
    };
    std::vector<uint8_t> text_bytes = field(), bmf = field(), pcx(data + at, data + size);
    std::string text = control & 32 ? std::string(text_bytes.begin(), text_bytes.end()) : " Fig.BMF";
    text = text.substr(0, text.find('\0'));
    remove_tree(dir + "fig.bmf");
    remove_tree(dir + "fig.pcx");
    if (control & 8)
        write_file(dir + "fig.bmf", bmf.data(), bmf.size());
    if (control & 16)
        write_file(dir + "fig.pcx", pcx.data(), pcx.size());

    reset_options();
    options.bmf_mode = mode;
    options.quiet = control & 4 ? 1 : 0;
    allocate_work_area();
    reset_dvi_pass();
    set_dvi_units(num, den);
    std::vector<uint8_t> got = rewritten(text);
    int depth = dvi_pass.extra_depth;
    reset_run();
    reset_options();

    FUZZ_CHECK(depth == (got.empty() ? 0 : 1), "extra_depth " + std::to_string(depth));
    if (mode == 0) {
        FUZZ_CHECK(got.empty(), "a special without a picture mode");
        return 0;
    }
    std::string name = pcx_name_of(text);
    if (!(control & 32)) {
        picture p;
        bool found = (control & 8) && from_bmf(bmf, &p);
        found = found || ((control & 16) && from_pcx(pcx, &p));
        std::vector<uint8_t> want = found ? replacement(p, name, mode, num, den) : std::vector<uint8_t>{};
        FUZZ_CHECK(got == want, std::to_string(got.size()) + " bytes written, " + std::to_string(want.size()) +
                                    " expected");
        return 0;
    }
    if (got.empty())
        return 0;
    // push, right4, down4, the special, pop
    FUZZ_CHECK(got.size() > 13 && got[0] == 141 && got[1] == 146 && got[6] == 160 && got.back() == 142,
               "not the form of a replacement");
    size_t n = got[11] == 239 ? got[12] : size_t(got[12]) << 8 | got[13];
    size_t start = got[11] == 239 ? 13 : 14;
    FUZZ_CHECK((got[11] == 239 || got[11] == 240) && start + n + 1 == got.size(), "special length");
    std::string special(got.begin() + long(start), got.begin() + long(start + n));
    std::string head = (mode == 1 ? "em:graph " : "isoscale ") + name + (mode == 1 ? " " : ", ");
    FUZZ_CHECK(special.compare(0, head.size(), head) == 0, "special '" + special + "', not '" + head + "...'");
    return 0;
}
