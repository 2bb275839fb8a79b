// PK file writer: preamble and packet bytes, the choice of packet form, the
// postamble padding, the directory walk and its messages, the fatal paths, and
// TeX Live's pktype as an independent judge of the files written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/molveran.h"
#include "dvi/dvi_io.h"
#include "dvi/fonts.h"
#include "pk/pk_bitmaps.h"
#include "dvi/pk_checksum.h"
#include "pk/pk_encode.h"
#include "pk/pk_write.h"
#include "support/pk_reader.h"
#include "support/as_program.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> file_bytes(const std::string& path)
{
    // A file that cannot be opened yields an empty vector rather than an error, so callers check
    // the size before they take ranges out of the result.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A character of `bytes` raw raster bytes (dyn_f 14) of the given width; the
// height follows from them.
pk_char_info raw_char(int cc, int width, uint32_t bytes)
{
    pk_char_info c{};
    c.cc = cc;
    c.width = width;
    // The division is exact only when the raster fills whole rows: 1015 bytes at width 40 give
    // 8120 / 40 = 203 rows. Callers pick their pairs of width and bytes accordingly.
    c.height = static_cast<int>(bytes * 8 / static_cast<uint32_t>(width));
    c.raster_length = bytes;
    c.char_width = 10.0;
    c.size = 29.6;
    c.dyn_f = 14;
    c.first_black = 128;
    return c;
}

// Runs of the writer in a fresh temporary directory, at 300 dpi, mag 1000,
// quiet, with the template <dir>/pixel/dpi$d/tmp.
class PkWrite : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // mkdtemp writes the generated suffix over the six X's, so the name has to be a writable
        // array and not a string literal.
        char name[] = "/tmp/pk_write_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        options.quiet = 1;
        options.dpix = 300.0;
        options.dpiy = 300.0;
        options.mag = 1000;
        compute_pk_scaled_size();
        set_template(dir + "/pixel/dpi$d/tmp");
        pk_reset_writer();
        attach_output(nullptr);
    }

    void TearDown() override
    {
        // A test may leave a file open, so the writer is closed before its directory is removed.
        // With nothing open the call does nothing.
        pk_end();
        fs::remove_all(dir);
    }

    void set_template(const std::string& t)
    {
        // The bound is strict because the terminating null needs a byte too; a template that
        // passes cannot be cut short by snprintf.
        ASSERT_LT(t.size(), sizeof options.pk_path);
        std::snprintf(options.pk_path, sizeof options.pk_path, "%s", t.c_str());
    }

    // The names are built for $d giving 888, which is 300 dpi times 29.6 / 10, the character size
    // over the 10 pt design size. Tests that set another template derive their own names.
    std::string pk_name(int font_no) const
    {
        char n[8];
        std::snprintf(n, sizeof n, "%03d", font_no);
        return dir + "/pixel/dpi888/tmp" + n + ".pk";
    }

    // Writes one file holding the characters (raster bytes 0xAA..) and reads it back.
    pk_file write_file(const std::vector<pk_char_info>& chars)
    {
        // One oversized buffer serves each character; only the first raster_length bytes of it
        // belong to a packet.
        std::vector<uint8_t> raster(PK_OUT_SIZE, 0xAA);
        pk_begin(0);
        for (const pk_char_info& c : chars)
            pk_write_char(c, raster.data());
        pk_end();
        pk_file f;
        // The error is checked with EXPECT because ASSERT macros return without a value and so
        // cannot stand in a function that returns one. On failure the caller still receives f.
        std::string err = pk_read_file(pk_name(0), &f);
        EXPECT_EQ(err, "");
        return f;
    }
};

