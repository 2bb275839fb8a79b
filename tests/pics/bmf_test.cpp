// Picture specials: the names, the headers, the arithmetic of the replacement
// and its warnings; and a whole conversion with a real picture file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/molveran.h"
#include "app/tool_harness.h"
#include "dvi/dvi_pass.h"
#include "dvi/output_capture.h"
#include "dvi/fonts.h"
#include "support/dvi_builder.h"

namespace {

// The first 16 bytes of a PCX header (16-bit fields little-endian), padded to 128.
dvi_bytes pcx_header(int xmin, int ymin, int xmax, int ymax, int hdpi, int vdpi, int maker = 0x0A)
{
    // The six fields fill bytes 4 to 15, low byte first, so 40000 (0x9C40) is stored as 40 9C. The
    // rest stays zero.
    dvi_bytes h(128, 0);
    h[0] = static_cast<uint8_t>(maker);
    h[1] = 5, h[2] = 1, h[3] = 8;
    const int fields[] = {xmin, ymin, xmax, ymax, hdpi, vdpi};
    for (int i = 0; i < 6; i++) {
        h[4 + 2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
        h[5 + 2 * i] = static_cast<uint8_t>((fields[i] >> 8) & 0xFF);
    }
    return h;
}

// A BMF header (big-endian), with or without the FF FF FF FF marker.
dvi_bytes bmf_header(bool marker, int32_t xres, int32_t yres, int w, int h, int xoff, int yoff)
{
    // The header is 16 bytes long, or 20 with the marker, because -1 written in four bytes is FF
    // FF FF FF. Negative sizes and offsets go out in two's complement.
    dvi_builder b;
    if (marker)
        b.be(-1, 4);
    b.be(xres, 4);
    b.be(yres, 4);
    for (int v : {w, h, xoff, yoff})
        b.be(v, 2);
    return b.bytes;
}

// Each warning pattern ends with this one. The line number is left open so that moving code in the
// program breaks no test, and the newline lets patterns be joined when several warnings are
// expected.
const std::string warning_end = " \\(molveran: line [0-9]+\\)\n";

// Calls rewrite_bmf_special directly, with the global options and pass state set up for it and the
// current directory moved into a temporary one, since the picture names are relative.
class PictureSpecial : public testing::Test {
protected:
    void SetUp() override
    {
        saved = options;
        options.bmf_mode = 1;
        options.quiet = 0;
        reset_dvi_pass();
        // The expected moves hold for these units only: an inch is 72.27 * 65536 = 4736286.72 of
        // them, hence the -4736287 for a picture one inch high.
        set_dvi_units(static_cast<int32_t>(TEX_NUM), static_cast<int32_t>(TEX_DEN));
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        mkdir((dir / "work").c_str(), 0777);
        mkdir((dir / "work/Pics").c_str(), 0777);
        // Working one level below the temporary directory keeps names that begin with "../" inside
        // it.
        ASSERT_EQ(chdir((dir / "work").c_str()), 0);
    }
    void TearDown() override
    {
        options = saved;
        reset_dvi_pass();
        // Members are destroyed after TearDown, so the process has left the temporary directory
        // before dir goes away.
        EXPECT_EQ(chdir(cwd), 0);
    }
    // The special's replacement as a trace; its warnings in *err.
    std::vector<std::string> rewrite(const std::string& text, std::string* err = nullptr)
    {
        output_capture out;
        testing::internal::CaptureStderr();
        rewrite_bmf_special(text.c_str());
        std::string e = testing::internal::GetCapturedStderr();
        // A caller that passes no err thereby asserts that nothing was written to stderr.
        if (err != nullptr)
            *err = e;
        else
            EXPECT_EQ(e, "") << text;
        return dvi_trace(out.take());
    }
    // The push and pop around the moves leave the position of the following text unchanged. A
    // negative down4 moves up.
    static std::vector<std::string> placed(const std::string& right, const std::string& down,
                                           const std::string& special)
    {
        return {"push", "right4 " + right, "down4 " + down, "xxx1 '" + special + "'", "pop"};
    }
    // The pattern must match the whole of stderr, so an additional or repeated warning fails the
    // test too.
    static bool warnings_are(const std::string& err, const std::string& pattern)
    {
        return testing::internal::RE::FullMatch(err, testing::internal::RE(pattern));
    }
    run_options saved;
    char cwd[4096];
    temp_dir dir;
};

TEST_F(PictureSpecial, PcxPictureInBothForms)
{
    // The file on disk is Pics/FIG.PCX while the specials say Pics\Fig.BMF and pics/fig.bmf: the
    // lookup has to ignore case, and the name written is lower case with forward slashes. 600 dots
    // at 300 dpi give the 2.0000in.
    write_bytes("Pics/FIG.PCX", pcx_header(0, 0, 599, 299, 300, 300));
    EXPECT_EQ(rewrite(" Pics\\Fig.BMF"), placed("0", "-4736287", "em:graph pics/fig.pcx 2.0000in 1.0000in"));
    // The replacement adds one push of its own, which the stack depth in the postamble has to
    // allow for.
    EXPECT_EQ(dvi_pass.extra_depth, 1);
    options.bmf_mode = 2;
    EXPECT_EQ(rewrite("pics/fig.bmf"), placed("0", "-4736287", "isoscale pics/fig.pcx, 2.0000in 1.0000in"));
    // A mode above 2 gives the same form as 2.
    options.bmf_mode = 7;
    EXPECT_EQ(rewrite("pics/fig.bmf"), placed("0", "-4736287", "isoscale pics/fig.pcx, 2.0000in 1.0000in"));
}

TEST_F(PictureSpecial, BmfHeaderWithOrWithoutMarker)
{
    for (bool marker : {true, false}) {
        // The resolution is in 65536ths of a dot per inch: 144 dots at 72 are 2 inches. The x
        // offset is negated, so -10 moves right by 10/72 inch; the y offset adds to the height, so
        // the move up is (72 + 5)/72 inch, about 5065196 units.
        write_bytes("fig.bmf", bmf_header(marker, 72 * 65536, 72 * 65536, 144, 72, -10, 5));
        EXPECT_EQ(rewrite("fig.bmf"), placed("657817", "-5065196", "em:graph fig.pcx 2.0000in 1.0000in"))
            << "marker " << marker;
    }
}

TEST_F(PictureSpecial, OffsetAndHeightAddInSixteenBits)
{
    // 32767 + 1 is -32768: the picture moves down, not up.
    write_bytes("fig.bmf", bmf_header(false, 144 * 65536, 144 * 65536, 1, 1, 0, 32767));
    // The wrapped sum of -32768 dots at 144 per inch becomes a move down of about 227.56 inches.
    // The picture itself is one dot, 1/144 inch, in each direction.
    EXPECT_EQ(rewrite("fig.bmf"), placed("0", "1077768355", "em:graph fig.pcx 0.0069in 0.0069in"));
}

TEST_F(PictureSpecial, PcxNameFromTheBmfName)
{
    // The extension is replaced from the dot on, even when a slash follows it, so "dir.x/fig"
    // becomes "dir.pcx". The dots of a leading "../" do not count as an extension.
    const struct {
        const char* text;
        const char* pcx_file;  // created, relative to the current directory
        const char* shown;     // the name in the special
    } cases[] = {{"../fig", "../fig.pcx", "../fig.pcx"},
                 {"fig", "fig.pcx", "fig.pcx"},
                 {"Fig.", "fig.pcx", "fig.pcx"},
                 {"..\\Pics2\\fig.x", "../pics2/fig.pcx", "../pics2/fig.pcx"},
                 {"dir.x/fig", "dir.pcx", "dir.pcx"}};
    mkdir((dir / "pics2").c_str(), 0777);
    for (const auto& c : cases) {
        write_bytes(c.pcx_file, pcx_header(0, 0, 299, 149, 300, 300));
        EXPECT_EQ(rewrite(c.text), placed("0", "-2368143", "em:graph " + std::string(c.shown) + " 1.0000in 0.5000in"))
            << c.text;
        // Removed so that no later case can pass on the file of an earlier one.
        unlink(c.pcx_file);
    }
}

TEST_F(PictureSpecial, LongNamesAreCutAt255Characters)
{
    std::string err;
    // The leading space does not count towards the 255 characters, and the ".pcx" of the second
    // name comes on top of them.
    EXPECT_EQ(rewrite(" " + std::string(300, 'X'), &err), std::vector<std::string>{});
    const std::string name(255, 'x');
    EXPECT_TRUE(warnings_are(err, "Warning: can't open/read \"" + name + "\" or \"" + name + "\\.pcx\"\\." + warning_end))
        << err;
}

// One row of the table below: the files to create and what the rewrite must then report and write.
struct bad_picture {
    const char* what;
    dvi_bytes bmf;       // written as fig.bmf unless empty
    dvi_bytes pcx;       // written as fig.pcx unless empty
    std::string warnings;  // pattern of what stderr shows
    bool placed;           // the special is still replaced (from the PCX file)
};

// These strings are built from warning_end and must stay below it, because objects at namespace
// scope in one file are initialised in the order of their definition.
const std::string bmf_warning = "Warning: invalid BMF file \"fig\\.bmf\", try \"fig\\.pcx\"\\." + warning_end;
const std::string pcx_warning = "Warning: invalid PCX file \"fig\\.pcx\"\\." + warning_end;
const std::string open_warning = "Warning: can't open/read \"fig\\.bmf\" or \"fig\\.pcx\"\\." + warning_end;
const dvi_bytes good_pcx = pcx_header(0, 0, 599, 299, 300, 300);

class BadPicture : public PictureSpecial, public testing::WithParamInterface<bad_picture> {};

TEST_P(BadPicture, WarnsAndFallsBack)
{
    const bad_picture& c = GetParam();
    if (!c.bmf.empty())
        write_bytes("fig.bmf", c.bmf);
    if (!c.pcx.empty())
        write_bytes("fig.pcx", c.pcx);
    std::string err;
    std::vector<std::string> written = rewrite("fig.bmf", &err);
    EXPECT_TRUE(warnings_are(err, c.warnings)) << err;
    if (c.placed)
        EXPECT_EQ(written, placed("0", "-4736287", "em:graph fig.pcx 2.0000in 1.0000in"));
    else
        EXPECT_EQ(written, std::vector<std::string>{});
    EXPECT_EQ(dvi_pass.extra_depth, c.placed ? 1 : 0);

    // The second run uses the same files. Quiet mode may silence the warnings but must not change
    // whether the picture is placed.
    options.quiet = 1;
    written = rewrite("fig.bmf", &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(written.empty(), !c.placed);
}

// A bad BMF file falls back to the PCX file, while a bad PCX file ends the attempt. Sizes are xmax
// - xmin + 1: 10 to 9 gives width 0, and 0 to 32767 gives 32768, one more than a signed 16-bit
// number holds. The 15-byte PCX header lacks the high byte of its last field, the vertical dpi.
INSTANTIATE_TEST_SUITE_P(
    Headers, BadPicture,
    testing::Values(
        bad_picture{"nothing", {}, {}, open_warning, false},
        bad_picture{"short bmf, no pcx", {0xFF, 0xFF, 0xFF}, {}, bmf_warning + open_warning, false},
        bad_picture{"marker only", {0xFF, 0xFF, 0xFF, 0xFF, 0, 1}, good_pcx, bmf_warning, true},
        bad_picture{"bmf xres 0", bmf_header(true, 0, 65536, 1, 1, 0, 0), good_pcx, bmf_warning, true},
        bad_picture{"bmf height 0", bmf_header(false, 65536, 65536, 1, 0, 0, 0), good_pcx, bmf_warning, true},
        bad_picture{"bmf width -1", bmf_header(false, 65536, 65536, -1, 1, 0, 0), {}, bmf_warning + open_warning,
                    false},
        bad_picture{"pcx dpi 0", {}, pcx_header(0, 0, 599, 299, 0, 300), pcx_warning, false},
        bad_picture{"pcx dpi 40000", {}, pcx_header(0, 0, 599, 299, 300, 40000), pcx_warning, false},
        bad_picture{"pcx not 0A", {}, pcx_header(0, 0, 599, 299, 300, 300, 0x0B), pcx_warning, false},
        bad_picture{"pcx short", {}, dvi_bytes(good_pcx.begin(), good_pcx.begin() + 15), pcx_warning, false},
        bad_picture{"pcx width 0", {}, pcx_header(10, 0, 9, 299, 300, 300), pcx_warning, false},
        bad_picture{"pcx width 32768", {}, pcx_header(0, 0, 32767, 299, 300, 300), pcx_warning, false},
        bad_picture{"both bad", bmf_header(false, 65536, -65536, 1, 1, 0, 0), pcx_header(0, 0, 0, 0, 0, 0),
                    bmf_warning + pcx_warning, false}));

TEST_F(PictureSpecial, WithoutModeEverySpecialGoes)
{
    // With mode 0 nothing is written and, as rewrite is called without err, a missing picture must
    // not cause a warning either.
    options.bmf_mode = 0;
    write_bytes("fig.pcx", good_pcx);
    EXPECT_EQ(rewrite("fig.bmf"), std::vector<std::string>{});
    EXPECT_EQ(rewrite("missing.bmf"), std::vector<std::string>{});
    EXPECT_EQ(dvi_pass.extra_depth, 0);
}

// ---- a whole conversion ----

class PictureConversion : public testing::Test {
protected:
    // Two pictures inside a push, with the input's maximum stack depth 1.
    static dvi_builder document()
    {
        // The three specials differ in case, slash and leading space but name the same picture.
        // The first two stand inside the push and the third outside it, so only the first two can
        // raise the maximum depth to 2.
        dvi_builder b;
        b.pre("pictures");
        b.bop();
        b.fnt_def(0, "tstfnt", 0, 10 * 65536, 10 * 65536);
        b.fnt(0);
        b.push();
        b.xxx("BMF=Pics\\Fig.bmf");
        b.set('a');
        b.xxx(" bmf=pics/fig.bmf");
        b.pop();
        b.eop();
        b.bop(2);
        b.xxx("BMF=pics/fig.bmf");
        b.eop();
        b.post(1);
        b.fnt_def(0, "tstfnt", 0, 10 * 65536, 10 * 65536);
        b.post_post();
        return b;
    }
    std::vector<std::string> post_line(const conversion& c)
    {
        // Returns the last two words of the "post" line, the maximum stack depth and the page
        // count, as in "2 2". Without such a line the result is empty and the comparison fails.
        for (const std::string& line : c.trace)
            if (line.compare(0, 5, "post ") == 0)
                return {line.substr(line.rfind(' ', line.rfind(' ') - 1) + 1)};
        return {};
    }
    temp_dir dir;
};

TEST_F(PictureConversion, RewrittenPicturesRaiseTheStackDepthByOne)
{
    mkdir((dir / "pics").c_str(), 0777);
    write_bytes(dir / "pics/fig.pcx", pcx_header(0, 0, 599, 299, 300, 300));
    const std::vector<std::string> picture = {"push", "right4 0", "down4 -4736287",
                                              "xxx1 'em:graph pics/fig.pcx 2.0000in 1.0000in'", "pop"};
    // Plain -b selects the em:graph form; the tests below use -b1, which gives isoscale.
    conversion c = convert_dvi(dir.path, document().bytes, {"-q", "-f", "-y", "-b"});
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(judge_dvi(dir.path, dir / "out.dvi"), "");
    std::vector<std::string> expected = {"fnt_def1 0 tstfnt 0 655360 655360", "fnt_num 0", "push"};
    expected.insert(expected.end(), picture.begin(), picture.end());
    expected.push_back("set_char 97");
    expected.insert(expected.end(), picture.begin(), picture.end());
    expected.push_back("pop");
    expected.insert(expected.end(), picture.begin(), picture.end());
    std::vector<std::string> body = dvi_trace_body(c.out);
    // Checked first because the range built below must not reach past the end of body.
    ASSERT_GE(body.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(post_line(c), std::vector<std::string>{"2 2"});  // depth 1 + 1, two pages

    c = convert_dvi(dir.path, document().bytes, {"-q", "-f", "-y"});
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(judge_dvi(dir.path, dir / "out.dvi"), "");
    // Without -b the specials are dropped, so the character directly follows the font definition,
    // the font selection and the push.
    EXPECT_EQ(dvi_trace_body(c.out)[3], "set_char 97");
    EXPECT_EQ(post_line(c), std::vector<std::string>{"1 2"});  // no picture written: depth as it was
}

TEST_F(PictureConversion, BmfHeaderFileGivesSizeAndOffsets)
{
    mkdir((dir / "Pics").c_str(), 0777);
    write_bytes(dir / "Pics/Fig.BMF", bmf_header(true, 72 * 65536, 72 * 65536, 144, 72, -10, 5));
    conversion c = convert_dvi(dir.path, document().bytes, {"-q", "-f", "-y", "-b1"});
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(judge_dvi(dir.path, dir / "out.dvi"), "");
    std::vector<std::string> body = dvi_trace_body(c.out);
    ASSERT_GE(body.size(), 8u);
    // The first three entries are the font definition, the font selection and the document's push;
    // the next five are the first picture.
    EXPECT_EQ(std::vector<std::string>(body.begin() + 3, body.begin() + 8),
              (std::vector<std::string>{"push", "right4 657817", "down4 -5065196",
                                        "xxx1 'isoscale pics/fig.pcx, 2.0000in 1.0000in'", "pop"}));
    EXPECT_EQ(post_line(c), std::vector<std::string>{"2 2"});
}

TEST_F(PictureConversion, MissingPictureLeavesTheDepth)
{
    // There is no -q here, since the warnings are counted below.
    conversion c = convert_dvi(dir.path, document().bytes, {"-f", "-y", "-b1"});
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(judge_dvi(dir.path, dir / "out.dvi"), "");
    EXPECT_EQ(post_line(c), std::vector<std::string>{"1 2"});
    size_t warnings = 0;
    // The first search checks the full text with both names; the later ones look for the shorter
    // beginning, starting one character past the previous hit so that each warning counts once.
    for (size_t at = c.run.err.find("Warning: can't open/read \"pics/fig.bmf\" or \"pics/fig.pcx\".");
         at != std::string::npos; at = c.run.err.find("Warning: can't open", at + 1))
        warnings++;
    EXPECT_EQ(warnings, 3u);  // once per special, in the second pass only
}

}  // namespace
