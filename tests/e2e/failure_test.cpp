// Runs that must fail, and the run without PK fonts: the message, the exit
// status and what is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "pipeline.h"

namespace {

// Ten characters of typeface A: row 16 cells 1-8 and row 17 cells 1-2, from a
// glyph font of rows 16 and 17.
struct small_run : ::testing::Test {
    temp_dir tmp;
    std::string fonts = tmp / "fonts";
    std::string font_file = fonts + "/ming.pz";

    void SetUp() override
    {
        std::string text;
        for (int c = 1; c <= 8; c++)
            text += gb(16, c);
        text += gb(17, 1) + gb(17, 2);
        ASSERT_EQ(typeset(tmp.path(), "in", "\\nopagenumbers " + text), "");
        ASSERT_EQ(make_font_set(fonts, {{"ming.pz", MOLVERAN_UMING, 1, "16-17"}},
                                {{"ming.pz", 1.0}, {"ming.pz", 1.0}, {"ming.pz", 1.0}}),
                  "");
    }
    void TearDown() override
    {
        if (HasFailure())
            tmp.keep();
    }
    run_result convert(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args = {"-y", "-r300"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"in.dvi", "out.dvi"});
        return run_molveran(tmp.path(), args, fonts, tmp / "pk");
    }
    std::vector<std::string> pk_files() { return list_dir(tmp / "pk/dpi888"); }
};

// Offset of character i's data in a version-1 file (from its index entry).
uint32_t data_offset(const std::string& pz, int i)
{
    const size_t at = 12 + 4 * static_cast<size_t>(i);
    uint32_t v = 0;
    for (int k = 3; k >= 0; k--)
        v = v << 8 | static_cast<uint8_t>(pz.at(at + k));
    return v;
}

struct failure_case {
    const char* name;
    std::function<void(small_run&)> damage;  // what goes wrong in the font directory
    const char* message;                     // regular expression; {F} stands for the font directory
};

const failure_case FAILURES[] = {
    {"no_catalogue", [](small_run& t) { std::filesystem::remove(t.fonts + "/ccfonts.def"); },
     R"(\*\*Error : file "{F}/ccfonts\.def" not found\. No such file or directory \(the directory comes from CCHZPATH={F}/?\))"},
    {"no_glyph_font_file", [](small_run& t) { std::filesystem::remove(t.font_file); },
     R"(FONTDRV: cannot open font "{F}/ming\.pz", error code=2\. No such file or directory)"},
    {"kind_without_catalogue_entry",  // two lines: kinds 0 and 1; the text is kind 2
     [](small_run& t) { write_file(t.fonts + "/ccfonts.def", "ming.pz 1.0\nming.pz 1.0\n"); },
     R"(FONTDRV: cannot open font "{F}/", error code=2\. ccfonts\.def names no glyph font file for kind 2)"},
    {"bad_version_word",
     [](small_run& t) {
         std::string pz = read_file(t.font_file);
         pz[2] = 4;
         write_file(t.font_file, pz);
     },
     R"(FONTDRV: cannot open font "{F}/ming\.pz", error code=4\. not a glyph font file of version 0 to 3)"},
    {"not_a_glyph_font", [](small_run& t) { write_file(t.font_file, std::string(4096, '\xFE')); },
     R"(FONTDRV: cannot open font "{F}/ming\.pz", error code=4\. not a glyph font file of version 0 to 3)"},
    {"header_only", [](small_run& t) { write_file(t.font_file, read_file(t.font_file).substr(0, 12)); },
     R"(FONTDRV: cannot open font "{F}/ming\.pz", error code=[1-9][0-9]*\. [a-z].*)"},
    {"data_cut_before_row_17",  // row 16 renders; 17-01 is the first character without data
     [](small_run& t) {
         const std::string pz = read_file(t.font_file);
         write_file(t.font_file, pz.substr(0, data_offset(pz, 94)));
     },
     R"(failed to unpack the character\. Error code=256, char code=1701 )"
     R"(\(font "{F}/ming\.pz": character data disagrees with its length or rows\))"},
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

struct failing_run : small_run, ::testing::WithParamInterface<failure_case> {};

TEST_P(failing_run, ends_with_its_message_and_status_1)
{
    GetParam().damage(*this);
    const run_result r = convert();
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string pattern = std::regex_replace(GetParam().message, std::regex(R"(\{F\})"), fonts);
    // The message ends what is written (after the progress counter, on its line).
    EXPECT_TRUE(std::regex_search(r.err, std::regex(pattern + "\\n$"))) << r.err;
}

INSTANTIATE_TEST_SUITE_P(e2e, failing_run, ::testing::ValuesIn(FAILURES),
                         [](const ::testing::TestParamInfo<failure_case>& i) { return i.param.name; });

// -f: the same output DVI as a whole run, no PK file, and no catalogue needed.
TEST_F(small_run, option_f_writes_the_same_dvi_file_and_no_pk_font)
{
    ASSERT_EQ(convert().status, 0);
    const std::string whole = read_file(tmp / "out.dvi");
    ASSERT_EQ(pk_files(), (std::vector<std::string>{"tmp000.pk", "tmp000.tfm"}));
    std::filesystem::remove_all(tmp / "pk");
    std::filesystem::remove(fonts + "/ccfonts.def");

    const run_result r = convert({"-f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(tmp / "out.dvi"), whole);
    EXPECT_FALSE(file_exists(tmp / "pk")) << "a PK directory was made";
    EXPECT_EQ(r.err.find("Creating"), std::string::npos) << r.err;
}

}  // namespace