TEST_F(PkWrite, PreambleAt300Dpi)
{
    pk_begin(0);
    pk_end();
    std::vector<uint8_t> bytes = file_bytes(pk_name(0));
    // The 19 preamble bytes and pk_post make 20, already a multiple of four, yet four no-ops
    // follow: at least one no-op comes after pk_post.
    std::vector<uint8_t> pre = {0xF7, 0x59, 0x00,                   // pk_pre, id, no comment
                                0x00, 0xA0, 0x00, 0x00,             // ds 10 pt
                                0x00, 0x00, 0x00, 0x00,             // cs, compared below
                                0x00, 0x0C, 0x49, 0x8A,             // hppp 805258
                                0x00, 0x0C, 0x49, 0x8A,             // vppp
                                0xF5, 0xF6, 0xF6, 0xF6, 0xF6};      // post, four no-ops
    ASSERT_EQ(bytes.size(), pre.size());
    // The checksum comes from the same function that other code can call, so the test pins its
    // place and byte order, not its value. Being nonzero, it cannot match the placeholder zeros.
    const uint32_t cs = generated_font_checksum(0);
    EXPECT_NE(cs, 0u);
    // Most significant byte first, into bytes 7 to 10, after three opening bytes and four of
    // design size.
    for (int i = 0; i < 4; i++)
        pre[7 + static_cast<size_t>(i)] = static_cast<uint8_t>(cs >> (24 - 8 * i));
    EXPECT_EQ(bytes, pre);
    EXPECT_EQ(dvi_io.out, nullptr);
}

TEST_F(PkWrite, VerticalResolutionGoesIntoVppp)
{
    // Only the vertical resolution changes. The file is still found under dpi888, so the directory
    // name follows the horizontal one.
    options.dpiy = 600.0;
    pk_file f = write_file({});
    EXPECT_EQ(f.hppp, 805258u);
    EXPECT_EQ(f.vppp, 1610515u); // trunc(1776 * 906.82... + 0.5)
}

TEST_F(PkWrite, TenPointCharacterInShortForm)
{
    pk_char_info c = raw_char(5, 8, 1);
    c.hoff = -3;
    c.voff = 34;
    pk_begin(0);
    uint8_t raster[1] = {0x5A};
    pk_write_char(c, raster);
    pk_end();
    std::vector<uint8_t> bytes = file_bytes(pk_name(0));
    // The total is 19 preamble bytes, 12 of packet, pk_post and four no-ops. The check must stop
    // the test on failure, since the iterators below would otherwise run past the end.
    ASSERT_EQ(bytes.size(), 36u);
    std::vector<uint8_t> packet(bytes.begin() + 19, bytes.begin() + 31);
    // The length 9 counts what follows the character code: 3 bytes of TFM width, 1 of dx, 2 of
    // size, 2 of offsets and 1 of raster. The TFM width is 10 / 29.6 * 2^20, cut to 354248.
    std::vector<uint8_t> expected = {0xE8, 0x09, 0x05,   // flag: raw, black first; L 9; cc
                                     0x05, 0x67, 0xC8,   // tfm 354248
                                     0x29,               // dx 41
                                     0x08, 0x01,         // width, height
                                     0xFD, 0x22,         // hoff -3, voff 34
                                     0x5A};
    EXPECT_EQ(packet, expected);
}

TEST_F(PkWrite, HoffMinus128TakesExtendedShortForm)
{
    pk_char_info c = raw_char(7, 8, 1);
    c.hoff = -128;
    c.voff = 300;
    pk_begin(0);
    uint8_t raster[1] = {0x5A};
    pk_write_char(c, raster);
    pk_end();
    std::vector<uint8_t> bytes = file_bytes(pk_name(0));
    ASSERT_GE(bytes.size(), 37u);
    std::vector<uint8_t> packet(bytes.begin() + 19, bytes.begin() + 37);
    // The length now takes two bytes, and dx, width, height and both offsets grow to two bytes
    // each, while the TFM width stays at three. That makes 13 + 1 = 14 bytes after the character
    // code, 18 in the whole packet.
    std::vector<uint8_t> expected = {0xEC, 0x00, 0x0E, 0x07, // flag + 4; L 14; cc
                                     0x05, 0x67, 0xC8,       // tfm
                                     0x00, 0x29,             // dx
                                     0x00, 0x08, 0x00, 0x01, // width, height
                                     0xFF, 0x80, 0x01, 0x2C, // hoff -128, voff 300
                                     0x5A};
    EXPECT_EQ(packet, expected);
}

