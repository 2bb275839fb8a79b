// Whole runs: a plain TeX document with Chinese text goes through TeX and
// molveran, and TeX Live's own programs read, check and render the result.
#include <gtest/gtest.h>

#include <map>

#include "pipeline.h"

namespace {


struct whole_run : ::testing::Test {
    temp_dir tmp;
    std::string fonts = tmp / "fonts";

    void TearDown() override
    {
        if (HasFailure())
            tmp.keep();
    }

    // TeX, the glyph fonts and molveran -y -r<dpi>; then every judge.
    judged_run run(const std::string& body, const std::vector<glyph_font>& set,
                   const std::vector<catalogue_line>& catalogue, int dpi, bool only_chinese)
    {
        EXPECT_EQ(typeset(tmp.path(), "in", body), "");
        EXPECT_EQ(make_font_set(fonts, set, catalogue), "");
        run_result r = run_molveran(tmp.path(), {"-y", "-r" + std::to_string(dpi), "in.dvi", "out.dvi"}, fonts,
                                    tmp / "pk");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Number of PK fonts generated="), std::string::npos) << r.err;
        if (HasFailure())
            return {};
        std::vector<double> factors;
        for (const catalogue_line& line : catalogue)
            factors.push_back(line.factor);
        return check_whole_run({tmp.path(), MOLVERAN_SOURCE_DIR "/tex", dpi}, factors, only_chinese);
    }

    // Checks that each record's glyph is its character of the kind's source font.
    void check_identity(const judged_run& j, const std::map<int, std::string>& source_of_kind)
    {
        std::map<std::pair<int, int>, std::vector<std::pair<int, const pk_char*>>> groups;  // (kind, font)
        for (size_t p = 0; p < j.records.size() && p / 128 < j.pk.size(); p++) {
            const chinese_char& r = j.records[p];
            if (r.index >= 1410)  // the symbols are too small and plain to tell apart
                groups[{r.kind, r.font}].push_back({r.index, &j.pk[p / 128].chars[p % 128]});
        }
        for (const auto& [group, glyphs] : groups)
            EXPECT_EQ(check_glyph_identity(source_of_kind.at(group.first), glyphs), "")
                << "kind " << group.first << ", font " << group.second;
    }
};

// One paragraph of typeface A at 10 points: every glyph is the character TeX
// asked for, drawn where TeX put it, and nothing else is on the page.
TEST_F(whole_run, a_page_of_chinese_text_prints_its_characters_where_tex_set_them)
{
    const std::string body = "\\nopagenumbers\\parindent=0pt\n" + row_text(16, 1, 12) + "\\par\n" +
                             row_text(16, 13, 8) + gb(16, 1) + row_text(17, 1, 3) + "\\par\n";
    const judged_run j = run(body, {{"ming.pz", MOLVERAN_UMING, 1, "16-17"}},
                             {{"ming.pz", 1.0}, {"ming.pz", 1.0}, {"ming.pz", 1.0}}, 300, true);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(j.chars.size(), 24u);
    ASSERT_EQ(j.records.size(), 23u);
    // 0x30 0x21, the first level-1 character, in typeface A: kind 2, character 0 of tmp000.
    EXPECT_EQ(j.records[0].index, 1410);
    EXPECT_EQ(j.records[0].kind, 2);
    check_identity(j, {{2, MOLVERAN_UMING}});
}

// Two pages, 212 distinct characters: symbols, level 1 and level 2 in the
// typefaces @, A, B and C, at 10 and 12 points, from glyph fonts of all four
// versions (B a bitmap font drawn at 0.9, C enlarged by 1.1), at 600 dpi.
TEST_F(whole_run, many_characters_in_several_typefaces_and_sizes_fill_several_pk_fonts)
{
    const std::string symbols = gb(1, 2) + gb(1, 3) + gb(3, 12) + gb(3, 8) + gb(3, 9);
    const std::string body =
        "\\nopagenumbers\\parindent=0pt\n" +
        row_text(16, 1, 94) + row_text(17, 1, 40) + "\\par\n" +         // A, 10 pt: 134
        "{\\cclarge " + row_text(16, 1, 20) + "}\\par\n" +              // A, 12 pt: 20
        symbols + row_text(56, 1, 10) + "\\par\n" +                     // symbols 5, A level 2: 10
        "\\vfill\\eject\n" +
        "{\\kai " + row_text(16, 1, 20) + symbols + "}\\par\n" +        // B: 20, the same symbols
        "Seite zwei\\par\n" +
        "{\\hei " + row_text(16, 30, 10) + row_text(56, 11, 5) + "}\\par\n" +  // C: 10 and 5
        "\\zitichar@" + row_text(16, 50, 5) + row_text(56, 20, 3) + "\\par\n";  // @: 5, and 3 of kind 1
    const std::vector<glyph_font> set = {
        {"symbols.pz", MOLVERAN_UMING, 2, "all"}, {"ming.pz", MOLVERAN_UMING, 1, "16-17"},
        {"ming2.pz", MOLVERAN_UMING, 3, "56"},    {"kai.pz", MOLVERAN_UKAI, 0, "16"},
        {"hei.pz", MOLVERAN_ZENHEI, 1, "16"},     {"hei2.pz", MOLVERAN_ZENHEI, 3, "56"},
    };
    const std::vector<catalogue_line> catalogue = {
        {"hei.pz", 1.0}, {"symbols.pz", 1.0}, {"ming.pz", 1.0}, {"ming2.pz", 1.0},
        {"kai.pz", 0.9}, {"kai.pz", 1.0},     {"hei.pz", 1.1},  {"hei2.pz", 1.0},
    };
    const judged_run j = run(body, set, catalogue, 600, false);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(j.in.pages, 2);
    ASSERT_EQ(j.records.size(), 212u);
    std::map<int, int> per_kind;
    for (const chinese_char& r : j.records)
        per_kind[r.kind]++;
    EXPECT_EQ(per_kind, (std::map<int, int>{{0, 5}, {1, 8}, {2, 154}, {3, 10}, {4, 20}, {6, 10}, {7, 5}}));
    check_identity(j, {{0, MOLVERAN_ZENHEI},
                       {1, MOLVERAN_UMING},
                       {2, MOLVERAN_UMING},
                       {3, MOLVERAN_UMING},
                       {4, MOLVERAN_UKAI},
                       {6, MOLVERAN_ZENHEI},
                       {7, MOLVERAN_ZENHEI}});
}

}  // namespace
