// Typeface selection, the Ziti stack, specials, and the definitions of the
// generated fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/molveran.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"
#include "dvi/output_capture.h"
#include "support/dvi_builder.h"
#include "support/as_program.h"

namespace {

// The typeface and its stack are program-wide, so both are reset around every test.
class Typeface : public testing::Test {
protected:
    void SetUp() override { reset_typeface_state(); }
    void TearDown() override { reset_typeface_state(); }
};

TEST_F(Typeface, SelectedByOneCharacter)
{
    // The selector is cut to its low byte, letters are folded to upper case and 64 is subtracted:
    // 'z' is 122, folded to 90, giving 26, and 'A' + 256 = 321 gives 1. 0xC1 has to count as
    // unsigned, 193 - 64 = 129. Negative results such as '0', 48 - 64 = -16, are kept.
    const struct {
        int ch;
        int typeface;
    } cases[] = {{'@', 0}, {'A', 1}, {'a', 1}, {'B', 2}, {'z', 26}, {'Z', 26},
                 {'[', 27}, {'0', -16}, {0, -64}, {'A' + 256, 1}, {0xC1, 0xC1 - 64}};
    for (const auto& c : cases) {
        ziti_select(c.ch);
        EXPECT_EQ(dvi_fonts.cur_typeface, c.typeface) << "character " << c.ch;
    }
}

TEST_F(Typeface, PushAndPopThroughTheSelectorCharacters)
{
    // The ccdummy sequence B ? A >: typeface 2, saved, 1, back to 2.
    const int codes[] = {66, 63, 65};
    for (int c : codes)
        ziti_select(c);
    EXPECT_EQ(dvi_fonts.cur_typeface, 1);
    ziti_select(62);
    EXPECT_EQ(dvi_fonts.cur_typeface, 2);
}

TEST_F(Typeface, SixteenLevelsAreKept)
{
    // The selectors run from '@' to 'O', clear of '>' and '?', which would work the stack instead
    // of choosing a typeface.
    for (int t = 0; t < 16; t++) {
        ziti_select('@' + t);
        ziti_push();
        EXPECT_EQ(dvi_fonts.cur_typeface, t);  // a push keeps the typeface
    }
    for (int t = 15; t >= 0; t--) {
        ziti_pop();
        EXPECT_EQ(dvi_fonts.cur_typeface, t);
    }
}

TEST_F(Typeface, SeventeenthPushOverflows)
{
    for (int i = 0; i < 16; i++)
        ziti_select('?');
    // The failing call runs in the death test's child process, so the stack here still holds its
    // 16 entries until TearDown.
    EXPECT_EXIT(as_program([&] { ziti_select('?'); }), testing::ExitedWithCode(1),
                "^Ziti stack overflow!\n$");
}

TEST_F(Typeface, PopOfEmptyStackUnderflows)
{
    EXPECT_EXIT(as_program([&] { ziti_select('>'); }), testing::ExitedWithCode(1),
                "^Ziti stack underflow!\n$");
    ziti_push();
    ziti_pop();
    EXPECT_EXIT(as_program([&] { ziti_pop(); }), testing::ExitedWithCode(1), "^Ziti stack underflow!\n$");
}

TEST_F(Typeface, PassResetEmptiesTheStack)
{
    ziti_select('C');
    ziti_push();
    reset_typeface_state();
    // A reset leaves -5; the specials below compare with it to show that nothing was selected.
    EXPECT_EQ(dvi_fonts.cur_typeface, -5);
    EXPECT_EXIT(as_program([&] { ziti_pop(); }), testing::ExitedWithCode(1), "^Ziti stack underflow!\n$");
}

// ---- specials ----

class Specials : public Typeface {
protected:
    void SetUp() override
    {
        Typeface::SetUp();
        saved = options;
        options.bmf_mode = 0;
    }
    void TearDown() override
    {
        options = saved;
        Typeface::TearDown();
    }
    // The special in the given pass: what is written, as a trace.
    std::vector<std::string> special(const std::string& text, int which_pass)
    {
        output_capture out;
        // This must follow the construction of out, whose constructor sets pass 1 and would
        // override the requested one.
        set_pass(which_pass);
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        do_special(buf.data());
        return dvi_trace(out.take());
    }
    run_options saved;
};

TEST_F(Specials, ZiTiSelectsInBothPassesAndIsNotWritten)
{
    // Blanks before the keyword and its case do not matter, and only the first character after '='
    // counts, so "xyz" is ignored. With nothing after '=' the terminating NUL is the selector: 0 -
    // 64 = -64.
    const struct {
        const char* text;
        int typeface;
    } cases[] = {{"ZiTi=B", 2}, {" ziti=b", 2}, {"\t\n\v\f\r ZITI=@", 0},
                 {"ZiTi=Cxyz", 3}, {"ZiTi=", -64}, {"ZiTi=9", 9 - 16}};
    for (int p : {0, 1})
        for (const auto& c : cases) {
            // Without this reset an ignored special could still pass, since the first two cases
            // both expect 2.
            reset_typeface_state();
            EXPECT_EQ(special(c.text, p), std::vector<std::string>{}) << c.text;
            EXPECT_EQ(dvi_fonts.cur_typeface, c.typeface) << c.text << " pass " << p;
        }
}

TEST_F(Specials, ZiTiStackCommands)
{
    // Each call has its own output_capture, yet the stack must carry over: D selects 4, ? saves
    // it, a selects 1 and > brings 4 back.
    special("ZiTi=D", 1);
    special("ZiTi=?", 1);
    special("ziti=a", 1);
    EXPECT_EQ(dvi_fonts.cur_typeface, 1);
    special("ZiTi=>", 1);
    EXPECT_EQ(dvi_fonts.cur_typeface, 4);
}

TEST_F(Specials, OtherSpecialsAreCopiedWithoutLeadingBlanks)
{
    // 300 bytes exceed 255, the most that the one-byte length of xxx1 can state, so xxx2 is
    // expected.
    const std::string long_text(300, 'x');
    const struct {
        std::string text;
        std::vector<std::string> written;
    } cases[] = {
        {"  color push Black", {"xxx1 'color push Black'"}},
        {"ZiTi B", {"xxx1 'ZiTi B'"}},
        {"  ", {"xxx1 ''"}},
        {long_text, {"xxx2 '" + long_text + "'"}},
        {"BMF=fig.bmf", {}},  // without -b every picture special goes
        {" bmf=fig.bmf", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(special(c.text, 1), c.written) << c.text;
        EXPECT_EQ(special(c.text, 0), std::vector<std::string>{}) << c.text;
        EXPECT_EQ(dvi_fonts.cur_typeface, -5) << c.text;
    }
}

// ---- sizes of the generated fonts ----

class GeneratedFonts : public testing::Test {
protected:
    void SetUp() override
    {
        saved = options;
        // The units are global and one test below changes them, so each test starts again from
        // TeX's.
        set_dvi_units(static_cast<int32_t>(TEX_NUM), static_cast<int32_t>(TEX_DEN));
    }
    void TearDown() override
    {
        options = saved;
        reset_chars();
    }
    std::vector<std::string> definitions(std::vector<font_number> numbers)
    {
        // 128 characters for each generated font; which ones does not matter here.
        std::vector<used_char> records;
        // Each block of 128 records belongs to one font number: records 0 to 127 to numbers[0],
        // 128 to 255 to numbers[1].
        for (size_t i = 0; i < numbers.size() * 128; i++)
            records.push_back(used_char{7, static_cast<uint16_t>(i), 2});
        load_used_chars(records.data(), static_cast<int32_t>(records.size()), numbers.data());
        output_capture out;
        write_pk_font_defs();
        std::vector<std::string> lines = dvi_trace(out.take());
        // The checksum (the fourth field) digests the fonts' characters, which
        // these cases do not vary: non-zero, and shown as 0 below.
        for (std::string& line : lines) {
            size_t from = 0;
            // Three steps from space to space pass the command, the font number and the name, and
            // stop just before the checksum. Lines with fewer fields stay unchanged.
            for (int field = 0; field < 3 && from != std::string::npos; field++)
                from = line.find(' ', from + 1);
            if (from == std::string::npos)
                continue;
            size_t to = line.find(' ', from + 1);
            EXPECT_NE(line.substr(from + 1, to - from - 1), "0") << line;
            line.replace(from + 1, to - from - 1, "0");
        }
        return lines;
    }
    run_options saved;
};

TEST_F(GeneratedFonts, ScaledSizeMakesDriversAsk888Dpi)
{
    // The size is 10 pt * 888 / dpix * 1000 / mag: at 300 dpi and mag 1000 that is 29.6 pt, or
    // 29.6 * 65536 = 1939865.6, rounded to 1939866. Doubling either value halves it. The design
    // size stays at 10 pt, 655360.
    const struct {
        uint32_t mag;
        double dpix;
        double points;
        const char* s;
    } cases[] = {{1000, 300, 29.6, "1939866"}, {2000, 300, 14.8, "969933"},
                 {1000, 600, 14.8, "969933"}, {1000, 888, 10.0, "655360"}};
    for (const auto& c : cases) {
        options.mag = c.mag;
        options.dpix = c.dpix;
        compute_pk_scaled_size();
        EXPECT_NEAR(dvi_fonts.pk_scaled_size, c.points, 1e-12) << c.mag << " " << c.dpix;
        EXPECT_EQ(definitions({1}),
                  std::vector<std::string>{"fnt_def1 1 tmp000 0 " + std::string(c.s) + " 655360"})
            << c.mag << " " << c.dpix;
    }
}

TEST_F(GeneratedFonts, NamedFromThePrefixAndNumbered)
{
    options.mag = 1000;
    options.dpix = 300;
    compute_pk_scaled_size();
    snprintf(options.pk_prefix, sizeof options.pk_prefix, "abcde");
    // The three digits count the generated fonts in order and do not follow the font numbers: 300
    // becomes abcde002. Being above 255, it also needs the two-byte fnt_def2.
    EXPECT_EQ(definitions({1, 3, 300}),
              (std::vector<std::string>{"fnt_def1 1 abcde000 0 1939866 655360",
                                        "fnt_def1 3 abcde001 0 1939866 655360",
                                        "fnt_def2 300 abcde002 0 1939866 655360"}));
    options.pk_prefix[0] = '\0';
    EXPECT_EQ(definitions({0}), std::vector<std::string>{"fnt_def1 0 000 0 1939866 655360"});
    EXPECT_EQ(definitions({}), std::vector<std::string>{});
}

TEST_F(GeneratedFonts, DesignSizeFollowsTheUnitsOfTheFile)
{
    // num/den = 10: one unit is a micrometre, and 10 pt = 3514.6 um.
    set_dvi_units(10, 1);
    options.mag = 1000;
    options.dpix = 888;
    compute_pk_scaled_size();
    // 3514.6 is rounded to 3515, and at 888 dpi with mag 1000 the scaled size equals the design
    // size, so both fields agree.
    EXPECT_EQ(definitions({5}), std::vector<std::string>{"fnt_def1 5 tmp000 0 3515 3515"});
}

}  // namespace