struct form_case {
    const char* name;
    int width;
    uint32_t raster_bytes;
    double char_width; // points at 300 dpi: 61.55 gives dx 255, 61.8 gives 256
    int hoff;
    int voff;
    int form;          // 0 short, 1 extended short
};

// GoogleTest finds this overload by argument lookup and uses it in failure reports; without it the
// struct would be shown as raw bytes.
void PrintTo(const form_case& c, std::ostream* os)
{
    *os << c.name;
}

class PkWriteForm : public PkWrite, public ::testing::WithParamInterface<form_case> {};

TEST_P(PkWriteForm, ChoosesTheSmallestFormThatHoldsTheFields)
{
    const form_case& fc = GetParam();
    pk_char_info c = raw_char(1, fc.width, fc.raster_bytes);
    c.char_width = fc.char_width;
    c.hoff = fc.hoff;
    c.voff = fc.voff;
    pk_file f = write_file({c});
    ASSERT_EQ(f.chars.size(), 1u);
    const pk_char& got = f.chars[0];
    EXPECT_EQ(got.form, fc.form);
    // The fixed fields counted by the length are 3 + 1 + 2 + 2 = 8 bytes in the short form and 3 +
    // 2 + 4 + 4 = 13 in the extended one.
    EXPECT_EQ(got.packet_length, fc.raster_bytes + (fc.form == 0 ? 8 : 13));
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.hoff, c.hoff);
    EXPECT_EQ(got.voff, c.voff);
    // The same expression as a cut value: 61.55 pt is 255.50 pixels and becomes 255, which still
    // fits the short form's single byte, while rounding would have given 256.
    EXPECT_EQ(got.dx, static_cast<int32_t>(c.char_width / 72.27 * 300));
    EXPECT_EQ(got.raster.size(), fc.raster_bytes);
}

// The cases sit on either side of a limit, with the other fields kept small so that one field
// alone decides the form. 1015 raster bytes plus 8 give length 1023, the last short one; 1016
// would give 1024. For the offsets the short form ends at -127, although a signed byte could hold
// -128.
INSTANTIATE_TEST_SUITE_P(
    Pk, PkWriteForm,
    ::testing::Values(
        form_case{"raster_1015_bytes", 40, 1015, 10.0, 0, 0, 0}, // 40 x 203, L 1023
        form_case{"raster_1016_bytes", 64, 1016, 10.0, 0, 0, 1}, // 64 x 127
        form_case{"width_255", 255, 255, 10.0, 0, 0, 0},          // 255 x 8
        form_case{"width_256", 256, 256, 10.0, 0, 0, 1},
        form_case{"height_255", 8, 255, 10.0, 0, 0, 0},
        form_case{"height_256", 8, 256, 10.0, 0, 0, 1},
        form_case{"dx_255", 8, 1, 61.55, 0, 0, 0},
        form_case{"dx_256", 8, 1, 61.8, 0, 0, 1},
        form_case{"offsets_127", 8, 1, 10.0, 127, -127, 0},
        form_case{"hoff_128", 8, 1, 10.0, 128, 0, 1},
        form_case{"voff_minus_128", 8, 1, 10.0, 0, -128, 1}),
    [](const ::testing::TestParamInfo<form_case>& param_info) { return std::string(param_info.param.name); });

TEST_F(PkWrite, TfmAndDxAreCutNotRounded)
{
    pk_char_info c = raw_char(0, 8, 1);
    // Both fractions lie above one half, so rounding either value would show up as 42 or 354249.
    c.char_width = 10.0; // dx 41.51, tfm 354248.65
    pk_file f = write_file({c});
    ASSERT_EQ(f.chars.size(), 1u);
    EXPECT_EQ(f.chars[0].dx, 41);
    EXPECT_EQ(f.chars[0].tfm, 354248u);
}

// Packets of 11 + n bytes after the 19-byte preamble: pk_post lands at 30 + n.
TEST_F(PkWrite, PostamblePadsToMultipleOfFour)
{
    // With n = 4, pk_post is byte 35 and one no-op completes 36. With n = 5 it is byte 36 itself,
    // and a full group of four is added instead of none.
    const int no_ops[] = {4, 3, 2, 1, 4};
    for (uint32_t n = 1; n <= 5; n++) {
        SCOPED_TRACE(n);
        pk_reset_writer();
        pk_file f = write_file({raw_char(0, 8, n)});
        EXPECT_EQ(f.length % 4, 0u);
        EXPECT_EQ(f.no_ops_after_post, no_ops[n - 1]);
    }
}

