// The pzmake command: exit status, the one-line messages, the file it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "test_support.h"
#include "type1/pfb_read.h"

namespace {

// Runs the pzmake executable through the shell and checks what a caller can observe: exit status,
// text on both streams and the files left behind. run_pzmake serves all the tests; it catches each
// stream in a scratch file and hands back the contents with the status. A table of bad command
// lines feeds one parameterized test. The tests after it run commands that must succeed, look for
// phrases of the report, and where a file is written some of them read its bytes back.
struct run_result {
    int status;
    std::string out;
    std::string err;
};

std::string read_text(const std::string& path) {
    const std::vector<unsigned char> b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// The shell splits args at spaces, so "-i 7 font.ttc" arrives as three arguments. The two capture
// files have fixed names, so a second call in the same test writes over the first one's; the text
// is already copied into the result by then.
run_result run_pzmake(const std::string& args) {
    const std::string out = scratch_path("stdout"), err = scratch_path("stderr");
    const std::string command = std::string(PZMAKE_EXE) + " " + args + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, which has to be unpacked to get the exit code. The -1
    // stands for a command that did not exit normally; no test expects it, so such a run fails the
    // status check.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
}

struct failure_case {
    const char* name;
    std::string args;  // SOURCE stands for a scratch file holding `source`
    // Matters only when args contains SOURCE; cases that name their own font path leave it empty.
    std::string source;
    // A fragment looked for anywhere in the line on stderr, not the whole line.
    const char* message;
};

class cli_failures : public testing::TestWithParam<failure_case> {};

TEST_P(cli_failures, one_line_on_stderr_and_status_1) {
    const failure_case& c = GetParam();
    std::string args = c.args;
    const size_t at = args.find("SOURCE");
    if (at != std::string::npos) {
        const std::string path = scratch_path("source.ttf");
        // TRUNCATED is a marker, not file content: it selects the first 5000 bytes of a real font.
        // The file then begins as a font does and breaks off later, which plain text could not
        // imitate.
        if (c.source == "TRUNCATED") {
            const std::vector<unsigned char> whole = read_bytes(MING_FONT);
            // Keeps begin() + 5000 inside the vector, and makes sure that at least one byte is
            // really cut off.
            ASSERT_GT(whole.size(), 5000u);
            write_text(path, std::string(whole.begin(), whole.begin() + 5000));
        } else {
            write_text(path, c.source);
        }
        // The 6 is the length of SOURCE. Only the first occurrence is replaced, so a case can name
        // the scratch file once.
        args.replace(at, 6, path);
    }
    const std::string output = scratch_path("out.pz");
    // The output name goes last, so the args of each case have to end with the font path.
    const run_result r = run_pzmake(args + " " + output);
    EXPECT_EQ(r.status, 1);
    // With start position 0, rfind can match only at index 0, which makes this a test of how the
    // text begins.
    EXPECT_EQ(r.err.rfind("pzmake: ", 0), 0u) << r.err;
    // Exactly one newline: a usage text of several lines fails here, and so does a message without
    // a line end.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused command must not leave an empty or partial output file behind.
    EXPECT_FALSE(file_exists(output));
}

// The first field becomes the test's name, so it must be unique and made of letters, digits and
// underscores. Some rows sit right at a limit: U+20000-28000 counts both ends, 0x8001 or 32769
// code points, one more than the 32768 allowed. U+FFF0-10010 is short enough but runs from plane 0
// into plane 1.
INSTANTIATE_TEST_SUITE_P(
    cases, cli_failures,
    testing::Values(
        failure_case{"missing_font", "/nonexistent/font.ttf", "", "cannot open \"/nonexistent/font.ttf\""},
        failure_case{"not_a_font", "SOURCE", "this is text, not a font\n", "not a font file"},
        failure_case{"truncated_font", "SOURCE", "TRUNCATED", "damaged or truncated font file"},
        failure_case{"no_such_face", std::string("-i 7 ") + MING_FONT, "", "has 4 faces: no face 7"},
        failure_case{"bad_range", std::string("-r 60-50 ") + MING_FONT, "", "bad range \"60-50\""},
        failure_case{"bad_version", std::string("-v 4 ") + MING_FONT, "", "version must be 0, 1, 2 or 3"},
        failure_case{"bad_size", std::string("-v 0 -s 40 ") + MING_FONT, "", "bad size \"40\""},
        failure_case{"inset_too_large", std::string("-t 16.5 ") + MING_FONT, "", "bad inset \"16.5\""},
        failure_case{"inset_not_a_number", std::string("--inset thin ") + MING_FONT, "", "bad inset \"thin\""},
        failure_case{"embolden_too_large", std::string("-b 17 ") + MING_FONT, "", "bad emboldening \"17\""},
        failure_case{"piece_size_too_large", std::string("-p 1001 ") + MING_FONT, "", "bad piece size \"1001\""},
        failure_case{"piece_size_negative", std::string("--piece-size -1 ") + MING_FONT, "", "bad piece size \"-1\""},
        failure_case{"type1_of_bitmaps", std::string("-T -v 0 ") + MING_FONT, "",
                     "a Type 1 font (--type1) is made only beside outline versions"},
        failure_case{"unknown_option", std::string("--rows 3 ") + MING_FONT, "", "unknown or incomplete option"},
        failure_case{"code_points_of_two_planes", std::string("-r U+FFF0-10010 ") + MING_FONT, "",
                     "bad range \"U+FFF0-10010\": give U+FIRST-LAST"},
        failure_case{"too_many_code_points", std::string("-r U+20000-28000 ") + MING_FONT, "", "at most 32768"},
        failure_case{"code_points_not_hexadecimal", std::string("-r U+4E0G-4EFF ") + MING_FONT, "", "bad range"},
        failure_case{"code_points_backwards", std::string("-r U+4EFF-4E00 ") + MING_FONT, "", "bad range"},
        failure_case{"except_gb2312_without_code_points", std::string("-x -r level1 ") + MING_FONT, "",
                     "--except-gb2312 takes a range of code points"}),
    [](const testing::TestParamInfo<failure_case>& i) { return i.param.name; });

TEST(cli, help_documents_the_options) {
    const run_result r = run_pzmake("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--format", "--range", "--size", "--face", "--vorsteg", "--em-top", "--inset",
                               "--embolden", "--piece-size", "--type1"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(cli, writes_the_file_and_reports_the_empty_characters) {
    REQUIRE_FONT(KAI_FONT);
    const std::string output = scratch_path("kai.pz");
    // Rows hold 94 characters and indices count from 0, so row 55 starts at 54 * 94 = 5076 and
    // ends at 5076 + 93 = 5169. The header has the same numbers low byte first: 5076 is 0x13D4,
    // stored as D4 13.
    const run_result r = run_pzmake(std::string("-v 3 -r 55 ") + KAI_FONT + " " + output);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("version 3, indices 5076-5169 (94 characters)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("5 empty: 0 not in the font, 5 not in GB 2312"), std::string::npos) << r.out;
    const std::vector<unsigned char> bytes = read_bytes(output);
    // Guards the copy of the 12 header bytes, and asks for something after them.
    ASSERT_GT(bytes.size(), 12u);
    // magic, version 3, first 5076, last 5169, design size 256 x 256
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12),
              (std::vector<unsigned char>{0xFD, 0xFD, 3, 0, 0xD4, 0x13, 0x31, 0x14, 0, 1, 0, 1}));
}

// A bold form goes without the piece check unless one is asked for.
TEST(cli, embolden_leaves_out_the_piece_check_unless_asked) {
    REQUIRE_FONT(MING_FONT);
    const std::string output = scratch_path("bold.pz");
    run_result r = run_pzmake(std::string("-b 3 -r 55 ") + MING_FONT + " " + output);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("emboldened by 3 grid units"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("pieces at"), std::string::npos) << r.out;
    // Writes to the path the first run has already filled, so pzmake must also accept an output
    // file that exists.
    r = run_pzmake(std::string("-b 3 -p 83 -r 55 ") + MING_FONT + " " + output);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("pieces at 83 px"), std::string::npos) << r.out;
}

// Character i of a file of code points is code point FIRST + i; with -x the
// characters of GB 2312 are stored empty; --skip-empty writes no file when the
// font has none of the range.
TEST(cli, builds_files_of_code_points) {
    REQUIRE_FONT(MING_FONT);
    const std::string output = scratch_path("u81.pz");
    // The range counts both ends, 0x81F0 to 0x81FF, which gives 16 characters. Of these 5 are left
    // out by -x and 4 are missing from the font, so 9 are empty and 7 remain.
    run_result r = run_pzmake(std::string("-v 1 -p 0 -x -r U+81F0-U+81FF ") + MING_FONT + " " + output);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("version 1, code points U+81F0-U+81FF (16 characters)"), std::string::npos) << r.out;
    // 至 致 臻 臼 臾 are GB 2312's; UMing lacks 4 of the other 11
    EXPECT_NE(r.out.find("9 empty: 4 not in the font, 5 of GB 2312 left out"), std::string::npos) << r.out;
    const std::vector<unsigned char> bytes = read_bytes(output);
    ASSERT_GT(bytes.size(), 12u);
    // magic, version 1, first 0, last 15, design size 256 x 256
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12),
              (std::vector<unsigned char>{0xFD, 0xFD, 1, 0, 0, 0, 15, 0, 0, 1, 0, 1}));

    const std::string none = scratch_path("none.pz");
    // The second bound may come without its U+, while the report prints both with it. A range with
    // nothing to store counts as success, hence status 0 although no file appears.
    r = run_pzmake(std::string("-v 1 -p 0 --skip-empty -r U+30000-300FF ") + MING_FONT + " " + none);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no character of U+30000-U+300FF in the font"), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(none));
}

