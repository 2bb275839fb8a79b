// make_fuzz_inputs: writes the seed inputs of the fuzzing targets and the small
// glyph font set of the whole-run target into a directory (tests/fuzz):
//
//   fontset/        ccfonts.def and four glyph fonts (about 12 KB in all), and
//                   real.pz from the real font set
//   dvi_fuzz/       control byte + DVI file
//   run_fuzz/       control byte + DVI file
//   picture_fuzz/   control byte, num, den, text, BMF file, PCX file
//   catalogue_fuzz/ control byte + catalogue text
//   pk_encode_fuzz/ width, height, hoff, voff, advance width, bitmap bytes
//   options_fuzz/   control byte, CCPKPATH, CCHZPATH and the arguments
//   type1_fuzz/     8 control bytes, a Type 1 font's length (2 bytes) and
//                   bytes, glyph font file image
//
// With a second argument, a glyph font directory that tools/make_fontset.sh
// built, the seeds of type1_fuzz and one glyph font of the whole run's set
// (fontset/real.pz, and its Type 1 font real.pfb) are cut from its files
// (their first 16 characters).
//
// Seeds named ok_... must convert (status 0), fail_... must fail (status 1);
// the replay test holds them to it. Run once by hand; the files are kept.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fontdrv/pz_format.h"
#include "gb/gb2312.h"
#include "pk/pk_encode.h"
#include "type1/pfb_read.h"
#include "type1/pfb_write.h"
#include "pz_writer.h"
#include "support/dvi_builder.h"

namespace {

std::string root;

void put(const std::string& name, const std::vector<uint8_t>& data)
{
    std::string path = root + "/" + name;
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0777);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) {
        perror(path.c_str());
        exit(1);
    }
}