TEST_F(PkWrite, BeginEndsTheOpenFileAndCountsOn)
{
    std::vector<uint8_t> raster(4, 0x0F);
    pk_begin(0);
    pk_write_char(raw_char(3, 8, 4), raster.data());
    // No pk_end comes before this call, so pk_begin has to finish file 0 itself. The distinct
    // codes 3 and 0 show that each character landed in its own file, and the no-op count shows
    // that both got a postamble.
    pk_begin(1);
    pk_write_char(raw_char(0, 8, 4), raster.data());
    pk_end();
    EXPECT_EQ(dvi_io.out, nullptr);
    pk_end(); // nothing open: nothing happens
    for (int n : {0, 1}) {
        pk_file f;
        ASSERT_EQ(pk_read_file(pk_name(n), &f), "");
        ASSERT_EQ(f.chars.size(), 1u);
        EXPECT_EQ(f.chars[0].cc, n == 0 ? 3 : 0);
        EXPECT_GE(f.no_ops_after_post, 1);
    }
}

// Runs pk_begin(0), pk_begin(1) and pk_end, and returns what went to stderr.
std::string messages_of_two_files()
{
    ::testing::internal::CaptureStderr();
    pk_begin(0);
    pk_begin(1);
    pk_end();
    // The capture is read after pk_end, so anything printed while closing the second file is part
    // of the result.
    return ::testing::internal::GetCapturedStderr();
}

TEST_F(PkWrite, MakesDirectoriesOnceAndReportsThem)
{
    options.quiet = 0;
    std::string parent = fs::path(dir).parent_path().string();
    // The walk names each leading part of the path, even /tmp and the test directory, which
    // already exist. The second file has the same directories and adds no mkdir lines, only its
    // own Creating message.
    std::string expected = "mkdir " + parent + "\n" + "mkdir " + dir + "\n" + "mkdir " + dir
                           + "/pixel\n" + "mkdir " + dir + "/pixel/dpi888\n" + "\rCreating \""
                           + pk_name(0) + "\": " + "\rCreating \"" + pk_name(1) + "\": ";
    EXPECT_EQ(messages_of_two_files(), expected);
    EXPECT_TRUE(fs::is_regular_file(pk_name(1)));
}

TEST_F(PkWrite, QuietPrintsNothing)
{
    EXPECT_EQ(messages_of_two_files(), "");
    EXPECT_TRUE(fs::is_regular_file(pk_name(0)));
}

TEST_F(PkWrite, BackslashesSeparateDirectories)
{
    options.quiet = 0;
    set_template(dir + "\\pixel\\dpi$d\\tmp");
    std::string out = messages_of_two_files();
    // Directory messages show forward slashes, while the Creating message keeps the template's
    // backslashes. The file itself must be at the slash path, as a backslash is an ordinary name
    // character on Linux.
    EXPECT_NE(out.find("mkdir " + dir + "/pixel/dpi888\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\rCreating \"" + dir + "\\pixel\\dpi888\\tmp000.pk\": "),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::is_regular_file(pk_name(0)));
}

TEST_F(PkWrite, RelativeTemplateMakesEveryComponent)
{
    options.quiet = 0;
    fs::path cwd = fs::current_path();
    // The working directory belongs to the whole process, so it is restored before the
    // expectations and before TearDown removes this directory.
    fs::current_path(dir);
    set_template("a//b/dpi$d/tmp");
    std::string out = messages_of_two_files();
    fs::current_path(cwd);
    // The text before the first carriage return holds just the mkdir lines. The doubled slash
    // yields a step "a/" of its own, yet the file system treats a//b as a/b.
    EXPECT_EQ(out.substr(0, out.find('\r')), "mkdir a\nmkdir a/\nmkdir a//b\nmkdir a//b/dpi888\n");
    EXPECT_TRUE(fs::is_regular_file(dir + "/a/b/dpi888/tmp001.pk"));
}