// -T: the Type 1 font beside the file, every character of the range with an
// outline as a glyph named by its code point (the dash of row 1 as U+2014),
// 500 units to the em, the characters standing on the font's baseline.
TEST(cli, type1_font_beside_the_file) {
    REQUIRE_FONT(MING_FONT);
    const std::string output = scratch_path("sym.pz");
    const run_result r = run_pzmake(std::string("-T -v 1 -r 1 ") + MING_FONT + " " + output);
    ASSERT_EQ(r.status, 0) << r.err;
    // The Type 1 path is the output path with .pz replaced by .pfb.
    EXPECT_NE(r.out.find(scratch_path("sym.pfb") + ": Type 1, "), std::string::npos) << r.out;
    const std::vector<unsigned char> bytes = read_bytes(scratch_path("sym.pfb"));
    pfb_glyph_set font;
    // parse_pfb returns its error text, so an empty string means that the font was read.
    ASSERT_EQ(parse_pfb(byte_string(bytes.begin(), bytes.end()), font), "");
    EXPECT_EQ(font.font_name.substr(font.font_name.size() - 3), "sym") << font.font_name;
    EXPECT_TRUE(font.charstrings.count("uni2014")) << "the dash, 1-10";
    EXPECT_FALSE(font.charstrings.count("uni2015"));
    EXPECT_TRUE(font.charstrings.count("uni00B7")) << "the middle dot, 1-4";
    EXPECT_FALSE(font.charstrings.count("uni3000")) << "the ideographic space has no outline";
    // A row has 94 places; the bound leaves room for those that get no glyph, such as the space.
    EXPECT_GE(font.charstrings.size(), 80u);
    EXPECT_DOUBLE_EQ(font.units, 500);
    // The box runs left, bottom, right, top, so index 2 is the right edge and index 1 the bottom.
    // With 500 units to the em, a full-width glyph should reach beyond 450.
    EXPECT_GT(font.bbox[2], 450);
    EXPECT_LT(font.bbox[1], 0) << "glyphs reach below the baseline";
}

}  // namespace
