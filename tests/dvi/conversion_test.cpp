// End to end: DVI files built here, converted by the built molveran (-f: no PK
// fonts), and the output compared command by command with the file it must
// be. Every output that a run completes is also judged by dvitype.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_line.h"
#include "base/molveran.h"
#include "app/tool_harness.h"
#include "dvi/dvi_io.h"
#include "support/dvi_builder.h"

namespace {

// The fonts of the test documents.
constexpr uint32_t PT = 65536;
// The placeholder fonts of the tests state their size through the checksum, with 20 fraction bits:
// 10 points give 10485760 and 12 points give 12582912.
constexpr uint32_t size_checksum(int points) { return static_cast<uint32_t>(points) << 20; }

// Checksum 0 and a name outside the placeholder families make this a font whose definitions and
// selections are copied. It can be loaded under several numbers, and under another name when a
// test needs two of them.
void ordinary_font(dvi_builder& b, int64_t k, const char* name = "tstfnt") { b.fnt_def(k, name, 0, 10 * PT, 10 * PT); }
void cc10(dvi_builder& b, int64_t k) { b.fnt_def(k, "ccfnt10", size_checksum(10), 10 * PT, 10 * PT); }
// The name is in upper case on purpose, so the tests that load this font also need placeholder
// names to be recognised whatever their case.
void cc12(dvi_builder& b, int64_t k) { b.fnt_def(k, "CCFNT12", size_checksum(12), 12 * PT, 12 * PT); }
// Characters set in this font print nothing: their codes choose typefaces, as the ZiTi special
// does.
void dummy(dvi_builder& b, int64_t k) { b.fnt_def(k, "ccdummy", 0, 10 * PT, 10 * PT); }
// A generated font as the output defines it, for TeX's units, mag 1000, 300 dpi.
void generated(dvi_builder& b, int64_t k, int i, uint32_t s = 1939866, const std::string& prefix = "tmp")
{
    // Sixteen bytes hold the longest name used here, five letters, three digits and the final
    // null; snprintf would cut a longer one.
    char name[16];
    snprintf(name, sizeof name, "%s%03d", prefix.c_str(), i);
    // The checksum is written as 0 because hide_generated_checksums puts 0 in the actual trace as
    // well. The design size stays at 10 pt (655360), also for characters of a 12 pt placeholder.
    b.fnt_def(k, name, 0, s, 655360);
}

// The Chinese character with index i (GB 2312 row and cell bytes).
void chinese(dvi_builder& b, int index)
{
    // A row has 94 cells and both bytes start at 0x21. Index 1410 is 15 * 94 + 0 and gives 0x30
    // 0x21; index 8177 is 86 * 94 + 93 and gives 0x77 0x7E.
    b.pair(0x21 + index / 94, 0x21 + index % 94);
}

std::string stderr_line(const std::string& err, const std::string& start)
{
    // Finds the first occurrence of `start`, which need not be at the beginning of a line; the
    // result runs from there up to the newline, without it.
    size_t at = err.find(start);
    if (at == std::string::npos)
        return "";
    // If no newline follows, find gives npos and the length becomes huge; substr then stops at the
    // end of the text, so an unterminated last line is returned whole.
    return err.substr(at, err.find('\n', at) - at);
}

size_t count_of(const std::string& text, const std::string& part)
{
    // The search resumes one byte after each hit, not after its end, so overlapping occurrences
    // would count separately.
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The generated fonts (named tmpNNN or abcdeNNN here) carry a checksum of their
// content, which the expected traces do not restate: it must be non-zero and the
// same in every definition of the font, and is then shown as 0.
void hide_generated_checksums(std::vector<std::string>& trace)
{
    // The three groups are the command with number and name, the checksum, and the rest. Names
    // such as tstfnt do not match, so the checksums of copied fonts are still compared exactly.
    static const std::regex def(R"(^(fnt_def\d \d+ (?:tmp|abcde)\d{3}) (\d+)( .*)$)");
    std::map<std::string, std::string> seen;
    for (std::string& line : trace) {
        std::smatch m;
        if (!std::regex_match(line, m, def))
            continue;
        EXPECT_NE(m[2], "0") << line;
        // The key includes the command and the font number. The first definition stores its
        // checksum; for a later one emplace leaves the entry alone and returns it, so the next
        // check compares the postamble's definition with the one before the pages.
        auto [at, fresh] = seen.emplace(m[1], m[2]);
        EXPECT_EQ(at->second, m[2]) << "two checksums for " << m[1];
        // The groups point into `line` itself. The new text must therefore be complete before it
        // is assigned, which building it as one expression ensures.
        line = std::string(m[1]) + " 0" + std::string(m[3]);
    }
}

// Each test has its own directory, and conversions within one test share it. That is why the
// default arguments include -y: a second conversion finds the out.dvi of the first and would
// otherwise ask about it.
class Conversion : public testing::Test {
protected:
    // With -q the messages of a normal run are absent, so stderr holds just what went wrong. Tests
    // that read the progress or the character count pass their own arguments without it.
    conversion convert(const dvi_builder& in, const std::vector<std::string>& args = {"-q", "-f", "-y"},
                       const process_options& opts = {})
    {
        conversion c = convert_dvi(dir.path, in.bytes, args, opts);
        // Must come before any comparison, as the traces built with generated() have 0 for these
        // checksums.
        hide_generated_checksums(c.trace);
        return c;
    }
    // The run ended well and its output is a sound DVI file.
    void expect_sound(const conversion& c)
    {
        // Tests whose output dvitype would refuse, such as those with very large character codes,
        // check the status themselves instead of calling this.
        EXPECT_EQ(c.run.status, 0) << c.run.err;
        EXPECT_EQ(judge_dvi(dir.path, dir / "out.dvi"), "");
    }
    temp_dir dir;
};

// ---- documents without Chinese ----

// Every command that is passed through, on two pages.
void plain_pages(dvi_builder& b, bool as_output)
{
    // Builds the input and the expected output from one description, so they differ just where
    // `as_output` is used. There a width of 0 asks the builder for the shortest form, while the
    // input spells the same number with more bytes than it needs.
    b.bop(1);
    ordinary_font(b, 0);
    b.fnt(0);
    b.set(65);
    b.set(65, as_output ? 0 : 1);        // set1 65 becomes set_char 65
    b.set(200, as_output ? 0 : 2);       // set2 200 becomes set1 200
    // There is no one-byte form of put as there is of set, so put2 66 becomes put1 66.
    b.put(66, as_output ? 0 : 2);
    b.byte(132), b.be(10 * PT, 4), b.be(20 * PT, 4);  // set_rule
    b.byte(137), b.be(1, 4), b.be(2, 4);              // put_rule
    b.byte(138);                                      // nop
    // The pair of push and pop returns to the position before the movements, so their sum does not
    // shift what follows.
    b.push();
    // The value -n would fit in one byte for each n, yet both versions use n bytes: movements keep
    // their width, unlike character codes and font numbers. For n = 4 the first command is right4
    // -4, opcode 146.
    for (int first : {143, 148, 153, 157, 162, 167})  // right, w, x, down, y, z
        for (int n = 1; n <= 4; n++)
            b.byte(first + n - 1), b.be(-n, n);
    for (int op : {147, 152, 161, 166})               // w0, x0, y0, z0
        b.byte(op);
    b.pop();
    // fnt1 0 in the input becomes the one-byte fnt_num_0.
    b.fnt(0, as_output ? 0 : 1);
    // The blanks before the keyword are dropped on output, which also shortens the stored length.
    b.xxx(as_output ? "color push Black" : "  color push Black");
    b.xxx("color pop", as_output ? 0 : 2);
    b.eop();
    // A negative page number must reach both the bop and the progress text.
    b.bop(-2);
    b.fnt(0);
    b.set(66);
    b.eop();
    b.post(1);
    ordinary_font(b, 0);
    b.post_post();
}

TEST_F(Conversion, PlainDocumentIsCopiedWithNewPointers)
{
    dvi_builder in, expected;
    in.pre("plain", 1000);
    plain_pages(in, false);
    in.bytes.pop_back();  // the input's own trailer is never read
    expected.pre("plain", 1000);
    plain_pages(expected, true);
    // Runs without -q because the complete stderr text is compared below, including the carriage
    // returns that let each page overwrite the one before.
    conversion c = convert(in, {"-f", "-y"});
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(expected.bytes));
    EXPECT_EQ(c.run.err, "\n" + std::string(banner) + "\n'plain'\n" +
                             "Pass 1, page 1       \rPass 1, page -2      \r"
                             "Pass 2, page 1       \rPass 2, page -2      \r"
                             "Number of Chinese characters=0\n");
}

TEST_F(Conversion, StatisticsWithPkGeneration)
{
    dvi_builder in;
    in.pre("");
    plain_pages(in, false);
    // Without -f the run reports on PK fonts too. With no Chinese characters it ends well although
    // no font files were set up for it.
    conversion c = convert(in, {"-y"});
    expect_sound(c);
    // The progress texts end in a carriage return, so what follows the last one is the statistics
    // alone.
    EXPECT_EQ(c.run.err.substr(c.run.err.rfind('\r') + 1),
              "Number of Chinese characters=0\nNumber of PK fonts generated=0\n");
}

// ---- Chinese characters and typefaces ----

TEST_F(Conversion, PairsBecomeCharactersOfGeneratedFonts)
{
    // Index 1410 under typefaces A and B gives two records. They sort by kind, A before B, and so
    // become codes 0 and 1 of one generated font.
    dvi_builder in;
    in.pre("cc");
    in.bop(1);
    ordinary_font(in, 0);
    cc10(in, 1);
    dummy(in, 9);
    // Neither this special nor the later character of ccdummy has a counterpart in the expected
    // output; they just change the typeface for the pairs that follow.
    in.xxx("ZiTi=A");
    in.fnt(0);
    in.fnt(0);
    in.set(65);
    in.fnt(1);
    in.pair(0x30, 0x21);   // 1410 in typeface A
    in.fnt(0);
    in.set(66);
    in.fnt(9);
    in.set('B');           // typeface B through ccdummy
    in.fnt(1);
    in.pair(0x30, 0x21);   // the same index in typeface B: another character
    // A repeated pair is written again but adds no record, so the count stays at 2.
    in.pair(0x30, 0x21);
    in.eop();
    in.post();
    ordinary_font(in, 0);
    cc10(in, 1);
    dummy(in, 9);
    in.post_post();

    dvi_builder out;
    out.pre("cc");
    // The generated font is defined before the first page, though its characters are found within
    // the page. The first pass has to collect them before the second can write anything.
    generated(out, 1, 0);  // 0 is ordinary, 1 a placeholder: the first free number is 1
    out.bop(1);
    ordinary_font(out, 0);
    out.fnt(0);
    out.fnt(0);            // every ordinary selection is written
    out.set(65);
    out.fnt(1);
    out.set(0);
    out.fnt(0);
    out.set(66);
    // The ordinary font was selected in between, so the generated one must be selected again; the
    // two characters after it need just this one selection.
    out.fnt(1);
    out.set(1);
    out.set(1);
    out.eop();
    out.post();
    // In the postamble the generated fonts come first, then the ordinary ones; the placeholders
    // and ccdummy are left out.
    generated(out, 1, 0);
    ordinary_font(out, 0);
    out.post_post();

    conversion c = convert(in, {"-f", "-y"});
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
    EXPECT_EQ(stderr_line(c.run.err, "Number"), "Number of Chinese characters=2");
}

TEST_F(Conversion, OneRecordPerFontAndKind)
{
    // Kinds are 1 for symbols, which ignore the typeface, and 2t for the level-1 characters of
    // typeface t, with A as 1 and B as 2. The pairs are set in an order far from the sorted one,
    // so codes given by first appearance would fail.
    dvi_builder in;
    in.pre("");
    in.bop();
    cc10(in, 1);
    cc12(in, 2);
    in.xxx("ZiTi=B");
    in.fnt(2);
    in.pair(0x30, 0x21);   // 1410, 12 pt, kind 4
    in.fnt(1);
    in.pair(0x30, 0x21);   // 1410, 10 pt, kind 4
    in.pair(0x21, 0x22);   // symbol 1
    in.xxx("ZiTi=A");
    in.pair(0x21, 0x22);   // the same symbol: the same record
    in.pair(0x30, 0x21);   // 1410, 10 pt, kind 2
    // Both halves come from put, and the result is a put as well, so the position does not move.
    in.put(0x30), in.put(0x22);  // put: 1411
    in.eop();
    in.post();
    cc10(in, 1);
    cc12(in, 2);
    in.post_post();

    // Sorted: (1, 1), (2, 1410), (2, 1411), (4, 1410 font 1), (4, 1410 font 2).
    dvi_builder out;
    out.pre("");
    generated(out, 0, 0);
    out.bop();
    // One selection is enough: all five records are in font 0, and the input's changes between
    // placeholder fonts leave no trace.
    out.fnt(0);
    out.set(4);
    out.set(3);
    out.set(0);
    out.set(0);
    out.set(1);
    out.put(2);
    out.eop();
    out.post();
    generated(out, 0, 0);
    out.post_post();

    conversion c = convert(in, {"-f", "-y"});
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
    EXPECT_EQ(stderr_line(c.run.err, "Number"), "Number of Chinese characters=5");
}

// n distinct level-1 characters in typeface A, highest index first, each twice.
void many_characters(dvi_builder& b, int n, bool as_output, const std::vector<int64_t>& numbers = {})
{
    // Called once for the input and once for the expected output. `numbers` holds the output's
    // generated font numbers, one for each group of 128, and is needed just for the output.
    b.bop();
    if (!as_output) {
        ordinary_font(b, 0);
        cc10(b, 1);
        // Number 2 is taken on purpose so that the free numbers have a gap: 0 and 2 are ordinary
        // and the placeholder's 1 is free again, which leaves 1, 3, 4 and so on.
        ordinary_font(b, 2, "tstfnb");
        b.xxx("ZiTi=A");
        b.fnt(1);
    } else {
        ordinary_font(b, 0);
        ordinary_font(b, 2, "tstfnb");
    }
    // No font has this number, so the first character selects its font.
    int64_t current = -1000;  // the output's font: selected when it changes
    // The second round sets characters that are already recorded. It must reuse their codes and
    // leave the count at n.
    for (int rep = 0; rep < 2; rep++)
        for (int i = n - 1; i >= 0; i--) {
            if (!as_output) {
                chinese(b, 1410 + i);
                continue;
            }
            // Records are sorted by index, so character i is at place i however late it appears:
            // 299 is code 43 of the third font, since 299 = 2 * 128 + 43.
            int64_t font = numbers[static_cast<size_t>(i / 128)];
            if (font != current)
                b.fnt(font);
            current = font;
            b.set(i % 128);
        }
    b.eop();
}

// The placeholder fonts of Unicode planes: pairs of a code point's low bytes,
// sorted after every GB 2312 record (kind 64 + 3t + plane slot), their
// definitions gone; pairs in them and in a GB 2312 font do not mix; a code
// beyond a byte drops its pair; a character of a plane needs a typeface.
TEST_F(Conversion, PlaneFontsCarryTheOtherCharacters)
{
    // All plane fonts here state a size of 10 points; the plane itself can be told from the name
    // alone.
    auto plane = [](dvi_builder& b, int64_t k, const char* name) { b.fnt_def(k, name, size_checksum(10), 10 * PT, 10 * PT); };
    dvi_builder in;
    in.pre("");
    in.bop();
    cc10(in, 1);
    plane(in, 2, "ccu0fnt10");
    plane(in, 3, "CCU2FNT10");
    plane(in, 4, "ccu1fnt10");  // no plane of Chinese characters: an ordinary font
    in.xxx("ZiTi=A");
    in.fnt(2);
    // The two codes are the high and low byte. For typeface A, t is 1 and plane 0 has slot 0: 64 +
    // 3 * 1 + 0 = 67. Plane 2 has slot 1 and gives 68; typeface B gives 64 + 3 * 2 + 0 = 70.
    in.pair(0x81, 0xFA);        // U+81FA: kind 67, code 0x81FA
    in.fnt(1);
    // From here two pairs are half read at once: 0x30 waits for font 1 while 0x00 starts a pair of
    // font 3. Each is completed by the next code in a font of its own sort, so a single shared
    // pending code would fail this test.
    in.set(0x30);               // a GB 2312 pair around a plane's pair
    in.fnt(3);
    in.set(0x00);
    in.fnt(1);
    in.set(0x21);               // 1410, kind 2
    in.fnt(3);
    in.set(0x21);               // U+20021, kind 68
    in.fnt(2);
    // 0x100 does not fit in a byte. Both codes are used up, nothing is written for them and no
    // record is made, so the pair that follows starts afresh.
    in.set(0x01, 2), in.set(0x100, 2);  // a code beyond a byte: the pair is dropped
    in.xxx("ZiTi=B");
    in.pair(0x81, 0xFA);        // the same code point in typeface B: kind 70
    in.fnt(4);
    in.set(65);
    in.eop();
    in.post();
    cc10(in, 1);
    plane(in, 2, "ccu0fnt10");
    plane(in, 3, "CCU2FNT10");
    plane(in, 4, "ccu1fnt10");
    in.post_post();

    dvi_builder out;
    out.pre("");
    generated(out, 0, 0);       // every font but ccu1fnt10 is a placeholder
    out.bop();
    plane(out, 4, "ccu1fnt10");
    out.fnt(0);
    // U+81FA is set first but has code 1, because the GB 2312 record sorts before it.
    out.set(1);                 // records: 1410 (kind 2), U+81FA A, U+20021 A, U+81FA B
    out.set(0);
    out.set(2);
    out.set(3);
    out.fnt(4);
    out.set(65);
    out.eop();
    out.post();
    generated(out, 0, 0);
    plane(out, 4, "ccu1fnt10");
    out.post_post();

    conversion c = convert(in, {"-f", "-y"});
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
    // The dropped pair is not counted.
    EXPECT_EQ(stderr_line(c.run.err, "Number"), "Number of Chinese characters=4");
    EXPECT_NE(c.run.err.find("Warning: invalid char no. codes 1 256 of a plane-0 placeholder font (bytes 0..255 "
                             "expected) dropped, first on page 1.\n"),
              std::string::npos)
        << c.run.err;

    // A second document for the failing case: a plane's character with no typeface chosen. The
    // codes 0 and 0 are a valid pair in plane 3, and the message names the full code point,
    // U+30000.
    dvi_builder early;
    early.pre("");
    early.bop();
    plane(early, 2, "ccu3fnt10");
    early.fnt(2);
    early.pair(0x00, 0x00);
    early.eop();
    early.post();
    early.post_post();
    conversion e = convert(early, {"-q", "-f", "-y"});
    EXPECT_EQ(e.run.status, 1);
    EXPECT_EQ(e.run.err, "Chinese character U+30000 set before any valid typeface was chosen "
                         "(\\special{ZiTi=...} missing)!\n");
}

TEST_F(Conversion, GroupsOf128TakeTheFreeFontNumbers)
{
    // 128 characters just fill one font, the 129th needs a second, and 300 need three, the last
    // with 44 characters.
    const struct {
        int characters;
        std::vector<int64_t> numbers;
    } cases[] = {{128, {1}}, {129, {1, 3}}, {300, {1, 3, 4}}};
    for (const auto& k : cases) {
        dvi_builder in, out;
        in.pre("");
        many_characters(in, k.characters, false);
        in.post();
        ordinary_font(in, 0);
        cc10(in, 1);
        ordinary_font(in, 2, "tstfnb");
        in.post_post();

        out.pre("");
        // One definition for each group, in group order, with names counted from 000 whatever the
        // font number is: for 129 characters, number 3 is named abcde001.
        for (size_t i = 0; i < k.numbers.size(); i++)
            generated(out, k.numbers[i], static_cast<int>(i), 1939866, "abcde");
        many_characters(out, k.characters, true, k.numbers);
        out.post();
        for (size_t i = 0; i < k.numbers.size(); i++)
            generated(out, k.numbers[i], static_cast<int>(i), 1939866, "abcde");
        ordinary_font(out, 0);
        ordinary_font(out, 2, "tstfnb");
        out.post_post();

        // The prefix given has seven letters and the names are expected to carry the first five,
        // abcde.
        conversion c = convert(in, {"-f", "-y", "-pabcdefg"});
        expect_sound(c);
        EXPECT_EQ(c.trace, dvi_trace(out.bytes)) << k.characters << " characters";
        EXPECT_EQ(stderr_line(c.run.err, "Number"),
                  "Number of Chinese characters=" + std::to_string(k.characters));
    }
}

// Generated fonts numbered 63, 64, 255 and 256 (the numbers between are
// ordinary fonts), the font changing at every character, over more than an
// input and an output block, with a pair across the input block's end or not.
TEST_F(Conversion, FontSelectionsOfEveryWidthAcrossBlocks)
{
    // The four numbers stand at the limits of the selection commands: 63 is the last with a
    // one-byte form, 64 and 255 need fnt1, and 256 needs fnt2.
    const std::vector<int64_t> numbers = {63, 64, 255, 256};
    // The other 253 numbers up to 256 are occupied by ordinary fonts, which leaves exactly the
    // four wanted numbers as the lowest free ones.
    std::vector<int64_t> ordinary;
    for (int64_t k = 0; k < 257; k++)
        if (std::find(numbers.begin(), numbers.end(), k) == numbers.end())
            ordinary.push_back(k);
    // A round is 128 * 4 pairs of two bytes, 1024 bytes, so the rounds together make 307200 bytes
    // of input.
    const int rounds = 300;  // 1 KB of pairs each
    // The second run has one more byte before the text. That changes the parity of every pair's
    // offset, so a pair lies across a given block end in one of the two runs.
    for (int shift = 0; shift < 2; shift++) {
        dvi_builder in, out;
        in.pre("");
        out.pre("");
        for (size_t g = 0; g < numbers.size(); g++)
            generated(out, numbers[g], static_cast<int>(g));
        in.bop();
        out.bop();
        for (int64_t k : ordinary) {
            ordinary_font(in, k);
            ordinary_font(out, k);
        }
        // The placeholder's number lies above 256, so it does not take one of the four free
        // numbers or shift them.
        cc10(in, 300);
        in.xxx("ZiTi=A");
        for (int i = 0; i < shift; i++) {
            in.byte(147);  // w0, copied
            out.byte(147);
        }
        in.fnt(300);
        for (int round = 0; round < rounds; round++)
            for (int j = 0; j < 128; j++)
                for (size_t g = 0; g < numbers.size(); g++) {
                    // Stepping g in the inner loop moves 128 records on each time, into the next
                    // generated font. Code j of font g is character 1410 + 128 * g + j, and no two
                    // neighbours share a font.
                    chinese(in, 1410 + static_cast<int>(g) * 128 + j);
                    out.fnt(numbers[g]);
                    out.set(j);
                }
        in.eop();
        out.eop();
        in.post();
        out.post();
        for (size_t g = 0; g < numbers.size(); g++)
            generated(out, numbers[g], static_cast<int>(g));
        for (int64_t k : ordinary) {
            ordinary_font(in, k);
            ordinary_font(out, k);
        }
        cc10(in, 300);
        in.post_post();
        out.post_post();
        // Guards the test itself: with a larger block size or fewer rounds the text would fit in
        // one block and the boundary would go untested.
        ASSERT_GT(in.bytes.size(), static_cast<size_t>(IO_BLOCK_SIZE));

        conversion c = convert(in);
        EXPECT_EQ(c.run.status, 0) << c.run.err;  // (more fonts than dvitype holds: no judgement)
        EXPECT_EQ(c.trace, dvi_trace(out.bytes)) << "shift " << shift;
    }
}

// Characters repeated in two placeholder fonts under three typefaces, the font
// or typeface changing every few characters: each one is recorded once for its
// font and kind (a symbol once for all typefaces) and comes out as its record,
// however often a font and typeface meet it again after meeting others.
TEST_F(Conversion, RepeatedCharactersInChangingFontsAndTypefaces)
{
    const int fonts[] = {1, 2};
    const char faces[] = {'A', 'B', 'C'};
    // The values lie at the borders of the table: 93 ends the first row, 1409 is the last symbol,
    // 1410 and 5169 bound level 1, and 5170 and 8177 bound level 2.
    const int indices[] = {0, 5, 93, 1409, 1410, 1411, 2000, 5169, 5170, 6000, 8177};
    struct occurrence {
        int font, face, index;
    };
    std::vector<occurrence> text;
    // A fixed start value gives the same text in every run, so a failure can be repeated.
    unsigned r = 12345;
    // The unsigned product wraps around by definition. Dividing by 65536 drops the low bits, which
    // vary least in such a generator, before the remainder is taken.
    auto next = [&r](unsigned n) { return (r = r * 1103515245u + 12345u) / 65536u % n; };
    int font = 0, face = 0;
    for (int i = 0; i < 3000; i++) {
        // A draw may pick the font already in use, so stretches can last longer than the odds of
        // one in five suggest.
        if (next(5) == 0)
            font = static_cast<int>(next(2));
        if (next(7) == 0)
            face = static_cast<int>(next(3));
        text.push_back({fonts[font], face, indices[next(11)]});
    }
    // The records, sorted by kind, index and font.
    auto kind_of = [](int face, int index) {
        // Symbols are kind 1 under all typefaces. For A, B and C, t is 1, 2 and 3, so level 1 has
        // kinds 2, 4 and 6, and level 2 has 3, 5 and 7.
        int t = 1 + face;
        return index < 1410 ? 1 : index < 5170 ? 2 * t : 2 * t + 1;
    };
    std::set<std::tuple<int, int, int>> records;
    // The tuple's order of kind, index, font is the sorting order of the records, and the set
    // removes the repetitions. Changing the order of the fields would change all expected codes.
    for (const occurrence& o : text)
        records.emplace(kind_of(o.face, o.index), o.index, o.font);
    std::vector<std::tuple<int, int, int>> table(records.begin(), records.end());
    // At most 50 are possible: four symbols in two fonts, and seven other characters in two fonts
    // under three typefaces. More than 128 would need font changes that the loop below does not
    // write.
    ASSERT_LE(table.size(), 128u);  // one generated font, number 0

    dvi_builder in, out;
    in.pre("");
    out.pre("");
    generated(out, 0, 0);
    in.bop();
    out.bop();
    cc10(in, 1);
    cc12(in, 2);
    // Neither value is in use, so the first character writes both the special and the font
    // selection.
    int in_font = -1, in_face = -1;
    for (const occurrence& o : text) {
        if (o.face != in_face)
            in.xxx(std::string("ZiTi=") + faces[o.face]);
        if (o.font != in_font)
            in.fnt(o.font);
        in_font = o.font;
        in_face = o.face;
        in.push();  // (h stays small for dvitype)
        chinese(in, o.index);
        in.right(1000, 1);  // glue, copied
        in.pop();
        out.push();
        // One selection lasts for the page although it stands between push and pop, because pop
        // restores the position and not the font.
        if (&o == &text.front())
            out.fnt(0);
        std::tuple<int, int, int> key(kind_of(o.face, o.index), o.index, o.font);
        // The key is in the table, so lower_bound finds that very entry, and its distance from the
        // start is the character code in font 0.
        out.set(std::lower_bound(table.begin(), table.end(), key) - table.begin());
        out.right(1000, 1);
        out.pop();
    }
    in.eop();
    out.eop();
    in.post();
    out.post();
    generated(out, 0, 0);
    cc10(in, 1);
    cc12(in, 2);
    in.post_post();
    out.post_post();

    conversion c = convert(in, {"-f", "-y"});
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
    EXPECT_EQ(stderr_line(c.run.err, "Number"), "Number of Chinese characters=" + std::to_string(table.size()));
}

TEST_F(Conversion, PendingCodeSurvivesFontsAndPages)
{
    dvi_builder in;
    in.pre("");
    in.bop(1);
    ordinary_font(in, 0);
    cc10(in, 1);
    in.xxx("ZiTi=A");
    in.fnt(1);
    // The first half of a pair. The font change, the ordinary character and the page end that
    // follow must neither use it nor discard it.
    in.set(0x30);
    in.fnt(0);
    in.set(65);
    in.eop();
    in.bop(2);
    in.fnt(1);
    // The pair counts as set here, where its second code is read, so the character appears on page
    // 2 and page 1 keeps just the ordinary one.
    in.set(0x21);      // completes the pair of page 1
    // Nothing is written for this half, and the run still ends well.
    in.set(0x31);      // left pending at the end
    in.eop();
    in.post();
    ordinary_font(in, 0);
    cc10(in, 1);
    in.post_post();

    dvi_builder out;
    out.pre("");
    generated(out, 1, 0);
    out.bop(1);
    ordinary_font(out, 0);
    out.fnt(0);
    out.set(65);
    out.eop();
    out.bop(2);
    // The selection is written on the page where the completed pair is set, as no font is selected
    // at the start of a page.
    out.fnt(1);
    out.set(0);
    out.eop();
    out.post();
    generated(out, 1, 0);
    ordinary_font(out, 0);
    out.post_post();

    conversion c = convert(in);
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
}

TEST_F(Conversion, TypefaceFontNumber65535IsNotNoFont)
{
    // Without a font selected, a character is an ordinary one, even when the
    // typeface font has the number that 16 bits would read as -1. (Such a
    // character is copied as it is, so dvitype would refuse the file.)
    dvi_builder in;
    in.pre("");
    // The definition stands before the first page, and 'C' set in this font must still choose a
    // typeface.
    in.fnt_def(65535, "CCDummy", 0, PT, PT);
    cc10(in, 1);
    in.bop();
    in.set(65);
    in.fnt(65535);
    in.set('C');
    in.fnt(1);
    in.pair(0x30, 0x21);
    in.eop();
    in.post();
    in.post_post();

    dvi_builder out;
    out.pre("");
    generated(out, 0, 0);
    out.bop();
    out.set(65);
    out.fnt(0);
    out.set(0);
    out.eop();
    out.post();
    generated(out, 0, 0);
    out.post_post();

    conversion c = convert(in);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
}

TEST_F(Conversion, EveryCcdummyFontSelectsTypefaces)
{
    // ccdummy loaded at two sizes: both numbers select typefaces, neither is
    // defined or selected in the output.
    dvi_builder in;
    in.pre("");
    dummy(in, 7);
    // The name decides, not the size: 5 pt differs from the 10 pt of the first one.
    in.fnt_def(8, "ccdummy", 0, 5 * PT, 5 * PT);
    cc10(in, 1);
    in.bop();
    in.fnt(7);
    in.set('B');
    in.fnt(1);
    in.pair(0x30, 0x21);
    in.fnt(8);
    in.set('C');
    in.fnt(1);
    in.pair(0x30, 0x21);
    in.eop();
    in.post();
    dummy(in, 7);
    in.fnt_def(8, "ccdummy", 0, 5 * PT, 5 * PT);
    cc10(in, 1);
    in.post_post();

    dvi_builder out;
    out.pre("");
    generated(out, 0, 0);
    out.bop();
    // Typeface B was chosen through number 7 and C through number 8. Neither visit is a font
    // change in the output, so this selection holds for both characters.
    out.fnt(0);
    out.set(0);  // kind 4 sorts before kind 6
    out.set(1);
    out.eop();
    out.post();
    generated(out, 0, 0);
    out.post_post();

    conversion c = convert(in);
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
}

TEST_F(Conversion, NumbersBeyondSixteenBitsAreCopiedFaithfully)
{
    // Codes beyond a TFM's 255 and a stray pre are copied: dvitype would refuse them.
    dvi_builder in;
    in.pre("");
    in.bop();
    // The three definitions all use four-byte numbers, while the output uses the shortest form of
    // each: -1 still needs four bytes, 70000 needs three and 5 needs one.
    in.fnt_def(-1, "tstfnt", 0, PT, PT, 4);
    in.fnt_def(70000, "tstfnt", 0, PT, PT, 4);
    in.fnt_def(5, "tstfnt", 0, PT, PT, 4);
    in.fnt(-1, 4);
    in.set(0x12345, 4);
    // A negative code exists just in the four-byte form, so it cannot be shortened.
    in.put(-1, 4);
    in.fnt(70000, 4);
    in.set(255, 2);
    in.put(5, 3);
    in.fnt(5, 3);
    in.byte(247);  // a stray pre is passed on as its opcode alone
    in.eop();
    in.post();
    in.post_post();

    dvi_builder out;
    out.pre("");
    out.bop();
    out.fnt_def(-1, "tstfnt", 0, PT, PT, 4);
    out.fnt_def(70000, "tstfnt", 0, PT, PT, 3);
    out.fnt_def(5, "tstfnt", 0, PT, PT, 1);
    out.fnt(-1, 4);
    out.set(0x12345, 3);
    out.put(-1, 4);
    out.fnt(70000, 3);
    out.set(255, 1);
    out.put(5, 1);
    // fnt3 5 shrinks to the single byte of fnt_num_5.
    out.fnt(5);
    out.byte(247);
    out.eop();
    out.post();
    out.post_post();

    conversion c = convert(in);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    // Takes the place of dvitype's judgement for this file.
    EXPECT_EQ(dvi_check_links(c.out), "");
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
}

// ---- the numbers of the file ----

TEST_F(Conversion, MagnificationOfTheFileOrOfTheCommandLine)
{
    // In each case s times the magnification is 1939866000, as in 1616555 * 1200 and 969933 *
    // 2000: the generated fonts keep one true size. -m0 means the file's own magnification.
    const struct {
        std::vector<std::string> args;
        uint32_t mag;
        const char* s;  // scaled size of the generated fonts
    } cases[] = {{{"-q", "-f", "-y"}, 1200, "1616555"},
                 {{"-q", "-f", "-y", "-m0"}, 1200, "1616555"},
                 {{"-q", "-f", "-y", "-m1500"}, 1500, "1293244"},
                 {{"-q", "-f", "-y", "-m2000"}, 2000, "969933"}};
    for (const auto& k : cases) {
        dvi_builder in;
        in.pre("mag", 1200);
        in.bop();
        cc10(in, 1);
        in.xxx("ZiTi=A");
        in.fnt(1);
        in.pair(0x30, 0x21);
        in.eop();
        in.post();
        cc10(in, 1);
        in.post_post();
        conversion c = convert(in, k.args);
        expect_sound(c);
        // The two lines are read by position below, so a shorter trace must end the test here.
        ASSERT_GE(c.trace.size(), 2u);
        std::string mag = std::to_string(k.mag);
        EXPECT_EQ(c.trace[0], "pre 2 25400000 473628672 " + mag + " 'mag'");
        EXPECT_EQ(c.trace[1], "fnt_def1 0 tmp000 0 " + std::string(k.s) + " 655360");
        // The blank in the comparison text keeps the post_post line from matching.
        auto post = std::find_if(c.trace.begin(), c.trace.end(),
                                 [](const std::string& l) { return l.compare(0, 5, "post ") == 0; });
        ASSERT_NE(post, c.trace.end());
        // The magnification is stated a second time in the postamble and must be replaced there
        // too.
        EXPECT_NE(post->find(" 25400000 473628672 " + mag + " "), std::string::npos) << *post;
    }
}

TEST_F(Conversion, UnitsOnlyMatterWhenFontsAreGenerated)
{
    // Magnification 0 or num 0 give no sizes; without Chinese none are needed.
    // (dvitype refuses such files, so only the copy is compared.)
    const struct {
        uint32_t mag, num;
    } cases[] = {{0, TEX_NUM}, {1000, 0}};
    for (const auto& k : cases) {
        dvi_builder in;
        in.pre("", k.mag, k.num);
        in.bop();
        ordinary_font(in, 0);
        in.fnt(0);
        in.set(65);
        in.eop();
        in.post();
        in.post_post();
        conversion c = convert(in);
        EXPECT_EQ(c.run.status, 0) << c.run.err;
        // The input already uses the shortest forms and has no placeholder, so the output's trace
        // must equal its own.
        EXPECT_EQ(c.trace, dvi_trace(in.bytes));
    }
}

TEST_F(Conversion, TrailerMakesTheLengthAMultipleOfFour)
{
    std::set<int64_t> trailers;
    // Each additional comment byte lengthens the file by one, so the four runs meet all four
    // remainders modulo 4.
    for (int extra = 0; extra < 4; extra++) {
        dvi_builder in;
        in.pre(std::string(static_cast<size_t>(extra), 'c'));
        in.bop();
        in.eop();
        in.post();
        in.post_post(4);
        conversion c = convert(in);
        expect_sound(c);
        ASSERT_FALSE(c.trace.empty());
        // The trailer's length follows eight characters of label in the last trace line.
        trailers.insert(std::stoll(c.trace.back().substr(8)));
    }
    // At least four trailer bytes are required, and up to three more fill the length: a file that
    // already fits gets 4, not 8.
    EXPECT_EQ(trailers, (std::set<int64_t>{4, 5, 6, 7}));
}

// ---- specials and odd commands ----

TEST_F(Conversion, LongSpecialIsSkippedWithOneWarning)
{
    dvi_builder in;
    in.pre("");
    in.bop();
    ordinary_font(in, 0);
    in.fnt(0);
    // The shortest special that is too long; 65519 bytes, used below, is the longest that is kept.
    in.xxx(std::string(65520, 's'), 4);
    in.set(66);
    // The length fits in two bytes, so xxx3 becomes xxx2.
    in.xxx(std::string(65519, 'k'), 3);
    in.set(67);
    in.eop();
    in.post();
    ordinary_font(in, 0);
    in.post_post();
    conversion c = convert(in, {"-f", "-y"});
    expect_sound(c);
    // The special is met in both passes but must be reported once.
    EXPECT_EQ(count_of(c.run.err, "Warning: "), 1u) << c.run.err;
    // The number in the message is left open because it changes with molveran's own source. The
    // leading carriage return moves back over the progress text.
    EXPECT_TRUE(testing::internal::RE::PartialMatch(
        c.run.err,
        testing::internal::RE("\rWarning: \\\\special string too long \\(ignored\\)! \\(molveran: line [0-9]+\\)\n")))
        << c.run.err;
    dvi_builder out;
    out.pre("");
    out.bop();
    ordinary_font(out, 0);
    out.fnt(0);
    out.set(66);
    out.xxx(std::string(65519, 'k'));
    out.set(67);
    out.eop();
    out.post();
    ordinary_font(out, 0);
    out.post_post();
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
    // The lines before it are pre, bop, fnt_def, fnt and the character 66, so the dropped special
    // has left nothing between them.
    EXPECT_EQ(c.trace[5], "xxx2 [65519 bytes]");
}

TEST_F(Conversion, UndefinedOpcodesAreNotedOnceAndDropped)
{
    dvi_builder in, out;
    for (dvi_builder* b : {&in, &out}) {
        b->pre("");
        b->bop();
        ordinary_font(*b, 0);
        b->fnt(0);
        b->set(65);
        // The sole difference between the two documents: three bytes that are no DVI commands, one
        // of them twice, so that repeated notes can be counted.
        if (b == &in)
            b->byte(250), b->byte(255), b->byte(250);
        b->set(66);
        b->eop();
        b->post();
        ordinary_font(*b, 0);
        b->post_post();
    }
    conversion c = convert(in, {"-f", "-y"});
    expect_sound(c);
    EXPECT_EQ(c.trace, dvi_trace(out.bytes));
    // Each occurrence is noted, but not again when the second pass meets the same byte.
    EXPECT_EQ(count_of(c.run.err, "Undefined command: 0xfa\n"), 2u);  // both of pass 1
    EXPECT_EQ(count_of(c.run.err, "Undefined command: 0xff\n"), 1u);
    EXPECT_EQ(count_of(c.run.err, "Undefined command"), 3u);
}

// ---- code boundaries ----

struct boundary_case {
    // Written as the preamble comment. It matters to the result, because the comment decides which
    // code table applies.
    const char* comment;
    // The sign is just a marker: -1410 sets character 1410 without a ZiTi special. Index 0 could
    // therefore not be tested without a typeface.
    int index;                // set in typeface A, or with no typeface when negative
    const char* outcome;      // "1", "0 warned" or a fatal message
};

class Boundaries : public Conversion, public testing::WithParamInterface<boundary_case> {};

TEST_P(Boundaries, OfTheCodeTable)
{
    const boundary_case& k = GetParam();
    dvi_builder in;
    in.pre(k.comment);
    in.bop();
    cc10(in, 1);
    // Without this special a symbol, such as index 1409, can still be converted, while a level-1
    // character normally cannot.
    if (k.index >= 0)
        in.xxx("ZiTi=A");
    in.fnt(1);
    chinese(in, k.index >= 0 ? k.index : -k.index);
    in.eop();
    in.post();
    in.post_post();
    conversion c = convert(in, {"-f", "-y"});
    std::string outcome = k.outcome;
    // In both of these outcomes the run succeeds: a code outside the table is dropped with a
    // warning. The first character of the outcome is the expected count.
    if (outcome == "1" || outcome == "0 warned") {
        expect_sound(c);
        EXPECT_EQ(stderr_line(c.run.err, "Number"), "Number of Chinese characters=" + outcome.substr(0, 1));
        EXPECT_EQ(count_of(c.run.err, "Warning: invalid char no. (molveran: line "), outcome == "1" ? 0u : 1u);
    } else {
        EXPECT_EQ(c.run.status, 1);
        // The progress text comes first, as -q is not given; the fatal message is what follows the
        // last carriage return.
        EXPECT_EQ(c.run.err.substr(c.run.err.rfind('\r') + 1), outcome + "\n");
    }
}

const char no_typeface[] = "Chinese character 1410 set before any valid typeface was chosen (\\special{ZiTi=...} missing)!";

// A comment that begins with exactly this word, case included, moves two limits: 1410 and 1879
// need no typeface, and the table reaches 8647 (0x7C 0x7E) instead of 8177. One letter less or
// another case leaves the usual limits.
INSTANTIATE_TEST_SUITE_P(
    Vorsteg, Boundaries,
    testing::Values(boundary_case{"TeX output", 8177, "1"}, boundary_case{"TeX output", 8178, "0 warned"},
                    boundary_case{"TeX output", -1409, "1"}, boundary_case{"TeX output", -1410, no_typeface},
                    boundary_case{"Vorsteg 1.0", -1410, "1"}, boundary_case{"Vorsteg", -1879, "1"},
                    boundary_case{"Vorsteg", 8647, "1"}, boundary_case{"Vorsteg", 8648, "0 warned"},
                    boundary_case{"vorsteg", -1410, no_typeface}, boundary_case{"VORSTEG", 8178, "0 warned"},
                    boundary_case{"Vorste", 8178, "0 warned"}));

// ---- refused inputs ----

struct refused_case {
    // Becomes part of the test's name, so after the replacement of other characters by underscores
    // it must differ from the rest.
    const char* what;
    std::function<void(dvi_builder&)> build;
    const char* message;
};

class RefusedInput : public Conversion, public testing::WithParamInterface<refused_case> {};

TEST_P(RefusedInput, EndsWithOneLine)
{
    dvi_builder in;
    GetParam().build(in);
    conversion c = convert(in);
    EXPECT_EQ(c.run.status, 1);
    // The whole of stderr is compared, so a second message or a stray progress text would fail as
    // well.
    EXPECT_EQ(c.run.err, std::string(GetParam().message) + "\n");
}

// A page of a valid document around `body`.
std::function<void(dvi_builder&)> page_with(std::function<void(dvi_builder&)> body)
{
    // The returned function runs long after page_with has ended, so it keeps its own copy of
    // `body`.
    return [body](dvi_builder& b) {
        b.pre("");
        b.bop();
        body(b);
        b.eop();
        b.post();
        b.post_post();
    };
}

const char end_of_input[] =
    "Unexpected end of the input file (no post_post)! in.dvi: the file ends before its postamble";
const char not_dvi[] = "Invalid input file! in.dvi: does not begin with a DVI preamble";

INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedInput,
    testing::Values(
        refused_case{"empty", [](dvi_builder&) {}, not_dvi},
        refused_case{"text", [](dvi_builder& b) { b.text("This is no DVI file."); }, not_dvi},
        refused_case{"id 3",
                     [](dvi_builder& b) {
                         b.pre("");
                         // The second byte of a DVI file is the format's identification, which has
                         // to be 2.
                         b.bytes[1] = 3;
                     },
                     not_dvi},
        refused_case{"no post_post",
                     [](dvi_builder& b) {
                         // The postamble is there but not the command that ends it, so reading
                         // runs into the end of the file.
                         b.pre("");
                         b.bop();
                         b.eop();
                         b.post();
                     },
                     end_of_input},
        refused_case{"special of 2^32-1 bytes",
                     page_with([](dvi_builder& b) {
                         // The length announces 4294967295 bytes and a few follow. The rest of the
                         // document is taken as the special's text, so the end of the file is what
                         // gets reported.
                         b.xxx_header(0xFFFFFFFF, 4);
                         b.text("short");
                     }),
                     end_of_input},
        refused_case{"17 pushes", page_with([](dvi_builder& b) {
                         // '?' puts the current typeface on a stack of 16 places, so the 17th is
                         // one too many. The '>' of a later case takes one off the empty stack.
                         for (int i = 0; i < 17; i++)
                             b.xxx("ZiTi=?");
                     }),
                     "Ziti stack overflow!"},
        refused_case{"17 pushes by ccdummy", page_with([](dvi_builder& b) {
                         dummy(b, 3);
                         b.fnt(3);
                         for (int i = 0; i < 17; i++)
                             b.set('?');
                     }),
                     "Ziti stack overflow!"},
        refused_case{"pop", page_with([](dvi_builder& b) { b.xxx("ZiTi=>"); }), "Ziti stack underflow!"},
        refused_case{"no typeface", page_with([](dvi_builder& b) {
                         cc10(b, 1);
                         b.fnt(1);
                         b.pair(0x30, 0x21);
                     }),
                     no_typeface},
        refused_case{"typeface '1'", page_with([](dvi_builder& b) {
                         cc10(b, 1);
                         // '1' is not accepted as a typeface, so a character after it fails just
                         // as if no special had been given. 0x58 0x21 is index 55 * 94 = 5170, the
                         // first of level 2.
                         b.xxx("ZiTi=1");
                         b.fnt(1);
                         b.pair(0x58, 0x21);
                     }),
                     "Chinese character 5170 set before any valid typeface was chosen (\\special{ZiTi=...} missing)!"},
        refused_case{"placeholder used before its definition", page_with([](dvi_builder& b) {
                         // The number is unknown when the character is set; the definition that
                         // follows shows it to be a placeholder, and the run is refused. An
                         // undefined number that never turns out to be one is copied.
                         b.fnt(5);
                         b.set(0x30);
                         cc10(b, 5);
                     }),
                     "Chinese font 5 used before its definition!"},
        refused_case{"ccdummy used before its definition", page_with([](dvi_builder& b) {
                         b.fnt(300);
                         b.set('A');
                         dummy(b, 300);
                     }),
                     "Chinese font 300 used before its definition!"}),
    [](const testing::TestParamInfo<refused_case>& info) {
        std::string name;
        // Test names may hold only letters, digits and underscores, so "id 3" becomes id_3. The
        // cast is needed because isalnum is undefined for a negative char.
        for (const char* p = info.param.what; *p != '\0'; p++)
            name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(Conversion, EveryTruncatedInputEndsWithOneLine)
{
    dvi_builder full;
    full.pre("cut");
    full.bop();
    cc10(full, 1);
    full.xxx("ZiTi=A");
    full.fnt(1);
    full.pair(0x30, 0x21);
    full.right(-5, 2);
    full.eop();
    full.post();
    cc10(full, 1);
    full.post_post(0);  // the trailer is not read
    size_t complete = full.bytes.size();
    // The lengths run from the empty file to the one lacking just the last byte of post_post.
    for (size_t n = 0; n < complete; n++) {
        dvi_builder cut;
        cut.bytes.assign(full.bytes.begin(), full.bytes.begin() + static_cast<long>(n));
        conversion c = convert(cut);
        ASSERT_EQ(c.run.status, 1) << n << " bytes";
        // The fixed part of the preamble is 15 bytes: opcode, identification, three numbers of
        // four bytes and the comment's length. A shorter file is not recognised as DVI; from 15
        // on, even a cut within the comment counts as an early end.
        ASSERT_EQ(c.run.err, std::string(n < 15 ? not_dvi : end_of_input) + "\n") << n << " bytes";
    }
    dvi_builder cut;
    // The same bytes without any cut are accepted, which shows that the refusals above come from
    // the missing ends.
    cut.bytes.assign(full.bytes.begin(), full.bytes.begin() + static_cast<long>(complete));
    EXPECT_EQ(convert(cut).run.status, 0);
}

// ---- files ----

dvi_builder small_document()
{
    dvi_builder b;
    b.pre("");
    b.bop();
    b.eop();
    b.post();
    b.post_post();
    return b;
}

TEST_F(Conversion, OverwriteIsAskedUnlessYes)
{
    const struct {
        const char* answer;
        // A "y" or "Yes" is accepted, after blanks and in either case. An empty first line is a
        // refusal even if a y follows, and so is the end of the input.
        bool proceeds;
    } cases[] = {{"y\n", true}, {" \t Yes\n", true}, {"\n\ny", false}, {"n\n", false}, {"", false},
                 {"ja\n", false}};
    const std::string question = "Overwrite file \"out.dvi\" (y/n) ? ";
    for (const auto& k : cases) {
        // Written anew for each case, because an accepted answer replaces the file.
        write_text(dir / "out.dvi", "old");
        process_options o;
        o.input = k.answer;
        conversion c = convert(small_document(), {"-q", "-f"}, o);
        if (k.proceeds) {
            expect_sound(c);
            EXPECT_EQ(c.run.err, question) << k.answer;
        } else {
            EXPECT_EQ(c.run.status, 1) << k.answer;
            EXPECT_EQ(c.run.err, question + "Abort!\n");
            // A refusal must leave the old file untouched, so it may not be opened for writing
            // before the answer is known.
            EXPECT_EQ(read_bytes(dir / "out.dvi"), (dvi_bytes{'o', 'l', 'd'}));
        }
    }
    // The last case leaves the old file behind; without removing it the question would be asked
    // again.
    unlink((dir / "out.dvi").c_str());
    conversion c = convert(small_document(), {"-q", "-f"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.run.err, "");  // nothing to overwrite: no question
}

TEST_F(Conversion, InputAndOutputMustDiffer)
{
    write_bytes(dir / "in.dvi", small_document().bytes);
    // Needed so that sub/../in.dvi can be resolved.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
    ASSERT_EQ(symlink("in.dvi", (dir / "link.dvi").c_str()), 0);
    // A hard link has no path in common with the input, so comparing names or resolved paths would
    // not reveal that both are one file.
    ASSERT_EQ(link((dir / "in.dvi").c_str(), (dir / "hard.dvi").c_str()), 0);
    const std::vector<std::string> outputs = {"in.dvi", "in", "./in.dvi", "sub/../in.dvi", "link", "hard.dvi",
                                              dir / "in.dvi"};
    for (const std::string& out : outputs) {
        process_options o;
        // The names are relative to the test's directory, and those without an extension get .dvi.
        o.cwd = dir.path;
        process_result r = run_molveran({"-q", "-f", "-y", "in", out}, o);
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.err, "Input and output file can't be the same!\n") << out;
    }
    // The refusal has to come before the output is opened, or the input would have been emptied.
    EXPECT_EQ(read_bytes(dir / "in.dvi"), small_document().bytes);
}

TEST_F(Conversion, FilesThatCannotBeOpened)
{
    process_options o;
    o.cwd = dir.path;
    process_result r = run_molveran({"-q", "-f", "-y", "nothere", "out"}, o);
    EXPECT_EQ(r.status, 1);
    const std::string message = "Can't open input file \"nothere.dvi\"! No such file or directory\n";
    EXPECT_EQ(r.err.substr(0, message.size()), message);
    // followed by the usage text
    EXPECT_EQ(r.err.substr(message.size(), strlen(banner) + 9), "\n" + std::string(banner) + "\n\nUsage:");

    write_bytes(dir / "in.dvi", small_document().bytes);
    r = run_molveran({"-q", "-f", "-y", "in", "nodir/out"}, o);
    EXPECT_EQ(r.status, 1);
    // Here stderr is compared as a whole: unlike for a missing input, no usage text follows.
    EXPECT_EQ(r.err, "Can't open output file \"nodir/out.dvi\"! No such file or directory\n");
}

TEST_F(Conversion, HostilePathsAreTakenLiterally)
{
    process_options o;
    // The values hold printf directives. Used as a format they would be expanded or read absent
    // arguments; they must come out unchanged.
    o.env = {{"CCPKPATH", "%s%n%x$d%s%n"}, {"CCHZPATH", dir / "%s%n%x"}};
    // -f is left out so that PK generation is on, but without Chinese characters the odd paths
    // raise no message.
    conversion c = convert(small_document(), {"-q", "-y"}, o);
    expect_sound(c);
    EXPECT_EQ(c.run.err, "");

    dvi_builder in;
    in.pre("");
    in.bop();
    cc10(in, 1);
    in.xxx("ZiTi=A");
    in.fnt(1);
    in.pair(0x30, 0x21);
    in.eop();
    in.post();
    in.post_post();
    // One Chinese character makes the font definitions necessary, and the run fails on the file
    // that is not there. The message must show the path literally.
    c = convert(in, {"-q", "-y"}, o);
    EXPECT_EQ(c.run.status, 1);
    EXPECT_NE(c.run.err.find(dir / "%s%n%x/ccfonts.def"), std::string::npos) << c.run.err;
    // One newline means one message.
    EXPECT_EQ(count_of(c.run.err, "\n"), 1u) << c.run.err;
}

// ---- a document typeset by TeX ----

TEST_F(Conversion, DocumentTypesetByTeX)
{
    if (access("/usr/bin/tex", X_OK) != 0)
        GTEST_SKIP() << "no tex";
    // The five records are 1410 and 1411 under A at 10 pt, 1410 under B at 12 pt, symbol 0, and
    // 1411 under B on page two. The last one differs from the first 1411 because typeface B stays
    // chosen after TeX's group has ended.
    write_text(dir / "doc.tex",
               "\\font\\cc=ccfnt10 \\font\\cct=ccfnt12 \\font\\dummy=ccdummy\n"
               "\\special{ZiTi=A}Text {\\cc\\char\"30\\char\"21\\char\"30\\char\"22}\n"
               "{\\dummy B}{\\cct\\char\"30\\char\"21}{\\cc\\char\"21\\char\"21}\n"
               "\\special{color push Black}x\\special{color pop}\n"
               "\\vfill\\eject Page two {\\cc\\char\"30\\char\"22}\n"
               "\\bye\n");
    process_options t;
    t.cwd = dir.path;
    // The trailing colon appends TeX's default font path; without it the plain format's own fonts
    // would not be found.
    t.env = {{"TEXFONTS", std::string(MOLVERAN_TEX_DIR) + ":"}};
    process_result tex = run_process({"/usr/bin/tex", "-interaction=nonstopmode", "doc.tex"}, t);
    ASSERT_EQ(tex.status, 0) << tex.out;
    dvi_bytes doc = read_bytes(dir / "doc.dvi");
    conversion c = convert_dvi(dir.path, doc, {"-f", "-y"});
    expect_sound(c);
    EXPECT_EQ(stderr_line(c.run.err, "Number"), "Number of Chinese characters=5");
    std::vector<std::string> specials, defs;
    for (const std::string& line : c.trace) {
        if (line.compare(0, 3, "xxx") == 0)
            specials.push_back(line);
        // Both placeholder fonts and ccdummy have "cc" in their names, so any definition of theirs
        // left in the output would be collected here.
        if (line.compare(0, 7, "fnt_def") == 0 && line.find("cc") != std::string::npos)
            defs.push_back(line);
    }
    // The ZiTi special is consumed, and the colour specials pass through in their order.
    EXPECT_EQ(specials, (std::vector<std::string>{"xxx1 'color push Black'", "xxx1 'color pop'"}));
    EXPECT_EQ(defs, std::vector<std::string>{});
}

}  // namespace
