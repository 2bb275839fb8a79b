// Characters that a run cannot draw: a pair that is no character of GB 2312
// and a character whose glyph is empty are reported once each at the end, with
// the GB code, the code point and the first page, and counted in a summary line
// that -q keeps; the run still ends with status 0.
#include <gtest/gtest.h>

#include "pipeline.h"

namespace {

struct reported_run : ::testing::Test {
    temp_dir tmp;
    std::string fonts = tmp / "fonts";

    void SetUp() override
    {
        // Page 1: the ideographic space (empty, not reported), 16-01 (drawn),
        // 55-90 (a position GB 2312 leaves empty: pzmake writes an empty glyph),
        // twice. Page 2: 88-01 (beyond the table: dropped), twice, and 55-90
        // at the size of page 1 and at 14 points (a second generated character).
        const std::string page1 = gb(1, 1) + gb(16, 1) + gb(55, 90) + gb(55, 90);
        const std::string page2 = gb(88, 1) + gb(16, 1) + gb(88, 1) + gb(55, 90) + "{\\ccsize{14}" + gb(55, 90) + "}";
        ASSERT_EQ(typeset(tmp.path(), "in", "\\nopagenumbers " + page1 + "\\vfill\\eject " + page2), "");
        ASSERT_EQ(make_font_set(fonts, {{"ming.pz", MOLVERAN_UMING, 1, "16-55"}, {"sym.pz", MOLVERAN_UMING, 1, "1-1"}},
                                {{"ming.pz", 1.0}, {"sym.pz", 1.0}, {"ming.pz", 1.0}}),
                  "");
    }
    void TearDown() override
    {
        if (HasFailure())
            tmp.keep();
    }
    run_result convert(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"-y", "-r300"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"in.dvi", "out.dvi"});
        return run_molveran(tmp.path(), args, fonts, tmp / "pk");
    }
};

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

const char dropped[] =
    "Warning: invalid char no. GB code 8801 (bytes 0x78 0x21, no character of GB 2312) dropped, first on page 2";
const char empty[] = "Warning: no glyph for GB code 5590 (bytes 0x57 0x7A, no character of GB 2312) in typeface A "
                     "(ming.pz), first on page 1; it prints blank.\n";
const char summary[] = "Characters not drawn: 1 without a glyph, 1 invalid pair dropped.\n";

TEST_F(reported_run, names_each_character_once_and_counts_them)
{
    const run_result r = convert({});
    EXPECT_EQ(r.status, 0) << r.err;
    // The pass's own warning at every occurrence, the character once at the end.
    EXPECT_EQ(count_of(r.err, "Warning: invalid char no. (molveran: line "), 2u) << r.err;
    EXPECT_EQ(count_of(r.err, std::string(dropped) + ".\n"), 1u) << r.err;
    EXPECT_EQ(count_of(r.err, empty), 1u) << r.err;
    EXPECT_EQ(count_of(r.err, "no glyph"), 1u) << r.err;  // not the ideographic space, not 16-01
    // The summary ends the messages.
    ASSERT_GE(r.err.size(), sizeof summary - 1);
    EXPECT_EQ(r.err.substr(r.err.size() - (sizeof summary - 1)), summary) << r.err;
}

TEST_F(reported_run, quiet_keeps_only_the_summary)
{
    const run_result r = convert({"-q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, summary);
}

TEST_F(reported_run, without_pk_fonts_only_the_dropped_pair)
{
    const run_result r = convert({"-q", "-f"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Characters not drawn: 0 without a glyph, 1 invalid pair dropped.\n");
}

}  // namespace
