// Files built from the installed fonts, read back through the real driver and
// compared with FreeType's own rendering of the same glyphs.
#include <gtest/gtest.h>

#include <algorithm>

#include "bitmap_compare.h"
#include "driver_render.h"
#include "gb_map.h"
#include "glyph_bitmap.h"
#include "pz_build.h"
#include "source_font.h"
#include "test_support.h"

namespace {

constexpr int ROW = 16;  // the first row of level 1: 94 characters

struct built_file {
    build_report report;
    driver_font pz;
};

void build_and_open(const build_options& o, built_file& f) {
    std::string error;
    ASSERT_TRUE(build_pz(o, f.report, error)) << error;
    ASSERT_EQ(driver_open(f.pz, o.output), 0) << o.output;
    ASSERT_EQ(f.pz.version, o.version);
    ASSERT_EQ(f.pz.first_char, range_first_index(o.range));
    ASSERT_EQ(f.pz.char_count, f.report.chars);
}

build_options row_options(const char* font, int version, int row, const std::string& name) {
    build_options o;
    o.source = font;
    o.output = scratch_path(name);
    o.version = version;
    o.range = {row, row};
    return o;
}

// Builds the file of o and calls check(index, got, want) for each of its
// characters at `size` pixels: the driver's rendering and FreeType's unhinted
// rendering of the source glyph.
template <typename Check>
void for_each_rendering(const build_options& o, int size, Check check) {
    REQUIRE_FONT(o.source.c_str());
    built_file f;
    build_and_open(o, f);
    source_font font;
    std::string error;
    ASSERT_TRUE(source_open(font, o.source, 0, error)) << error;
    std::vector<uint32_t> unicode;
    ASSERT_TRUE(gb_unicode_table(unicode, error));
    mono_bitmap got, want;
    for (int i = 0; i < f.pz.char_count; i++) {
        const int index = f.pz.first_char + i;
        ASSERT_TRUE(reference_glyph(font, source_glyph(font, index, unicode[index]), size, size, want));
        ASSERT_EQ(driver_unpack(f.pz, i, size, size, got), 0) << "index " << index;
        check(index, got, want);
    }
    driver_close(f.pz);
    source_close(font);
}

// Every character of the row at `size` pixels through the driver against
// FreeType's unhinted rendering of the source glyph.
void expect_row_matches(const char* font_path, int version, int size, double min_f1) {
    for_each_rendering(row_options(font_path, version, ROW, "row.pz"), size,
                       [&](int index, const mono_bitmap& got, const mono_bitmap& want) {
                           const match_scores s = compare_bitmaps(got, want);
                           EXPECT_GE(s.tolerant_f1, min_f1) << "version " << version << " index " << index << " at " << size;
                           EXPECT_GE(s.iou, 0.4) << "version " << version << " index " << index << " at " << size;
                       });
}

class outline_round_trip : public testing::TestWithParam<int> {};

TEST_P(outline_round_trip, every_character_of_a_row_matches_freetype) {
    expect_row_matches(MING_FONT, GetParam(), 48, 0.97);
}

INSTANTIATE_TEST_SUITE_P(versions, outline_round_trip, testing::Values(1, 2, 3));

TEST(outline_round_trip, overlapping_strokes_are_filled) {
    // Hei draws many characters with crossing strokes, which the driver's
    // even-odd fill would leave white where they cross.
    expect_row_matches(HEI_FONT, 1, 167, 0.99);
}

// The weight of a row of characters through the driver against FreeType's.
struct row_weight {
    double black_ratio = 0;  // the driver's black pixels / FreeType's
    double mean_iou = 0;
    int lost = 0;            // FreeType's pieces left all white
};

row_weight weigh_row(const char* font_path, double inset, int size) {
    build_options o = row_options(font_path, 1, ROW, "weight.pz");
    o.inset = inset;
    long black = 0, ref_black = 0;
    row_weight w;
    int n = 0;
    for_each_rendering(o, size, [&](int, const mono_bitmap& got, const mono_bitmap& want) {
        black += black_pixels(got);
        ref_black += black_pixels(want);
        w.mean_iou += compare_bitmaps(got, want).iou;
        w.lost += lost_pieces(got, want);
        n++;
    });
    w.black_ratio = ref_black ? double(black) / ref_black : 0;
    w.mean_iou = n ? w.mean_iou / n : 0;
    return w;
}

// The driver blackens every pixel an edge touches, half a pixel beyond each
// edge of a stroke: the outlines as drawn come out a third too heavy at text
// size. The default inset brings them near FreeType's weight at text size
// without thinning them below it at large sizes, and loses no stroke or dot.
TEST(stroke_weight, default_inset_comes_near_freetype) {
    for (const char* font : {MING_FONT, HEI_FONT}) {
        SCOPED_TRACE(font);
        const row_weight plain42 = weigh_row(font, 0, 42), thin42 = weigh_row(font, DEFAULT_INSET, 42);
        EXPECT_GT(plain42.black_ratio, 1.3);
        EXPECT_LT(thin42.black_ratio, plain42.black_ratio - 0.1);
        EXPECT_GT(thin42.mean_iou, plain42.mean_iou + 0.03);
        const row_weight thin166 = weigh_row(font, DEFAULT_INSET, 166);
        EXPECT_GT(thin166.black_ratio, 0.92);
        EXPECT_LT(thin166.black_ratio, 1.0);
        EXPECT_EQ(thin42.lost + thin166.lost, 0);
    }
}

TEST(bitmap_round_trip, design_size_gives_freetype_monochrome_exactly) {
    REQUIRE_FONT(MING_FONT);
    built_file f;
    build_and_open(row_options(MING_FONT, 0, ROW, "bitmap.pz"), f);
    EXPECT_FALSE(f.report.from_strike);
    source_font font;
    std::string error;
    ASSERT_TRUE(source_open(font, MING_FONT, 0, error));
    std::vector<uint32_t> unicode;
    ASSERT_TRUE(gb_unicode_table(unicode, error));
    bool strike = true;
    ASSERT_TRUE(bitmap_setup(font, 40, 40, strike, error));
    mono_bitmap got, want;
    for (int i = 0; i < f.pz.char_count; i++) {
        const int index = f.pz.first_char + i;
        ASSERT_TRUE(bitmap_glyph(font, source_glyph(font, index, unicode[index]), 40, 40, want));
        ASSERT_EQ(driver_unpack(f.pz, i, 40, 40, got), 0) << "index " << index;
        EXPECT_EQ(ascii_rows(got), ascii_rows(want)) << "index " << index;
    }
    driver_close(f.pz);
    source_close(font);
}

TEST(bitmap_round_trip, strike_of_the_design_size_is_used) {
    REQUIRE_FONT(MING_FONT);
    built_file f;
    build_options o = row_options(MING_FONT, 0, ROW, "strike.pz");
    o.cell_width = o.cell_height = 16;  // UMing has strikes of 11 to 16 pixels
    build_and_open(o, f);
    EXPECT_TRUE(f.report.from_strike);
    source_font font;
    std::string error;
    ASSERT_TRUE(source_open(font, MING_FONT, 0, error));
    std::vector<uint32_t> unicode;
    ASSERT_TRUE(gb_unicode_table(unicode, error));
    bool strike = false;
    ASSERT_TRUE(bitmap_setup(font, 16, 16, strike, error));
    ASSERT_TRUE(strike);
    mono_bitmap got, want;
    const int index = range_first_index(o.range);
    ASSERT_TRUE(bitmap_glyph(font, source_glyph(font, index, unicode[index]), 16, 16, want));
    ASSERT_EQ(driver_unpack(f.pz, 0, 16, 16, got), 0);
    EXPECT_EQ(ascii_rows(got), ascii_rows(want));
    driver_close(f.pz);
    source_close(font);
}

TEST(empty_characters, positions_without_a_character_are_white) {
    // Row 55 ends at cell 89: cells 90 to 94 hold no GB 2312 character. Row 10
    // is unassigned entirely.
    REQUIRE_FONT(KAI_FONT);
    for (int version : {0, 1, 2, 3}) {
        built_file f;
        build_and_open(row_options(KAI_FONT, version, 55, "row55.pz"), f);
        EXPECT_EQ(f.report.unassigned, 5);
        EXPECT_EQ(f.report.missing, 0);
        mono_bitmap got;
        for (int i = 89; i < 94; i++) {
            ASSERT_EQ(driver_unpack(f.pz, i, 30, 30, got), 0) << "version " << version;
            EXPECT_EQ(std::count(got.pixels.begin(), got.pixels.end(), 1), 0) << "version " << version;
        }
        ASSERT_EQ(driver_unpack(f.pz, 88, 30, 30, got), 0);
        EXPECT_GT(std::count(got.pixels.begin(), got.pixels.end(), 1), 0) << "version " << version;
        driver_close(f.pz);
    }
}

TEST(symbols, kind_one_file_covers_every_index_as_version_2) {
    REQUIRE_FONT(MING_FONT);
    built_file f;
    build_options o = row_options(MING_FONT, 2, 1, "all.pz");
    o.range = {1, 87};
    build_and_open(o, f);
    EXPECT_EQ(f.report.chars, 8178);
    EXPECT_GT(f.report.record_size, 0);
    mono_bitmap got;
    for (int index : {0, 1410, 5170, 8177}) {  // ideographic space, the first of level 1 and 2, the last
        ASSERT_EQ(driver_unpack(f.pz, index, 40, 40, got), 0) << index;
        EXPECT_EQ(std::count(got.pixels.begin(), got.pixels.end(), 1) > 0, index != 0) << index;
    }
    driver_close(f.pz);
}

TEST(vorsteg, raised_rows_hold_the_characters_five_rows_up) {
    REQUIRE_FONT(MING_FONT);
    mono_bitmap plain, raised;
    built_file f;
    build_and_open(row_options(MING_FONT, 1, ROW, "plain.pz"), f);
    ASSERT_EQ(driver_unpack(f.pz, 0, 40, 40, plain), 0);
    driver_close(f.pz);
    build_options o = row_options(MING_FONT, 1, ROW + 5, "raised.pz");
    o.vorsteg = true;
    build_and_open(o, f);
    EXPECT_EQ(f.pz.first_char, 1880);
    ASSERT_EQ(driver_unpack(f.pz, 0, 40, 40, raised), 0);
    driver_close(f.pz);
    EXPECT_EQ(ascii_rows(raised), ascii_rows(plain));
}

}  // namespace
