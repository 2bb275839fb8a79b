// Chinese characters: the index and kind of a pair, collection into used_chars,
// its order, and the lookup of the second pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/molveran.h"
#include "base/reports.h"
#include "dvi/chars.h"
#include "dvi/fonts.h"
#include "dvi/output_capture.h"
#include "support/as_program.h"

namespace {

// Makes font k a placeholder font (in the first pass) and selects it.
void select_placeholder_font(font_number k)
{
    char name[] = "ccfnt10";
    int pass = dvi_io.pass;
    set_pass(0);
    define_font(k, 10u << 20, 10u << 16, 10u << 16, 0, 7, name);
    select_font(k);
    set_pass(pass);
}

// Typeface t as \special{ZiTi=...} selects it ('@' + t), or none for -5.
void select_typeface(int t)
{
    if (t == -5)
        reset_typeface_state();
    else
        ziti_select('@' + t);
}

class Collection : public testing::Test {
protected:
    void SetUp() override
    {
        saved = options;
        options.mag = 1000;
        options.dpix = 300;
        set_pass(0);
        reset_pairs();
        select_placeholder_font(7);
    }
    void TearDown() override
    {
        reset_chars();  // what build_used_chars left behind
        options = saved;
        set_pass(0);
        reset_fonts();
    }
    // Sets the pair under typeface t in the first pass and builds used_chars.
    void collect(int t, int first, int second)
    {
        select_typeface(t);
        pair_code(first, 0);
        pair_code(second, 0);
        build_used_chars();
    }
    run_options saved;
};

struct pair_case {
    int typeface, first, second;
    int index, kind;
};

class PairIndex : public Collection, public testing::WithParamInterface<pair_case> {};

TEST_P(PairIndex, GivesIndexAndKind)
{
    const pair_case& c = GetParam();
    collect(c.typeface, c.first, c.second);
    ASSERT_EQ(dvi_chars.used_count, 1);
    EXPECT_EQ(dvi_chars.used_chars[0].code, c.index);
    EXPECT_EQ(dvi_chars.used_chars[0].kind, c.kind);
    EXPECT_EQ(dvi_chars.used_chars[0].font, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PairIndex,
    testing::Values(pair_case{1, 0x21, 0x21, 0, 1},      // first symbol
                    pair_case{-5, 0x21, 0x21, 0, 1},     // symbols need no typeface
                    pair_case{1, 0x2F, 0x7E, 1409, 1},   // last symbol
                    pair_case{1, 0x30, 0x21, 1410, 2},   // first level-1 character
                    pair_case{3, 0x38, 0x21, 2162, 6},
                    pair_case{0, 0x30, 0x21, 1410, 0},   // typeface '@', level 1
                    pair_case{1, 0x57, 0x7E, 5169, 2},   // last level-1 character
                    pair_case{2, 0x58, 0x21, 5170, 5},   // first level-2 character
                    pair_case{0, 0x58, 0x21, 5170, 1},   // '@' level 2 shares kind 1
                    pair_case{26, 0x77, 0x7E, 8177, 53}, // last valid index
                    pair_case{1, 0x21, 300, 267, 1}      // only the index is checked
                    ));

TEST_F(Collection, InvalidPairsWarnAndAreDropped)
{
    const int pairs[][2] = {{0x78, 0x21}, {0x21, 0x20}, {0x20, 0x7E}, {0x21, 0}, {0, 0}};
    for (const auto& p : pairs) {
        testing::internal::CaptureStderr();
        collect(1, p[0], p[1]);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dvi_chars.used_count, 0) << p[0] << " " << p[1];
        EXPECT_TRUE(testing::internal::RE::FullMatch(
            err, testing::internal::RE("Warning: invalid char no\\. \\(molveran: line [0-9]+\\)\n")))
            << err;
        reset_chars();  // what build_used_chars left behind
        reset_reports();
    }
    options.quiet = 1;
    testing::internal::CaptureStderr();
    collect(1, 0x78, 0x21);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Collection, LevelOneOrTwoNeedsATypeface)
{
    const char* message =
        "^Chinese character 1410 set before any valid typeface was chosen "
        "\\(\\\\special\\{ZiTi=...\\} missing\\)!\n$";
    EXPECT_EXIT(as_program([&] { collect(-5, 0x30, 0x21); }), testing::ExitedWithCode(1), message);
    EXPECT_EXIT(as_program([&] { collect(27, 0x30, 0x21); }), testing::ExitedWithCode(1), message);
    EXPECT_EXIT(as_program([&] { collect(-3, 0x58, 0x21); }), testing::ExitedWithCode(1),
                "^Chinese character 5170 set before");
}

TEST_F(Collection, DistinctCharactersCountOnce)
{
    select_typeface(1);
    for (int i = 0; i < 1000; i++) {
        pair_code(0x30, 0);
        pair_code(0x21 + i % 3, i % 2);
    }
    select_typeface(2);  // the same symbol under another typeface is the same record
    pair_code(0x21, 0);
    pair_code(0x21, 0);
    select_typeface(1);
    pair_code(0x21, 0);
    pair_code(0x21, 0);
    select_placeholder_font(8);  // another placeholder font: another record
    pair_code(0x30, 0);
    pair_code(0x21, 0);
    build_used_chars();
    ASSERT_EQ(dvi_chars.used_count, 5);
    std::vector<std::tuple<int, int, font_number>> got;
    for (int i = 0; i < dvi_chars.used_count; i++)
        got.emplace_back(dvi_chars.used_chars[i].kind, dvi_chars.used_chars[i].code,
                         dvi_chars.used_chars[i].font);
    std::vector<std::tuple<int, int, font_number>> expected = {
        {1, 0, 7}, {2, 1410, 7}, {2, 1410, 8}, {2, 1411, 7}, {2, 1412, 7}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(dvi_chars.pk_font_count, 1);
}

// A set of one font and kind keeps its first characters in a sorted array and
// turns into a bit set past 256 of them; at every size, and in every order of
// arrival, the table holds each distinct character once, in its order.
TEST_F(Collection, SetsOfEverySizeHoldEveryCharacterOnce)
{
    std::mt19937 rng(5);
    const struct {
        int count;       // distinct characters
        int first, end;  // drawn from the indices first..end - 1
        int fonts;       // spread over this many placeholder fonts
    } cases[] = {{1, 1410, 5170, 1},    {255, 1410, 5170, 1},  {256, 1410, 5170, 1}, {257, 1410, 5170, 1},
                 {300, 1410, 5170, 1},  {3760, 1410, 5170, 1}, {8178, 0, 8178, 2},   {2000, 0, 8178, 300}};
    for (const auto& c : cases) {
        std::vector<int> indices(static_cast<size_t>(c.end - c.first));
        std::iota(indices.begin(), indices.end(), c.first);
        std::shuffle(indices.begin(), indices.end(), rng);
        indices.resize(static_cast<size_t>(c.count));
        std::set<std::tuple<int, int, font_number>> expected;
        select_typeface(1);
        for (int round = 0; round < 2; round++) {
            for (int i : indices) {
                select_placeholder_font(7 + (i * 7919) % c.fonts);
                pair_code(0x21 + i / 94, 0);
                pair_code(0x21 + i % 94, round);
                expected.emplace(char_kind(i, 1), i, dvi_fonts.cur_in_font);
            }
            std::shuffle(indices.begin(), indices.end(), rng);
        }
        build_used_chars();
        ASSERT_EQ(dvi_chars.used_count, static_cast<int32_t>(expected.size())) << c.count;
        using key = std::tuple<int, int, font_number>;
        std::vector<key> got, want(expected.begin(), expected.end());
        for (int i = 0; i < dvi_chars.used_count; i++)
            got.emplace_back(dvi_chars.used_chars[i].kind, dvi_chars.used_chars[i].code,
                         dvi_chars.used_chars[i].font);
        EXPECT_EQ(got, want) << c.count;
        EXPECT_EQ(dvi_chars.pk_font_count, (dvi_chars.used_count + 127) / 128);
        // The second pass finds every record at its place.
        for (size_t j = 0; j < want.size(); j++) {
            font_number pk_font = FONT_NONE;
            int code = -1;
            lookup_used_char(1, std::get<2>(want[j]), std::get<1>(want[j]), &pk_font, &code);
            ASSERT_EQ(pk_font, dvi_chars.pk_font_numbers[j / 128]) << c.count << " j=" << j;
            ASSERT_EQ(code, static_cast<int>(j % 128)) << c.count << " j=" << j;
        }
        reset_chars();  // what build_used_chars left behind
    }
}

TEST_F(Collection, SecondPassWritesTheGeneratedCharacter)
{
    select_typeface(1);
    auto page = [] {
        pair_code(0x30, 0);
        pair_code(0x22, 0);  // set
        pair_code(0x30, 0);
        pair_code(0x21, 1);  // put: the flag of the second code counts
        pair_code(0x30, 1);
        pair_code(0x21, 0);  // set
    };
    page();
    build_used_chars();
    ASSERT_EQ(dvi_chars.pk_font_count, 1);
    dvi_chars.pk_font_numbers[0] = 70;
    output_capture out;
    forget_output_font();
    page();
    // fnt1 70 once, then set_char 1, put1 0, set_char 0
    EXPECT_EQ(out.take(), (std::vector<uint8_t>{235, 70, 1, 133, 0, 0}));
    EXPECT_EQ(dvi_io.cur_out_font, 70);
    forget_output_font();
}

// The command loop selects a generated font with the bytes that write_fnt
// writes for its number, at every width of the number.
TEST_F(Collection, FontSelectionsAreThoseOfWriteFnt)
{
    const std::vector<font_number> numbers = {0,       63,       64,           255,       256,
                                              65535,   65536,    0xFFFFFF,     0x1000000, INT32_MAX};
    std::vector<used_char> records;
    for (size_t i = 0; i < numbers.size() * 128; i++)
        records.push_back(used_char{7, static_cast<uint16_t>(i), 1});
    load_used_chars(records.data(), static_cast<int32_t>(records.size()), numbers.data());
    output_capture out;  // the second pass
    select_typeface(1);
    const pair_view* view = current_pair_view();
    ASSERT_NE(view, nullptr);
    for (size_t i = 0; i < numbers.size(); i++) {
        write_fnt(numbers[i]);
        std::vector<uint8_t> expected = out.take();
        const font_select& f = view->selects[i];
        EXPECT_EQ(f.number, numbers[i]);
        EXPECT_EQ(std::vector<uint8_t>(f.bytes, f.bytes + f.length), expected) << numbers[i];
    }
    forget_output_font();
}

// ---- order and lookup, on tables built here ----

std::vector<used_char> random_table(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    const uint8_t kinds[] = {1, 2, 3, 53, 246, 247, 0};
    const font_number fonts[] = {0, 1, 2, 65535, -1, 70000};
    std::vector<used_char> v;
    while (v.size() < n) {
        used_char r{fonts[rng() % 6], static_cast<uint16_t>(rng() % 8178), kinds[rng() % 7]};
        bool dup = false;
        for (const used_char& o : v)
            dup = dup || (o.font == r.font && o.code == r.code && o.kind == r.kind);
        if (!dup)
            v.push_back(r);
    }
    return v;
}

bool key_less(const used_char& a, const used_char& b)
{
    return std::make_tuple(a.kind, a.code, a.font) < std::make_tuple(b.kind, b.code, b.font);
}

TEST(UsedChars, SortByKindThenIndexThenFont)
{
    for (size_t n : {0u, 1u, 2u, 3u, 17u, 128u, 1000u}) {
        std::vector<used_char> table = random_table(n, static_cast<unsigned>(n));
        std::vector<used_char> expected = table;
        std::sort(expected.begin(), expected.end(), key_less);
        sort_used_chars(table.data(), static_cast<int32_t>(n));
        for (size_t i = 0; i < n; i++) {
            ASSERT_EQ(table[i].kind, expected[i].kind) << "n=" << n << " i=" << i;
            ASSERT_EQ(table[i].code, expected[i].code) << "n=" << n << " i=" << i;
            ASSERT_EQ(table[i].font, expected[i].font) << "n=" << n << " i=" << i;
        }
    }
}

TEST(UsedChars, KindsCompareAsUnsignedBytes)
{
    used_char low{0, 5, 1}, high{0, 0, 246};
    EXPECT_LT(compare_used(low, high), 0);
    EXPECT_GT(compare_used(high, low), 0);
    used_char a{3, 100, 2}, b{1, 101, 2};
    EXPECT_LT(compare_used(a, b), 0);  // index before font
    used_char c{-1, 100, 2};
    EXPECT_LT(compare_used(c, a), 0);
    EXPECT_EQ(compare_used(a, a), 0);
}

// A sorted table of (font, index, typeface) characters as build_used_chars
// makes it, spread over `fonts` placeholder fonts, each under `typefaces`
// typefaces (one typeface: large sets).
struct lookup_table {
    std::vector<used_char> records;
    std::vector<std::tuple<font_number, int, int>> keys;  // font, index, typeface
    std::vector<font_number> numbers;

    explicit lookup_table(size_t n, size_t fonts = 3, size_t typefaces = 27)
    {
        for (size_t i = 0; i < n; i++) {
            font_number font = static_cast<font_number>(i % fonts);
            size_t j = i / fonts;  // the j-th character of its font
            int index = static_cast<int>(j * 37 % 8178);  // distinct for j < 8178
            int t = static_cast<int>((j % typefaces + static_cast<size_t>(font)) % 27);
            keys.emplace_back(font, index, t);
            records.push_back(used_char{font, static_cast<uint16_t>(index), char_kind(index, t)});
        }
        std::sort(records.begin(), records.end(), key_less);
        for (size_t i = 0; i < (n + 127) / 128; i++)
            numbers.push_back(static_cast<font_number>(3 * i + 1));
        load_used_chars(records.data(), static_cast<int32_t>(n), numbers.data());
    }
    ~lookup_table() { reset_chars(); }
};

// Small sets search their array; large ones have a table of positions, or
// once those tables have taken their share of memory, count bits. The last
// case gives the symbols (one kind under every typeface) of 50 fonts: their
// positions span more than a table entry holds, so those sets count bits too.
TEST(UsedChars, LookupFindsEveryRecord)
{
    const struct {
        size_t n, fonts, typefaces;
    } cases[] = {{1, 3, 27},    {2, 3, 27},        {3, 3, 27},        {129, 3, 27},
                 {300, 3, 27},  {8178, 1, 1},      {3 * 3000, 3, 1},  {80 * 600, 80, 1},
                 {50 * 8178, 50, 1}};
    for (const auto& c : cases) {
        size_t n = c.n;
        lookup_table table(n, c.fonts, c.typefaces);
        for (const auto& key : table.keys) {
            font_number font = std::get<0>(key);
            int index = std::get<1>(key), t = std::get<2>(key);
            used_char probe{font, static_cast<uint16_t>(index), char_kind(index, t)};
            size_t pos = static_cast<size_t>(
                std::lower_bound(table.records.begin(), table.records.end(), probe, key_less) -
                table.records.begin());
            font_number pk_font = FONT_NONE;
            int code = -1;
            lookup_used_char(t, font, index, &pk_font, &code);
            ASSERT_EQ(pk_font, table.numbers[pos / 128]) << "n=" << n << " pos=" << pos;
            ASSERT_EQ(code, static_cast<int>(pos % 128)) << "n=" << n << " pos=" << pos;
        }
    }
}

TEST(UsedChars, LookupOfAnUncollectedCharacterIsFatal)
{
    font_number f;
    int c;
    for (size_t n : {0u, 1u, 300u}) {
        lookup_table table(n);
        EXPECT_EXIT(as_program([&] { lookup_used_char(1, 9, 1500, &f, &c); }), testing::ExitedWithCode(1),
                    "^Unexpected error!\n$")
            << "n=" << n;
    }
    // Level-1 characters of font 0 under typeface 0 in a large set (members
    // 1430..5169): one missing between its members, one just below them.
    lookup_table table(3 * 3000, 3, 1);
    std::set<int> members;
    for (const auto& key : table.keys)
        if (std::get<0>(key) == 0 && std::get<1>(key) >= 1410 && std::get<1>(key) < 5170)
            members.insert(std::get<1>(key));
    int gap = *members.begin() + 1;
    while (members.count(gap) != 0)
        gap++;
    for (int index : {gap, *members.begin() - 1})
        EXPECT_EXIT(as_program([&] { lookup_used_char(0, 0, index, &f, &c); }), testing::ExitedWithCode(1),
                    "^Unexpected error!\n$")
            << index;
}

}  // namespace