void put_text(const std::string& name, const std::string& text)
{
    put(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// ---- the glyph font set ----

constexpr int GRID = 64;  // design size of the outline fonts

// Glyph i of an outline font: a box, for some a hole or a curved side.
bytes outline_glyph(int i)
{
    int x0 = 4 + (i * 7) % 20, y0 = 4 + (i * 11) % 20;
    int x1 = std::min(x0 + 20 + i % 16, GRID - 2), y1 = std::min(y0 + 16 + (i * 3) % 20, GRID - 2);
    bytes s;
    auto point = [&](int x, int y) { s.insert(s.end(), {pz::EL_ABSOLUTE, uint8_t(x), uint8_t(y)}); };
    point(x0, y0);
    point(x1, y0);
    if (i % 4 == 1) {  // a cubic side from (x1, y0) to (x1, y1), bulging right
        s.insert(s.end(), {pz::EL_CURVE_FIRST, 1, 2, 0, uint8_t((y1 - y0) / 2), uint8_t(GRID - 1),
                           uint8_t((y1 - y0) - 2 - (y1 - y0) / 2)});
    } else {
        point(x1, y1);
    }
    point(x0, y1);
    s.push_back(pz::EL_END);
    if (i % 3 == 0) {  // a triangular hole
        int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        point(cx - 4, cy - 3);
        point(cx, cy + 4);
        point(cx + 4, cy - 3);
        s.push_back(pz::EL_END);
    }
    s.push_back(pz::EL_END);
    return s;
}

pz_font outline_font(int version, int count)
{
    pz_font f;
    f.version = version;
    f.design_width = f.design_height = GRID;
    for (int i = 0; i < count; i++)
        f.chars.push_back(pz_char{outline_glyph(i)});
    return f;
}

// A version-0 font of 16 x 16 bitmaps: a frame with a diagonal, packed by the
// PK encoder (raw where that is shorter).
pz_font bitmap_font(int count)
{
    pz_font f;
    f.version = 0;
    f.design_width = f.design_height = 16;
    for (int i = 0; i < count; i++) {
        std::vector<uint8_t> bits(32, 0);
        for (int r = 0; r < 16; r++) {
            auto set = [&](int c) { bits[size_t(2 * r + c / 8)] |= uint8_t(0x80 >> (c % 8)); };
            int left = i % 5, right = 15 - i % 4;
            if (r == 1 || r == 14 - i % 3)
                for (int c = left; c <= right; c++)
                    set(c);
            set(left);
            set(right);
            set((r + i) % 16);
        }
        std::vector<uint8_t> raster(PK_OUT_SIZE);
        int dyn_f, first_black;
        uint32_t n = pkbitimage(bits.data(), raster.data(), 16, 16, &dyn_f, &first_black);
        f.chars.push_back(pz_char{bytes(raster.begin(), raster.begin() + n), dyn_f, first_black != 0});
    }
    return f;
}

void make_fontset()
{
    put("fontset/sym.pz", pz_image(outline_font(2, 188)));  // kind 1: rows 1 and 2, full indices
    put("fontset/l1.pz", pz_image(outline_font(1, 376)));  // level 1: rows 16-19
    put("fontset/l2.pz", pz_image(outline_font(3, 94)));   // level 2: row 56
    put("fontset/bm.pz", pz_image(bitmap_font(32)));       // level 1: row 16, cells 1-32
    put_text("fontset/ccfonts.def",
             "l1.pz 1.0\n"        // 0: typeface @, level 1
             "sym.pz 1.0\n"       // 1: symbols, and level 2 of @
             "l1.pz 1.0\n"        // 2: A, level 1
             "l2.pz 1.2\n"        // 3: A, level 2
             "bm.pz 0.8\n"        // 4: B, level 1
             "l2.pz 0.6\n"        // 5: B, level 2
             "missing.pz 1.0\n"   // 6: C, level 1: no such file
             "sym.pz\n"           // 7: no factor: an empty entry ...
             "l1.pz 1.5\n"        // 8: ... and this line is D, level 1
             "l2.pz 1.0\n"        // 9: D, level 2
             "sym.pz\n"           // 10, 11: E has no entries
             "sym.pz\n"
             "real.pz 1.0\n");    // 12: F, level 1: 16 characters of a real font (make_real_seeds)
    put("fontset/uni.pz", pz_image(outline_font(1, 16)));  // typeface A, U+8100-810F
    put_text("fontset/unifonts.def", "# typeface first last file factor\nA 8100 810F uni.pz 1.1\n");
}

// ---- DVI documents ----

constexpr uint32_t PT = 65536;

std::vector<uint8_t> with_control(uint8_t control, const dvi_builder& b)
{
    std::vector<uint8_t> out = {control};
    out.insert(out.end(), b.bytes.begin(), b.bytes.end());
    return out;
}

void cc_font(dvi_builder& b, int k, int points)
{
    b.fnt_def(k, points == 10 ? "ccfnt10" : "CCFNT" + std::to_string(points), uint32_t(points) << 20,
              uint32_t(points) * PT, uint32_t(points) * PT);
}

void chinese(dvi_builder& b, int row, int cell)
{
    b.pair(0x20 + row, 0x20 + cell);
}

dvi_builder start(const std::string& comment = "fuzz seed")
{
    dvi_builder b;
    b.pre(comment);
    return b;
}

void finish(dvi_builder& b, std::initializer_list<int> ordinary, std::initializer_list<int> cc)
{
    b.post();
    for (int k : ordinary)
        b.fnt_def(k, "cmr10", 0x12345678, 10 * PT, 10 * PT);
    for (int k : cc)
        cc_font(b, k, 10);
    b.post_post();
}

// Text, typefaces through specials and ccdummy, two sizes, two pages.
dvi_builder typefaces()
{
    dvi_builder b = start();
    b.bop(1);
    b.fnt_def(0, "cmr10", 0x12345678, 10 * PT, 10 * PT);
    cc_font(b, 1, 10);
    cc_font(b, 2, 17);
    b.fnt_def(3, "ccdummy", 0, 10 * PT, 10 * PT);
    b.fnt(0);
    b.set('H');
    b.xxx("ZiTi=A");
    b.fnt(1);
    chinese(b, 16, 1);
    chinese(b, 16, 2);
    chinese(b, 56, 3);
    chinese(b, 1, 1);
    b.fnt(3);
    b.set('?');     // push A
    b.set('B');
    b.fnt(2);
    chinese(b, 16, 5);
    b.xxx(" ziti=>");  // pop: A again
    chinese(b, 16, 5);
    b.fnt(0);
    b.xxx("color push Black");
    b.set('i');
    b.eop();
    b.bop(2);
    b.xxx("ZiTi=@");
    b.fnt(1);
    b.set(0x30);   // a pair across a font change
    b.fnt(0);
    b.set('x');
    b.fnt(1);
    b.put(0x21);
    chinese(b, 2, 94);
    b.eop();
    finish(b, {0}, {1});
    return b;
}

// Every length form of the commands that are copied, on one page.
dvi_builder plain()
{
    dvi_builder b = start();
    b.bop(-3);
    b.fnt_def(7, "cmr10", 0, 10 * PT, 10 * PT);
    b.fnt(7, 1);
    for (int n = 1; n <= 4; n++) {
        b.set(65 + n, n);
        b.put(70 + n, n);
        b.right(-n * 1000, n);
        b.down(n * 1000, n);
    }
    b.byte(132), b.be(PT, 4), b.be(2 * PT, 4);  // set_rule
    b.byte(138);                                // nop
    b.push();
    b.byte(147), b.byte(149), b.be(300, 2);     // w0, w2
    b.pop();
    b.xxx("a special", 2);
    b.eop();
    finish(b, {7}, {});
    return b;
}

// Picture specials: a PCX picture, a BMF header, a bad BMF, a missing one.
dvi_builder pictures()
{
    dvi_builder b = start();
    b.bop(1);
    b.xxx("BMF=fig.pcx");
    b.xxx(" BMF=Pic.BMF");
    b.xxx("bmf=bad.bmf");
    b.xxx("BMF=missing");
    b.eop();
    finish(b, {}, {});
    return b;
}

// Font numbers and codes beyond 16 bits, and negative ones.
dvi_builder big_numbers()
{
    dvi_builder b = start();
    b.bop(1);
    b.fnt_def(-1, "cmr10", 0, 10 * PT, 10 * PT, 4);
    b.fnt_def(70000, "cmr10", 0, 10 * PT, 10 * PT, 3);
    cc_font(b, 65535, 10);
    b.xxx("ZiTi=A");
    b.fnt(-1, 4);
    b.set(-1, 4);
    b.fnt(70000, 3);
    b.put(1 << 20, 3);
    b.fnt(65535, 2);
    chinese(b, 16, 9);
    b.eop();
    finish(b, {-1, 70000}, {65535});
    return b;
}

// Opcodes 250..255 and a stray pre between pages.
dvi_builder odd_opcodes()
{
    dvi_builder b = start();
    b.bop(1);
    b.byte(250);
    b.byte(255);
    b.eop();
    b.byte(247);
    b.bop(2);
    b.eop();
    finish(b, {}, {});
    return b;
}

// Vorsteg input: the boundaries five rows higher (row 16 is a symbol there).
dvi_builder vorsteg()
{
    dvi_builder b = start("Vorsteg 1.0");
    b.bop(1);
    cc_font(b, 1, 10);
    b.xxx("ZiTi=A");
    b.fnt(1);
    chinese(b, 1, 5);
    chinese(b, 21, 1);   // index 1880: the first level-1 character
    b.eop();
    finish(b, {}, {1});
    return b;
}

// 94 symbols and 40 level-1 characters: two generated fonts.
dvi_builder two_fonts()
{
    dvi_builder b = start();
    b.bop(1);
    cc_font(b, 0, 10);
    b.fnt(0);
    b.xxx("ZiTi=A");
    for (int cell = 1; cell <= 94; cell++)
        chinese(b, 1, cell);
    for (int cell = 1; cell <= 40; cell++)
        chinese(b, 16, cell);
    b.eop();
    finish(b, {}, {0});
    return b;
}

// One character of typeface t at level 1 (row 16) or level 2 (row 56).
dvi_builder one_character(char t, int row, int cell)
{
    dvi_builder b = start();
    b.bop(1);
    cc_font(b, 4, 12);
    b.xxx(std::string("ZiTi=") + t);
    b.fnt(4);
    chinese(b, row, cell);
    b.eop();
    finish(b, {}, {4});
    return b;
}

// Characters of typeface t, (row, cell) each, in one font.
dvi_builder characters(char t, std::initializer_list<std::pair<int, int>> cells)
{
    dvi_builder b = start();
    b.bop(1);
    cc_font(b, 4, 12);
    b.xxx(std::string("ZiTi=") + t);
    b.fnt(4);
    for (const auto& c : cells)
        chinese(b, c.first, c.second);
    b.eop();
    finish(b, {}, {4});
    return b;
}

// Characters of the placeholder fonts of planes 0 and 2 among GB 2312 pairs:
// U+8100 and U+810F from uni.pz, U+8110 and U+20021 without a file (blank).
dvi_builder plane_fonts()
{
    dvi_builder b = start();
    b.bop(1);
    cc_font(b, 0, 10);
    b.fnt_def(1, "ccu0fnt10", 10u << 20, 10 * PT, 10 * PT);
    b.fnt_def(2, "ccu2fnt12", 12u << 20, 12 * PT, 12 * PT);
    b.xxx("ZiTi=A");
    b.fnt(1);
    b.pair(0x81, 0x00);
    b.fnt(0);
    chinese(b, 16, 1);
    b.fnt(1);
    b.pair(0x81, 0x0F);
    b.pair(0x81, 0x10);
    b.fnt(2);
    b.pair(0x00, 0x21);
    b.fnt(1);
    b.pair(0x81, 0x00);
    b.eop();
    b.post();
    cc_font(b, 0, 10);
    b.fnt_def(1, "ccu0fnt10", 10u << 20, 10 * PT, 10 * PT);
    b.fnt_def(2, "ccu2fnt12", 12u << 20, 12 * PT, 12 * PT);
    b.post_post();
    return b;
}

// 300 level-1 characters of A (rows 16-19) in one font, in a scattered order:
// a set that outgrows its array.
dvi_builder large_set()
{
    dvi_builder b = start();
    b.bop(1);
    cc_font(b, 0, 10);
    b.fnt(0);
    b.xxx("ZiTi=A");
    for (int i = 0; i < 300; i++) {
        int glyph = (i * 97) % 376;
        chinese(b, 16 + glyph / 94, 1 + glyph % 94);
    }
    b.eop();
    finish(b, {}, {0});
    return b;
}

dvi_builder ziti_overflow()
{
    dvi_builder b = start();
    b.bop(1);
    for (int i = 0; i < 17; i++)
        b.xxx("ZiTi=?");
    b.eop();
    finish(b, {}, {});
    return b;
}

dvi_builder defined_after_use()
{
    dvi_builder b = start();
    b.bop(1);
    b.fnt(5);
    b.set(0x30);
    b.set(0x21);
    cc_font(b, 5, 10);
    b.eop();
    finish(b, {}, {5});
    return b;
}

dvi_builder huge_special()
{
    dvi_builder b = start();
    b.bop(1);
    b.xxx_header(0xFFFFFFF0u, 4);
    b.eop();
    return b;
}

void make_dvi_seeds()
{
    // dvi_fuzz control: bits 0-1 picture mode, bit 2 messages, bit 3 -m1500, bits 4-5 resolution
    put("dvi_fuzz/ok_typefaces", with_control(0x00, typefaces()));
    put("dvi_fuzz/ok_typefaces_messages", with_control(0x2C, typefaces()));
    put("dvi_fuzz/ok_plain", with_control(0x10, plain()));
    put("dvi_fuzz/ok_pictures_em_graph", with_control(0x05, pictures()));
    put("dvi_fuzz/ok_pictures_isoscale", with_control(0x02, pictures()));
    put("dvi_fuzz/ok_big_numbers", with_control(0x00, big_numbers()));
    put("dvi_fuzz/ok_odd_opcodes", with_control(0x04, odd_opcodes()));
    put("dvi_fuzz/ok_vorsteg", with_control(0x30, vorsteg()));
    put("dvi_fuzz/ok_large_set", with_control(0x00, large_set()));
    put("dvi_fuzz/ok_plane_fonts", with_control(0x00, plane_fonts()));
    put("dvi_fuzz/fail_ziti_overflow", with_control(0x00, ziti_overflow()));
    put("dvi_fuzz/fail_defined_after_use", with_control(0x00, defined_after_use()));
    put("dvi_fuzz/fail_huge_special", with_control(0x04, huge_special()));
    dvi_builder cut = typefaces();
    cut.bytes.resize(cut.bytes.size() / 2);
    put("dvi_fuzz/fail_truncated", with_control(0x00, cut));

    // run_fuzz control: bits 0-1 resolution, bit 2 messages, bit 3 -b, bit 4 -pab, bit 5 in.pz
    put("run_fuzz/ok_typefaces", with_control(0x02, typefaces()));
    put("run_fuzz/ok_typefaces_72dpi_messages", with_control(0x04, typefaces()));
    put("run_fuzz/ok_two_fonts", with_control(0x10, two_fonts()));
    put("run_fuzz/ok_vorsteg", with_control(0x03, vorsteg()));
    put("run_fuzz/ok_bitmap_typeface", with_control(0x01, one_character('B', 16, 7)));
    put("run_fuzz/ok_scaled_level_two", with_control(0x02, one_character('B', 56, 90)));
    put("run_fuzz/ok_catalogue_line_after_empty_entry", with_control(0x02, one_character('D', 16, 2)));
    put("run_fuzz/ok_pictures", with_control(0x08, pictures()));
    put("run_fuzz/fail_missing_glyph_font", with_control(0x02, one_character('C', 16, 1)));
    put("run_fuzz/fail_no_catalogue_entry", with_control(0x02, one_character('E', 16, 1)));
    put("run_fuzz/fail_glyph_beyond_the_font", with_control(0x02, one_character('A', 20, 1)));
    put("run_fuzz/ok_large_set", with_control(0x00, large_set()));
    put("run_fuzz/ok_plane_fonts", with_control(0x02, plane_fonts()));
    put("run_fuzz/ok_plane_fonts_type1", with_control(0x42, plane_fonts()));
    put("run_fuzz/ok_font_beside_the_input", with_control(0x22, typefaces()));
    // bit 6 -t, bit 7 -j2
    put("run_fuzz/ok_typefaces_type1", with_control(0x42, typefaces()));
    put("run_fuzz/ok_two_fonts_type1_prefix", with_control(0xD0, two_fonts()));
    put("run_fuzz/ok_bitmaps_among_outlines_type1", with_control(0x41, characters('B', {{16, 7}, {56, 90}, {16, 2}})));
    put("run_fuzz/ok_bitmaps_only_type1", with_control(0x41, characters('B', {{16, 7}, {16, 3}})));
    put("run_fuzz/ok_real_font_type1", with_control(0xC2, characters('F', {{16, 1}, {16, 5}, {16, 9}, {16, 16}})));
}

// ---- cut from the real font set ----

uint32_t le(const bytes& f, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | f.at(at + size_t(i));
    return v;
}

void set_le(bytes& f, size_t at, uint32_t v, int n)
{
    for (int i = 0; i < n; i++)
        f.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}

// The first n characters of a glyph font file (any version) as a file of their
// own: the same header with the last index moved, the index cut and its
// offsets moved back, the code table (version 3) and the characters' data.
// The characters keep their numbers, which the scrambling of versions 1 and 2
// depends on.
bytes first_characters(const bytes& f, int n)
{
    const bool v0 = le(f, 0, 2) < 0x8000;
    const int version = v0 ? 0 : int(le(f, 2, 2));
    const size_t at = v0 ? 0 : 4;  // first and last index
    const uint32_t count = le(f, at + 2, 2) - le(f, at, 2) + 1;
    bytes out(f.begin(), f.begin() + (version == 2 ? pz::HEADER_V2 : v0 ? pz::HEADER_V0 : pz::HEADER_V13));
    set_le(out, at + 2, le(f, at, 2) + uint32_t(n) - 1, 2);
    if (version == 2) {
        const size_t records = size_t(le(f, 12, 2)) * size_t(n);
        out.insert(out.end(), f.begin() + pz::HEADER_V2, f.begin() + long(pz::HEADER_V2 + records));
        return out;
    }
    const size_t index = out.size();
    const uint32_t mask = v0 ? pz::V0_OFFSET_MASK : 0xFFFFFFFF, shift = 4 * (count - uint32_t(n));
    for (int i = 0; i <= n; i++) {
        uint32_t e = le(f, index + 4 * size_t(i), 4);
        out.insert(out.end(), 4, 0);
        set_le(out, out.size() - 4, (e & ~mask) | ((e & mask) - shift), 4);
    }
    size_t data = index + 4 * (count + 1);
    if (version == 3) {
        const size_t table = 4 + 4 * size_t(f.at(data));
        out.insert(out.end(), f.begin() + long(data), f.begin() + long(data + table));
    }
    const uint32_t from = le(f, index, 4) & mask, to = le(f, index + 4 * size_t(n), 4) & mask;
    out.insert(out.end(), f.begin() + long(from), f.begin() + long(to));
    return out;
}

bytes read_whole(const std::string& path)
{
    bytes b;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        perror(path.c_str());
        exit(1);
    }
    int c;
    while ((c = fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    fclose(f);
    return b;
}

// The glyphs of the n characters from GB 2312 index `first` of a Type 1 font
// that pzmake -T wrote (uniXXXX), as a font of their own.
bytes first_glyphs(const bytes& pfb, int first, int n)
{
    pfb_glyph_set set;
    std::string fault = parse_pfb(pfb, set);
    if (!fault.empty()) {
        fprintf(stderr, "make_fuzz_inputs: %s\n", fault.c_str());
        exit(1);
    }
    pfb_font f{};
    f.name = set.font_name;
    f.units = 1000;
    std::copy(set.bbox, set.bbox + 4, f.bbox);
    for (int i = 0; i < n; i++) {
        char name[8];
        unicode_glyph_name(gb_text_code_point(first + i), name);
        byte_string cs;
        if (pfb_charstring(set, name, cs))
            f.glyphs.push_back({i, name, cs});
    }
    return make_pfb(f);
}

// Control bytes, the Type 1 font's length and bytes (none: {}), the glyph font file.
bytes type1_input(std::vector<uint8_t> control, const bytes& image, const bytes& pfb = {})
{
    control.push_back(uint8_t(pfb.size()));
    control.push_back(uint8_t(pfb.size() >> 8));
    control.insert(control.end(), pfb.begin(), pfb.end());
    control.insert(control.end(), image.begin(), image.end());
    return control;
}

void make_real_seeds(const std::string& fontset)
{
    auto cut = [&](const char* name) { return first_characters(read_whole(fontset + "/" + name), 16); };
    const bytes ming = cut("ming_l1.pz"), kai = cut("kai_l1.pz"), hei = cut("hei_l1.pz");
    const bytes symbols = cut("ming_all.pz"), bitmaps = cut("mingbm_l1.pz");
    const bytes hei_glyphs = first_glyphs(read_whole(fontset + "/hei_l1.pfb"), 1410, 16);
    const bytes ming_glyphs = first_glyphs(read_whole(fontset + "/ming_l1.pfb"), 1410, 16);
    const bytes symbol_glyphs = first_glyphs(read_whole(fontset + "/ming_all.pfb"), 0, 16);
    put("fontset/real.pz", hei);
    put("fontset/real.pfb", hei_glyphs);
    // control: byte 0 resolution, -j2, messages, a second size, factor; byte 1
    // the size; then six characters (bit 7 a symbol)
    put("type1_fuzz/ok_ming_300dpi", type1_input({0x02, 10, 0, 1, 2, 3, 4, 5}, ming));
    put("type1_fuzz/ok_kai_two_sizes", type1_input({0x11, 12, 6, 7, 8, 9, 10, 11}, kai));
    put("type1_fuzz/ok_hei_threads_messages", type1_input({0x0E, 9, 0, 3, 6, 9, 12, 15}, hei));
    put("type1_fuzz/ok_hei_large_72dpi", type1_input({0x20, 240, 1, 2, 4, 8, 13, 14}, hei));
    put("type1_fuzz/ok_symbols_and_characters", type1_input({0x41, 10, 0x80, 0x81, 0x8F, 1, 2, 3}, symbols));
    put("type1_fuzz/ok_bitmaps", type1_input({0x02, 10, 0, 1, 2, 3, 4, 5}, bitmaps));
    put("type1_fuzz/ok_tiny_factor", type1_input({0x63, 1, 0, 1, 2, 3, 4, 5}, ming));
    put("type1_fuzz/fail_beyond_the_file", type1_input({0x02, 10, 0, 1, 40, 3, 4, 5}, kai));
    bytes broken = hei;
    broken.resize(broken.size() / 2);
    put("type1_fuzz/fail_file_cut_short", type1_input({0x02, 10, 14, 15, 13, 12, 11, 10}, broken));
    // with the typeface's Type 1 font beside the glyph font file
    put("type1_fuzz/ok_hei_typeface_route", type1_input({0x02, 10, 0, 1, 2, 3, 4, 5}, hei, hei_glyphs));
    put("type1_fuzz/ok_ming_typeface_two_sizes_threads", type1_input({0x15, 14, 9, 8, 7, 6, 5, 4}, ming, ming_glyphs));
    put("type1_fuzz/ok_symbols_typeface_route", type1_input({0x41, 10, 0x80, 0x81, 0x8F, 0x82, 0x83, 0x84}, symbols,
                                                           symbol_glyphs));
    put("type1_fuzz/ok_synthetic_holes_and_curves", type1_input({0x02, 10, 0, 1, 3, 5, 6, 9},
                                                               pz_image(outline_font(1, 16))));
}

// ---- pictures ----

std::vector<uint8_t> picture_input(uint8_t control, const std::string& text, const std::vector<uint8_t>& bmf,
                                   const std::vector<uint8_t>& pcx)
{
    std::vector<uint8_t> out = {control, 0x01, 0x83, 0x92, 0xC0, 0x1C, 0x3B, 0x00, 0x00};  // TeX's num, den
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(uint8_t(bmf.size()));
    out.insert(out.end(), bmf.begin(), bmf.end());
    out.insert(out.end(), pcx.begin(), pcx.end());
    return out;
}

std::vector<uint8_t> pcx(int xmin, int ymin, int xmax, int ymax, int xdpi, int ydpi)
{
    std::vector<uint8_t> h = {0x0A, 5, 1, 1};
    for (int v : {xmin, ymin, xmax, ymax, xdpi, ydpi})
        h.push_back(uint8_t(v)), h.push_back(uint8_t(v >> 8));
    h.resize(64, 0);
    return h;
}

void make_picture_seeds()
{
    // control: bits 0-1 mode, bit 2 quiet, bit 3 BMF file, bit 4 PCX file, bit 5 text, bit 6 num/den
    const std::vector<uint8_t> marked = {0xFF, 0xFF, 0xFF, 0xFF, 0, 72, 0, 0, 0, 72, 0, 0,
                                         0, 144, 0, 72, 0xFF, 0xF6, 0, 5};
    const std::vector<uint8_t> plain_bmf(marked.begin() + 4, marked.end());
    put("picture_fuzz/pcx_em_graph", picture_input(0x11, "", {}, pcx(0, 0, 599, 299, 300, 300)));
    put("picture_fuzz/pcx_isoscale", picture_input(0x12, "", {}, pcx(10, 20, 609, 319, 300, 150)));
    put("picture_fuzz/bmf_with_marker", picture_input(0x19, "", marked, pcx(0, 0, 9, 9, 72, 72)));
    put("picture_fuzz/bmf_without_marker", picture_input(0x0B, "", plain_bmf, {}));
    put("picture_fuzz/bad_bmf_then_pcx", picture_input(0x19, "", {1, 2, 3}, pcx(0, 0, 99, 99, 100, 100)));
    put("picture_fuzz/pcx_zero_dpi", picture_input(0x11, "", {}, pcx(0, 0, 99, 99, 0, 0)));
    put("picture_fuzz/named_up_and_across", picture_input(0x31, " ..\\Pics\\Fig.x", {}, pcx(0, 0, 9, 9, 9, 9)));
    put("picture_fuzz/named_absolute", picture_input(0x25, "/nonexistent/dir/pic.bmf", {}, {}));
    put("picture_fuzz/named_with_directives", picture_input(0x21, "%s%n%x.bmf", {}, {}));
    put("picture_fuzz/no_mode", picture_input(0x18, "", marked, pcx(0, 0, 9, 9, 9, 9)));
    std::vector<uint8_t> units = picture_input(0x51, "", {}, pcx(0, 0, 0, 0, 1, 1));
    units[1] = units[2] = units[3] = units[4] = 0;  // num 0
    put("picture_fuzz/zero_num", units);
}

// ---- catalogues ----

void make_catalogue_seeds()
{
    // control: bits 0-5 kind, bits 6-7 the directory's form
    auto seed = [](const std::string& name, uint8_t control, const std::string& text) {
        put_text("catalogue_fuzz/" + name, std::string(1, char(control)) + text);
    };
    seed("opens_kind_2", 2, "bad.pz 1.0\nb.pz 0.9\na.pz 1.23456\n");
    seed("crlf_lines", 0x41, "a.pz 1.0\r\nB.PZ 1.5\r\n");
    seed("long_name_is_cut", 0, "abcdefghijklmnopq.pz 1.0\n");
    seed("name_without_number", 1, "a.pz\nb.pz 1.99999\n");
    seed("factors_at_the_limits", 3, "a.pz 0.5\na.pz 2\na.pz 0.50001\na.pz 1e400\n");
    seed("word_of_300_characters", 0, std::string(300, 'w') + " 1.0\n");
    seed("not_a_glyph_font", 0x82, "a.pz 1\na.pz 1\nbad.pz 1\n");
    seed("path_over_the_limit", 0xC0, "a.pz 1.0\n");
    seed("empty_entry", 20, "a.pz 1.0\n");
}

// ---- PK encoder ----

std::vector<uint8_t> bitmap_input(int width, int height, int hoff, int voff, uint8_t advance,
                                  const std::vector<uint8_t>& bits)
{
    std::vector<uint8_t> out;
    for (int v : {width - 1, height - 1, hoff, voff})
        out.push_back(uint8_t(v >> 8)), out.push_back(uint8_t(v));
    out.push_back(advance);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

void make_encoder_seeds()
{
    put("pk_encode_fuzz/white_10x10", bitmap_input(10, 10, 0, 8, 80, {0}));
    put("pk_encode_fuzz/repeated_rows_8x3", bitmap_input(8, 3, -1, 7, 80, {0xF0}));
    put("pk_encode_fuzz/raw_wins_8x2", bitmap_input(8, 2, 0, 2, 80, {0x3C}));
    put("pk_encode_fuzz/one_pixel_wide", bitmap_input(1, 40, 0, 40, 8, {0xFF}));
    put("pk_encode_fuzz/glyph_42x42", bitmap_input(42, 42, 0, 34, 80, {0x00, 0x3F, 0xF0, 0x0F, 0xFF, 0x00}));
    put("pk_encode_fuzz/extended_form_offsets", bitmap_input(300, 20, -200, 300, 255, {0xAA, 0x55, 0x0F}));
    put("pk_encode_fuzz/too_many_rows", bitmap_input(8, 4097, 0, 0, 80, {0x00}));
    put("pk_encode_fuzz/too_many_runs", bitmap_input(200, 100, 0, 0, 80, {0x55, 0xAA}));
    put("pk_encode_fuzz/checkerboard_raw", bitmap_input(13, 13, 0, 0, 80, {0xAA, 0x55}));
}

// ---- command lines ----

void make_option_seeds()
{
    // control: bit 0 CCPKPATH set, bit 1 CCHZPATH set; then NUL-separated words:
    // CCPKPATH, CCHZPATH, the arguments
    auto seed = [](const std::string& name, uint8_t control, const std::vector<std::string>& words) {
        std::string text(1, char(control));
        for (size_t i = 0; i < words.size(); i++)
            text += (i > 0 ? std::string(1, '\0') : "") + words[i];
        put_text("options_fuzz/" + name, text);
    };
    seed("plain", 3, {"pk/dpi$d", "hz", "-q", "a", "b"});
    seed("directives", 3, {"%s%n%x$d%s", "%n", "-p%s%n%x", "in", "out"});
    seed("long_template", 1, {std::string(250, 'p') + "$d", "", "in.dvi", "..\\out"});
    seed("defaults", 0, {"", "", "-r300x600", "-m1500", "-b1", "-Y", "in", "out.x"});
    seed("no_slot", 3, {"D:\\PK", "x", "a", "b"});
    seed("usage", 0, {"", "", "a"});
    seed("bad_resolution", 0, {"", "", "-r0", "a", "b"});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: make_fuzz_inputs <tests/fuzz directory> [<real glyph font directory>]\n");
        return 2;
    }
    root = argv[1];
    make_fontset();
    make_dvi_seeds();
    make_picture_seeds();
    make_catalogue_seeds();
    make_encoder_seeds();
    make_option_seeds();
    if (argc == 3)
        make_real_seeds(argv[2]);
    return 0;
}
