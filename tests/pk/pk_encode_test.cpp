// pkbitimage: golden rasters, the limits of its fixed storage, and round trips
// through an independent PK decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pk/pk_bitmaps.h"
#include "pk/pk_encode.h"
#include "support/pk_reader.h"
#include "support/as_program.h"

namespace {

struct encoded {
    std::vector<uint8_t> raster;
    int dyn_f;
    int first_black;
};

encoded encode(const test_bitmap& b)
{
    static std::vector<uint8_t> out(PK_OUT_SIZE);
    encoded e{};
    uint32_t n = pkbitimage(b.bytes.data(), out.data(), static_cast<int16_t>(b.width),
                            static_cast<int16_t>(b.height), &e.dyn_f, &e.first_black);
    e.raster.assign(out.begin(), out.begin() + n);
    return e;
}

test_bitmap bytes_bitmap(int width, int height, std::vector<uint8_t> bytes)
{
    return {width, height, std::move(bytes)};
}

// One row: `white` white pixels, then `black` black ones.
test_bitmap one_row(int white, int black)
{
    test_bitmap b = blank_bitmap(white + black, 1);
    fill_box(b, white, 0, white + black, 1);
    return b;
}

struct golden_case {
    const char* name;
    test_bitmap bitmap;
    int dyn_f;
    int first_black;
    std::vector<uint8_t> raster;
};

void PrintTo(const golden_case& c, std::ostream* os)
{
    *os << c.name;
}

class EncodeGolden : public ::testing::TestWithParam<golden_case> {};

TEST_P(EncodeGolden, GivesTheExpectedRaster)
{
    const golden_case& c = GetParam();
    encoded e = encode(c.bitmap);
    EXPECT_EQ(e.dyn_f, c.dyn_f);
    EXPECT_EQ(e.first_black, c.first_black);
    EXPECT_EQ(e.raster, c.raster);
}

INSTANTIATE_TEST_SUITE_P(
    Pk, EncodeGolden,
    ::testing::Values(
        // One white run of 100: two nybbles for dyn_f 0..7, so dyn_f 0.
        golden_case{"all_white_10x10", blank_bitmap(10, 10), 0, 0, {0x73}},
        // Run 4, repeat 2, run 4: tied costs for dyn_f 4..13 go to 4.
        golden_case{"f0_rows", bytes_bitmap(8, 3, {0xF0, 0xF0, 0xF0}), 4, 128, {0x4E, 0x24}},
        // Run 2, repeat 1, run 4, run 2: two bytes packed, as long as raw.
        golden_case{"3c_rows_go_raw", bytes_bitmap(8, 2, {0x3C, 0x3C}), 14, 0, {0x3C, 0x3C}},
        // One pixel per row, one black run of 40.
        golden_case{"one_pixel_column", bytes_bitmap(1, 40, std::vector<uint8_t>(40, 0x80)), 0,
                    128, {0x37}},
        // Identical black rows are never repeats: one run of 64.
        golden_case{"black_rows_one_run", bytes_bitmap(16, 4, std::vector<uint8_t>(8, 0xFF)), 0,
                    128, {0x4F}},
        // Set spare bits do not stop a row from being uniform: one run of 36.
        golden_case{"black_rows_spare_bits_set",
                    bytes_bitmap(12, 3, std::vector<uint8_t>(6, 0xFF)), 0, 128, {0x33}},
        // The repeat count moves before the black run inside the row: W4 [2] B4 W4.
        golden_case{"repeat_before_run_inside_row",
                    bytes_bitmap(12, 3, {0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00}), 4, 0,
                    {0x4E, 0x24, 0x40}},
        // Row 1 differs from row 0 in a spare bit only, so only row 2 repeats:
        // W4 B4 W8 [1] B4 W4 under dyn_f 8.
        golden_case{"spare_bits_break_repeat",
                    bytes_bitmap(12, 3, {0x0F, 0x00, 0x0F, 0x01, 0x0F, 0x01}), 8, 0,
                    {0x44, 0x8F, 0x44}},
        // A white run of 400 needs the large form: 0 C F under dyn_f 0.
        golden_case{"large_form_run", blank_bitmap(20, 20), 0, 0, {0x0C, 0xF0}},
        // 208 is the largest two-nybble value under dyn_f 0: W208 B1 costs 4
        // nybbles there and under dyn_f 1, so dyn_f 0.
        golden_case{"two_nybble_limit", one_row(208, 1), 0, 0, {0xDF, 0x10}},
        // 448 is the largest three-nybble value under dyn_f 0 (five under 1 and
        // up): W448 B5 costs 5 nybbles under 0 against 6 under 5.
        golden_case{"three_nybble_limit", one_row(448, 5), 0, 0, {0x0F, 0xF1, 0x40}}),
    [](const ::testing::TestParamInfo<golden_case>& param_info) { return std::string(param_info.param.name); });

TEST(PkEncodeLimits, TakesHeightOf4096Rows)
{
    test_bitmap b = blank_bitmap(8, PK_MAX_ROWS);
    fill_box(b, 2, 0, 5, PK_MAX_ROWS);
    encoded e = encode(b);
    std::vector<uint8_t> back;
    ASSERT_EQ(pk_decode_raster(e.raster.data(), e.raster.size(), e.dyn_f, e.first_black, b.width,
                               b.height, &back),
              "");
    EXPECT_EQ(back, b.bytes);
}

TEST(PkEncodeLimitsDeathTest, HeightOf4097RowsIsFatal)
{
    test_bitmap b = blank_bitmap(8, PK_MAX_ROWS + 1);
    EXPECT_EXIT(as_program([&] { encode(b); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("pkbitimage(): Insufficient size of rep[]!\n\n"));
}

// Rows alternating AA and 55 hex: w runs per row, one merged at each row end,
// so r rows make (w - 1)r + 1 run counts.
test_bitmap stripes(int rows, int width = 8)
{
    test_bitmap b = blank_bitmap(width, rows);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < row_bytes(width); x++)
            b.bytes[static_cast<size_t>(y * row_bytes(width) + x)] = (y % 2 == 0) ? 0xAA : 0x55;
    return b;
}

TEST(PkEncodeLimits, Takes4096RunCounts)
{
    test_bitmap b = stripes(585); // 4096 entries
    encoded e = encode(b);
    EXPECT_EQ(e.dyn_f, 14);
    EXPECT_EQ(e.raster, b.bytes);
}

TEST(PkEncodeLimitsDeathTest, The4097thRunCountIsFatal)
{
    test_bitmap b = stripes(586); // 4103 entries
    EXPECT_EXIT(as_program([&] { encode(b); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("**Too many run counts found.\n"));
}

// 64 pixels wide: every row is one word of 64 changes, so 65 rows make exactly
// 4096 run counts and the 66th row passes the limit in the middle of a word.
TEST(PkEncodeLimits, Takes4096RunCountsFromWholeWordsOfChanges)
{
    test_bitmap b = stripes(65, 64);
    encoded e = encode(b);
    EXPECT_EQ(e.dyn_f, 14);
    EXPECT_EQ(e.raster, b.bytes);
}

TEST(PkEncodeLimitsDeathTest, RunCountsPastTheLimitInAWordAreFatal)
{
    test_bitmap b = stripes(66, 64); // 4159 entries
    EXPECT_EXIT(as_program([&] { encode(b); }), ::testing::ExitedWithCode(1),
                ::testing::Eq("**Too many run counts found.\n"));
}

TEST(PkEncodeLimitsDeathTest, EmptyBitmapIsFatal)
{
    test_bitmap b = blank_bitmap(1, 1);
    uint8_t out[16];
    int dyn_f, first_black;
    EXPECT_EXIT(as_program([&] { pkbitimage(b.bytes.data(), out, 0, 1, &dyn_f, &first_black); }),
                ::testing::ExitedWithCode(1),
                ::testing::Eq("pkbitimage(): Invalid bitmap size!\n"));
    EXPECT_EXIT(as_program([&] { pkbitimage(b.bytes.data(), out, 1, 0, &dyn_f, &first_black); }),
                ::testing::ExitedWithCode(1),
                ::testing::Eq("pkbitimage(): Invalid bitmap size!\n"));
}

// Nybbles of the packed number n under dyn_f d, straight from the PK definition.
int packed_nybbles(uint32_t n, int d)
{
    uint32_t ud = static_cast<uint32_t>(d);
    if (n <= ud)
        return 1;
    if (n <= (13 - ud) * 16 + ud)
        return 2;
    uint32_t v = n - (13 - ud) * 16 - ud + 15;
    int digits = 0;
    for (; v != 0; v >>= 4)
        digits++;
    return 2 * digits - 1;
}

// Nybbles that the entries take under dyn_f d.
uint32_t entry_nybbles(const std::vector<pk_entry>& entries, int d)
{
    uint32_t nybbles = 0;
    for (const pk_entry& e : entries) {
        if (!e.repeat)
            nybbles += static_cast<uint32_t>(packed_nybbles(e.value, d));
        else
            nybbles += e.value == 1 ? 1 : 1 + static_cast<uint32_t>(packed_nybbles(e.value, d));
    }
    return nybbles;
}

// Decodes what the encoder wrote and compares it with the bitmap; for packed
// rasters also checks that no other dyn_f would send the same entries in fewer
// nybbles (ties to the smaller dyn_f) and that raw would have been longer.
void expect_round_trip(const test_bitmap& b)
{
    SCOPED_TRACE(std::to_string(b.width) + "x" + std::to_string(b.height));
    encoded e = encode(b);
    std::vector<uint8_t> back;
    std::vector<pk_entry> entries;
    ASSERT_EQ(pk_decode_raster(e.raster.data(), e.raster.size(), e.dyn_f, e.first_black, b.width,
                               b.height, &back, &entries),
              "");
    ASSERT_EQ(back, without_spare_bits(b));
    EXPECT_EQ(e.first_black, (b.bytes[0] & 0x80) ? 128 : 0);
    uint32_t raw = (static_cast<uint32_t>(b.width * b.height) + 7) / 8;
    if (e.dyn_f == 14)
        return;
    EXPECT_LT(e.raster.size(), raw);
    uint32_t chosen = entry_nybbles(entries, e.dyn_f);
    EXPECT_EQ((chosen + 1) / 2, e.raster.size());
    for (int d = 0; d < 14; d++) {
        uint32_t other = entry_nybbles(entries, d);
        if (d < e.dyn_f)
            EXPECT_GT(other, chosen) << "dyn_f " << d;
        else
            EXPECT_GE(other, chosen) << "dyn_f " << d;
    }
}

TEST(PkEncodeRoundTrip, NoiseOfEverySmallSize)
{
    std::mt19937 rng(1);
    for (int w = 1; w <= 40; w++)
        for (int h : {1, 2, 3, 7, 8, 9, 40}) {
            for (double black : {0.02, 0.5, 0.98}) {
                test_bitmap b = noise_bitmap(w, h, black, rng);
                scramble_spare_bits(b, rng);
                expect_round_trip(b);
            }
        }
}

TEST(PkEncodeRoundTrip, RepeatedRowsOfNoise)
{
    std::mt19937 rng(2);
    for (int w : {3, 8, 13, 42, 64, 83}) {
        test_bitmap b = blank_bitmap(w, 60);
        int stride = row_bytes(w);
        for (int y = 0; y < b.height; y++) {
            if (y % 7 != 0) {
                std::copy(b.bytes.begin() + (y - 1) * stride, b.bytes.begin() + y * stride,
                          b.bytes.begin() + y * stride);
                continue;
            }
            for (int x = 0; x < w; x++)
                if (rng() % 3 == 0)
                    set_pixel(b, x, y);
        }
        expect_round_trip(b);
    }
}

TEST(PkEncodeRoundTrip, GlyphsOfManySizes)
{
    std::mt19937 rng(3);
    for (int size : {5, 12, 24, 31, 32, 33, 42, 50, 64, 83, 100, 127, 128, 167, 200, 255, 256})
        for (int variant = 0; variant < 4; variant++) {
            int w = size + variant % 2 * 7;
            int h = size + variant / 2 * 5;
            test_bitmap b = glyph_bitmap(w, h, rng);
            scramble_spare_bits(b, rng);
            expect_round_trip(b);
        }
}

TEST(PkEncodeRoundTrip, OneColourAndSinglePixels)
{
    for (int w : {1, 7, 8, 9, 300})
        for (int h : {1, 2, 300}) {
            test_bitmap white = blank_bitmap(w, h);
            expect_round_trip(white);
            test_bitmap black = white;
            fill_box(black, 0, 0, w, h);
            expect_round_trip(black);
            test_bitmap dot = white;
            set_pixel(dot, w - 1, h - 1);
            expect_round_trip(dot);
        }
}

// A bitmap `width` pixels wide whose pixels, row after row, are runs of the
// given lengths, white first; what is left of the last row stays white.
test_bitmap stream_bitmap(int width, const std::vector<uint32_t>& runs)
{
    uint64_t total = 0;
    for (uint32_t r : runs)
        total += r;
    test_bitmap b = blank_bitmap(width, static_cast<int>((total + width - 1) / width));
    uint64_t pos = 0;
    bool black = false;
    for (uint32_t r : runs) {
        for (uint64_t i = pos; black && i < pos + r; i++)
            set_pixel(b, static_cast<int>(i % width), static_cast<int>(i / width));
        pos += r;
        black = !black;
    }
    return b;
}

// The scan reads 64 pixels at a time and masks the last word of a row: colour
// changes in the first and last columns of words and rows, single-pixel runs
// there, and rows that differ from the row above in spare bits only.
TEST(PkEncodeRoundTrip, ChangesAtWordEdgesAndRowEnds)
{
    std::mt19937 rng(4);
    for (int w : {63, 64, 65, 127, 128, 129, 191, 200})
        for (int c : {1, 62, 63, 64, 65, 126, 127, 128, 129, 190, 191, 198, 199}) {
            if (c >= w)
                continue;
            test_bitmap b = blank_bitmap(w, 7);
            fill_box(b, c, 0, w, 2); // rows 0 and 1: black from column c
            set_pixel(b, c, 2);      // row 2: black at c only
            fill_box(b, 0, 3, c, 4); // row 3: black up to c
            fill_box(b, 0, 4, c, 5); // row 4: all black but c
            fill_box(b, c + 1, 4, w, 5);
            fill_box(b, c - 1, 5, c + 1, 7); // rows 5 and 6: black at c - 1 and c
            expect_round_trip(b);
            scramble_spare_bits(b, rng);
            expect_round_trip(b);
        }
}

// Runs of a length next to each step of the packed lengths (d and d + 1,
// 208 - 15d and one more, 253 to 256, and the limits of the three-, five- and
// seven-nybble forms, 448 - 15d, 4288 - 15d and 65728 - 15d), many of them,
// alone and each followed by one to three runs of 1 or of 13 (so that every
// dyn_f gets its turn): the dyn_f chosen must be the cheapest for them. The
// lists are longer than the writer takes at a time, and a leading run of 1 or
// none varies where they are cut.
TEST(PkEncodeRoundTrip, RunsNextToEveryLengthStep)
{
    std::mt19937 rng(5);
    std::vector<uint32_t> lengths = {253, 254, 255, 256};
    for (uint32_t d = 0; d < 14; d++)
        for (uint32_t v : {d, d + 1, 208 - 15 * d, 209 - 15 * d, 448 - 15 * d, 449 - 15 * d})
            if (v > 0)
                lengths.push_back(v);
    for (uint32_t v : {4288u - 15 * 13, 4289u - 15 * 13, 4288u, 4289u, 65728u - 15 * 7, 65729u})
        lengths.push_back(v);
    struct mix {
        uint32_t filler;
        int per_run;
    };
    for (uint32_t v : lengths)
        for (mix m : {mix{0, 0}, mix{1, 1}, mix{1, 3}, mix{13, 1}, mix{13, 2}, mix{13, 3}}) {
            std::vector<uint32_t> runs;
            if (rng() % 2)
                runs.push_back(1);
            int count = v < 256 ? 300 : v < 4096 ? 40 : 6;
            for (int i = 0; i < count; i++) {
                runs.push_back(v);
                runs.insert(runs.end(), static_cast<size_t>(m.per_run), m.filler);
            }
            SCOPED_TRACE("runs of " + std::to_string(v) + ", " + std::to_string(m.per_run)
                         + " of " + std::to_string(m.filler));
            expect_round_trip(stream_bitmap(v < 256 ? 97 : 1001, runs));
        }
}

// A row repeated k more times, for k next to the steps of the packed lengths:
// a repeat count is a packed number too, 15 alone for one row.
TEST(PkEncodeRoundTrip, RepeatCountsNextToEveryLengthStep)
{
    for (int k : {1, 2, 13, 14, 193, 194, 208, 209, 253, 254, 255, 256, 257, 448, 449, 4093}) {
        test_bitmap b = blank_bitmap(21, k + 3);
        fill_box(b, 0, 0, 21, 1);
        fill_box(b, 3, 1, 10, k + 2); // rows 1 to k + 1 alike
        set_pixel(b, 20, k + 2);
        SCOPED_TRACE("repeat of " + std::to_string(k));
        expect_round_trip(b);
    }
}

} // namespace
