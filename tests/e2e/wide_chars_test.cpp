// Chinese characters outside GB 2312: plain TeX sets them in UTF-8 as pairs in
// the placeholder fonts of their Unicode planes, molveran collects them beside
// the GB 2312 pairs and draws them from the glyph font files that unifonts.def
// names; a character that no file has prints blank and is reported once.
#include <gtest/gtest.h>

#include <map>

#include "pipeline.h"

namespace {

constexpr int WIDE = 64;  // kind of plane 0, typeface '@'; + 3 per typeface, + 1 for plane 2
constexpr int kind_of(int typeface, int slot) { return WIDE + 3 * typeface + slot; }

struct wide_run : ::testing::Test {
    temp_dir tmp;
    std::string fonts = tmp / "fonts";

    void TearDown() override
    {
        if (HasFailure())
            tmp.keep();
    }
};

// Page 1: traditional text in A (GB 2312 characters among the others), the same
// in B (version 3), C (version 2, factor 1.1) and D (bitmaps, factor 0.9);
// page 2: Extension A in A and C, Extension B in A, one character in a file
// that lacks it (U+20BB7) and one that no file covers (U+30000), twice each.
const char body[] =
    "\\nopagenumbers\\parindent=0pt\n"
    "臺灣的繁體字。{\\kai 臺灣}{\\hei 臺灣䶮}{\\dotmatrix 臺灣}\\par\n"
    "\\vfill\\eject\n"
    "䶮𠀡𠀾{\\hei 㐀䶮}𠮷𰀀𠮷𰀀{\\ccsize{12}臺𠀡}\\par\n";

TEST_F(wide_run, characters_of_every_plane_print_from_their_files_and_the_missing_ones_are_reported)
{
    ASSERT_EQ(typeset(tmp.path(), "in", body), "");
    const std::vector<glyph_font> set = {
        {"ming.pz", MOLVERAN_UMING, 1, "16-55"},        {"sym.pz", MOLVERAN_UMING, 1, "1-1"},
        {"mg_7000.pz", MOLVERAN_UMING, 1, "U+7000-70FF"}, {"mg_8100.pz", MOLVERAN_UMING, 1, "U+8100-81FF"},
        {"mg_9a00.pz", MOLVERAN_UMING, 1, "U+9A00-9AFF"}, {"mg_4d00.pz", MOLVERAN_UMING, 1, "U+4D00-4DBF"},
        {"mg_20000.pz", MOLVERAN_UMING, 1, "U+20000-20FFF"}, {"kt_7000.pz", MOLVERAN_UKAI, 3, "U+7000-70FF"},
        {"kt_8100.pz", MOLVERAN_UKAI, 3, "U+8100-81FF"}, {"hi_3400.pz", MOLVERAN_ZENHEI, 2, "U+3400-34FF"},
        {"hi_4d00.pz", MOLVERAN_ZENHEI, 2, "U+4D00-4DBF"}, {"hi_7000.pz", MOLVERAN_ZENHEI, 2, "U+7000-70FF"},
        {"hi_8100.pz", MOLVERAN_ZENHEI, 2, "U+8100-81FF"}, {"mb_7000.pz", MOLVERAN_UMING, 0, "U+7000-70FF"},
        {"mb_8100.pz", MOLVERAN_UMING, 0, "U+8100-81FF"},
    };
    ASSERT_EQ(make_font_set(fonts, set, {{"ming.pz", 1.0}, {"sym.pz", 1.0}, {"ming.pz", 1.0}}), "");
    write_file(fonts + "/unifonts.def",
               "# typeface first last file factor\n"
               "A 7000 70FF mg_7000.pz 1.0\nA 8100 81FF mg_8100.pz 1.0\nA 9A00 9AFF mg_9a00.pz 1.0\n"
               "a 4d00 4dbf mg_4d00.pz 1.0   # lower case is the same\n"
               "A 20000 20FFF mg_20000.pz 1.0\n\n"
               "B 7000 70FF kt_7000.pz 1.0\nB 8100 81FF kt_8100.pz 1.0\n"
               "C 3400 34FF hi_3400.pz 1.1\nC 4D00 4DBF hi_4d00.pz 1.1\nC 7000 70FF hi_7000.pz 1.1\n"
               "C 8100 81FF hi_8100.pz 1.1\nD 7000 70FF mb_7000.pz 0.9\nD 8100 81FF mb_8100.pz 0.9\n");
    const run_result r = run_molveran(tmp.path(), {"-y", "-r300", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
    ASSERT_EQ(r.status, 0) << r.err;

    // Each missing character once (for both sizes), with its code point, its
    // file or the lack of one, and its first page; the summary counts them.
    EXPECT_NE(r.err.find("Warning: no glyph for U+20BB7 in typeface A (mg_20000.pz), first on page 2; it prints "
                         "blank.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Warning: no glyph for U+30000 in typeface A (unifonts.def names no glyph font file for "
                         "it), first on page 2; it prints blank.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Characters not drawn: 2 without a glyph, 0 invalid pairs dropped.\n"), std::string::npos)
        << r.err;

    std::vector<double> factors(200, 1.0);
    factors[kind_of(3, 0)] = 1.1;
    factors[kind_of(4, 0)] = 0.9;
    const judged_run j = check_whole_run({tmp.path(), MOLVERAN_SOURCE_DIR "/tex", 300}, factors, false,
                                         {{kind_of(1, 1), 0x0BB7}, {kind_of(1, 2), 0}});
    ASSERT_FALSE(HasFailure());
    std::map<int, int> per_kind;
    for (const chinese_char& c : j.records)
        per_kind[c.kind]++;
    // GB 2312: 的繁字 (kind 2) and 。 (kind 1); then the planes' fonts, plane 0
    // before plane 2 of each typeface, every size its own record.
    EXPECT_EQ(per_kind, (std::map<int, int>{{1, 1},
                                            {2, 3},
                                            {kind_of(1, 0), 4 + 1},  // 臺灣體䶮 at 10 pt, 臺 at 12 pt
                                            {kind_of(1, 1), 3 + 1},  // 𠀡𠀾𠮷 (the last blank), 𠀡 at 12 pt
                                            {kind_of(1, 2), 1},      // 𰀀 (blank)
                                            {kind_of(2, 0), 2},
                                            {kind_of(3, 0), 4},
                                            {kind_of(4, 0), 2}}));

    // The glyphs drawn are the characters of their sources.
    std::map<int, std::vector<std::pair<int, const pk_char*>>> by_kind;
    for (size_t p = 0; p < j.records.size(); p++) {
        const chinese_char& c = j.records[p];
        if (c.kind < WIDE)
            continue;
        const int slot = (c.kind - WIDE) % 3;
        const int cp = (slot == 0 ? 0 : (slot + 1) << 16) + c.index;
        if (cp != 0x20BB7 && cp != 0x30000)
            by_kind[c.kind].push_back({cp, &j.pk[p / 128].chars[p % 128]});
    }
    const std::map<int, std::string> source = {{kind_of(1, 0), MOLVERAN_UMING},
                                               {kind_of(1, 1), MOLVERAN_UMING},
                                               {kind_of(2, 0), MOLVERAN_UKAI},
                                               {kind_of(3, 0), MOLVERAN_ZENHEI},
                                               {kind_of(4, 0), MOLVERAN_UMING}};
    for (const auto& [kind, glyphs] : by_kind)
        EXPECT_EQ(check_glyph_identity(source.at(kind), glyphs, true), "") << "kind " << kind;
}

// Without unifonts.def every character of the planes' fonts is reported and
// prints blank; the GB 2312 characters are drawn as before.
TEST_F(wide_run, without_the_second_catalogue_the_planes_characters_print_blank)
{
    ASSERT_EQ(typeset(tmp.path(), "in", "\\nopagenumbers 的臺𠀡"), "");
    ASSERT_EQ(make_font_set(fonts, {{"ming.pz", MOLVERAN_UMING, 1, "16-55"}},
                            {{"ming.pz", 1.0}, {"ming.pz", 1.0}, {"ming.pz", 1.0}}),
              "");
    const run_result r = run_molveran(tmp.path(), {"-y", "-q", "-r300", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Characters not drawn: 2 without a glyph, 0 invalid pairs dropped.\n");
    const run_result v = run_molveran(tmp.path(), {"-y", "-r300", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
    EXPECT_NE(v.err.find("Warning: no glyph for U+81FA in typeface A (no " + fonts + "/unifonts.def: No such file or "
                         "directory), first on page 1; it prints blank.\n"),
              std::string::npos)
        << v.err;
}

// A line of unifonts.def that cannot be read ends the run with its number.
TEST_F(wide_run, a_bad_line_of_the_second_catalogue_is_named)
{
    ASSERT_EQ(typeset(tmp.path(), "in", "\\nopagenumbers 臺"), "");
    ASSERT_EQ(make_font_set(fonts, {}, {}), "");
    const std::pair<const char*, const char*> cases[] = {
        {"A 8100 81FF\n", "give typeface, first and last code point, file name and factor"},
        {"# c\nAB 8100 81FF x.pz 1\n", "the typeface is '@' or a letter"},
        {"A 81FF 8100 x.pz 1\n", "the code points are hexadecimal, first <= last, within plane 0, 2 or 3"},
        {"A 1FFFF 20000 x.pz 1\n", "the code points are hexadecimal, first <= last, within plane 0, 2 or 3"},
        {"A 10000 1FFFF x.pz 1\n", "the code points are hexadecimal, first <= last, within plane 0, 2 or 3"},
        {"A 20000 28000 x.pz 1\n", "a glyph font file holds at most 32768 characters"},
    };
    for (const auto& [text, what] : cases) {
        write_file(fonts + "/unifonts.def", text);
        const int line = text[0] == '#' ? 2 : 1;
        const run_result r = run_molveran(tmp.path(), {"-y", "-q", "-r300", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_NE(r.err.find("**Error : line " + std::to_string(line) + " of \"" + fonts + "/unifonts.def\": " + what +
                             "."),
                  std::string::npos)
            << text << r.err;
    }
    // A file that the line names and that is missing: the usual message.
    write_file(fonts + "/unifonts.def", "A 8100 81FF none.pz 1.0\n");
    const run_result r = run_molveran(tmp.path(), {"-y", "-q", "-r300", "in.dvi", "out.dvi"}, fonts, tmp / "pk");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FONTDRV: cannot open font \"" + fonts + "/none.pz\", error code=2. No such file or "
                         "directory"),
              std::string::npos)
        << r.err;
}

}  // namespace