// A template that makes the name of font 0 exactly `length` characters long.
std::string template_of_length(const std::string& dir, size_t length)
{
    std::string tail = "/dpi$d/tmp";                 // gives "/dpi888/tmp000.pk"
    // The finished name is 7 characters longer than the template: $d becomes three digits and
    // "000.pk" is added. The length must be at least `fixed`, or the unsigned subtraction below
    // wraps around.
    size_t fixed = dir.size() + 1 + std::string("/dpi888/tmp000.pk").size();
    return dir + "/" + std::string(length - fixed, 'x') + tail;
}

TEST_F(PkWrite, NameOf255CharactersIsTaken)
{
    set_template(template_of_length(dir, 255));
    pk_begin(0);
    pk_end();
    std::string name = template_of_length(dir, 255);
    // The template is turned into the expected name by hand; the first "$d" is the only one, since
    // the padding is all x.
    name.replace(name.find("$d"), 2, "888");
    EXPECT_TRUE(fs::is_regular_file(name + "000.pk"));
}

using PkWriteDeathTest = PkWrite;

TEST_F(PkWriteDeathTest, NameOf256CharactersIsFatal)
{
    set_template(template_of_length(dir, 256));
    // The statement runs in a child process, so its exit and writer state do not touch the test.
    // Eq compares all of stderr, which works because SetUp made the writer quiet.
    EXPECT_EXIT(as_program([&] { pk_begin(0); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("PK file path too long!\n"));
}

TEST_F(PkWriteDeathTest, UncreatableFileIsFatal)
{
    // A regular file stands where a directory is needed. The failed directory creation prints
    // nothing of its own; the error surfaces when the PK file is created, with the system's reason
    // attached.
    std::ofstream(dir + "/plain").put('x');
    set_template(dir + "/plain/dpi$d/tmp");
    EXPECT_EXIT(as_program([&] { pk_begin(0); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("Cannot create the PK file! " + dir + "/plain/dpi888/tmp000.pk: Not a directory\n"));
}

// A PK file that a failure interrupts is removed, so that no driver takes it
// for a finished font; a finished one stays.
TEST_F(PkWriteDeathTest, FatalRemovesThePartFile)
{
    std::vector<uint8_t> raster(4, 0x0F);
    EXPECT_EXIT(
        as_program([&] {
            pk_begin(0);
            pk_write_char(raw_char(3, 8, 4), raster.data());
            pk_begin(1);
            pk_write_char(raw_char(3, 8, 4), raster.data());
            fatal("stop");
        }),
        ::testing::ExitedWithCode(1), ::testing::Eq("stop\n"));
    // The child's files outlive it, so the parent can inspect them. Font 0 was completed by
    // pk_begin(1) and totals 36 bytes; font 1 was still open when fatal ran.
    EXPECT_EQ(file_bytes(pk_name(0)).size(), 19u + 15u + 2u); // preamble, packet, post, one no_op
    EXPECT_EQ(access(pk_name(1).c_str(), F_OK), -1) << pk_name(1);
}

// Each case writes one character whose fields do not fit even the extended
// short form, in a file of its own.
void write_one(const pk_char_info& c)
{
    std::vector<uint8_t> raster(4, 0);
    pk_begin(0);
    pk_write_char(c, raster.data());
}

TEST_F(PkWriteDeathTest, FieldsBeyondTheExtendedFormAreFatal)
{
    pk_char_info wide = raw_char(0, 8, 1);
    // The scaled width is 16 * 2^20 = 2^24, one more than 24 bits can hold.
    wide.char_width = 473.6; // 16 times the font size: no 24-bit TFM width
    EXPECT_EXIT(as_program([&] { write_one(wide); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("Character too large for a PK packet!\n"));
    pk_char_info offset = raw_char(0, 8, 1);
    // A signed two-byte offset ends at 32767.
    offset.voff = 40000;
    EXPECT_EXIT(as_program([&] { write_one(offset); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("Character too large for a PK packet!\n"));
    // The code has one byte in either form, so 256 is refused, with a message different from that
    // for oversized fields.
    pk_char_info code = raw_char(256, 8, 1);
    EXPECT_EXIT(as_program([&] { write_one(code); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("Invalid PK character data!\n"));
}

// A full file of encoded glyphs, packed and raw, short and extended, as the
// generation run writes it, decoded by the test reader and by pktype.
class PkWriteJudged : public PkWrite {
protected:
    std::vector<test_bitmap> glyphs;

    void write_glyph_file()
    {
        // The fixed seed gives the same glyphs on each run, so a failing character number can be
        // reproduced.
        std::mt19937 rng(7);
        std::vector<uint8_t> raster(PK_OUT_SIZE);
        pk_begin(0);
        const int sizes[] = {1, 3, 8, 17, 34, 42, 50, 83, 100, 167, 255, 256, 300};
        for (int i = 0; i < 128; i++) {
            // The cycles of 13 sizes, 5 for noise and 7 for offsets share no factor, so sizes,
            // noise and large offsets meet in changing combinations.
            int size = sizes[i % 13];
            test_bitmap b = (i % 5 == 4) ? noise_bitmap(std::min(size, 24), size % 30 + 1, 0.5, rng)
                                         : glyph_bitmap(size, size + i % 3, rng);
            pk_char_info c{};
            c.cc = i;
            c.width = b.width;
            c.height = b.height;
            // pkbitimage fills the shared raster buffer and returns the byte count, and it also
            // sets dyn_f and first_black. The packet must therefore be written before the next
            // glyph reuses the buffer.
            c.raster_length = pkbitimage(b.bytes.data(), raster.data(),
                                         static_cast<int16_t>(b.width),
                                         static_cast<int16_t>(b.height), &c.dyn_f,
                                         &c.first_black);
            // This is the bitmap width in points at 300 dpi, so dx comes out at about the glyph's
            // own width.
            c.char_width = b.width * 72.27 / 300.0;
            c.size = dvi_fonts.pk_scaled_size;
            // An offset of -130 is beyond the short form, so small glyphs take the extended one
            // too, not just those 256 or more pixels wide or high.
            c.hoff = (i % 7 == 0) ? -130 : -(b.width / 10);
            c.voff = b.height - b.height / 5;
            pk_write_char(c, raster.data());
            glyphs.push_back(b);
        }
        pk_end();
    }
};

TEST_F(PkWriteJudged, ReaderGetsEveryGlyphBack)
{
    write_glyph_file();
    pk_file f;
    ASSERT_EQ(pk_read_file(pk_name(0), &f), "");
    ASSERT_EQ(f.chars.size(), glyphs.size());
    // The counts guard the test itself: they fail if the glyph set stops producing raw rasters or
    // extended packets.
    int raw = 0, extended = 0;
    for (size_t i = 0; i < glyphs.size(); i++) {
        EXPECT_EQ(f.chars[i].bitmap, without_spare_bits(glyphs[i])) << "character " << i;
        raw += f.chars[i].dyn_f == 14;
        extended += f.chars[i].form == 1;
    }
    EXPECT_GT(raw, 0);
    EXPECT_GT(extended, 0);
}

TEST_F(PkWriteJudged, PktypeAcceptsTheFile)
{
    if (std::string(PKTYPE_PROGRAM).empty())
        GTEST_SKIP() << "pktype not installed";
    write_glyph_file();
    std::string log = dir + "/pktype.log";
    // The time limit turns a hanging pktype into a nonzero status, and both output streams go to
    // the log for the searches below.
    std::string cmd = std::string("timeout 60 ") + PKTYPE_PROGRAM + " " + pk_name(0) + " > " + log
                      + " 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    EXPECT_EQ(status, 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    // The reported byte count must equal the file size, so pktype has read through to the end,
    // padding included.
    size_t length = fs::file_size(pk_name(0));
    EXPECT_NE(out.find(std::to_string(length) + " bytes read from packed file."), std::string::npos);
    // A zero exit status is not taken as enough; complaints in the printed text fail the test as
    // well.
    EXPECT_EQ(out.find("Bad"), std::string::npos);
    EXPECT_EQ(out.find('!'), std::string::npos);
}

} // namespace
