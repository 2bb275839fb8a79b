// The piece count, the near-point nudge, and the per-character inset search
// against FreeType on rows of the installed fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bitmap_compare.h"
#include "contour_union.h"
#include "driver_render.h"
#include "gb_map.h"
#include "glyph_bitmap.h"
#include "glyph_outline.h"
#include "outline_gaps.h"
#include "piece_check.h"
#include "pz_build.h"
#include "shape_streams.h"
#include "source_font.h"
#include "test_support.h"

namespace {

TEST(black_pieces, counts_eight_connected_groups) {
    struct piece_case {
        std::vector<std::string> rows;
        int pieces;
    };
    const piece_case cases[] = {
        {{"....", "...."}, 0},
        {{"####", "####"}, 1},
        {{"#..#", "#..#"}, 2},
        {{"#...", ".#..", "..#."}, 1},            // corners touch
        {{"#.#.#", "#.#.#", "#####"}, 1},         // three stems joined below
        {{"#.#", "#.#", "...", "###"}, 3},
        {{"##..##", "..##..", "......", ".#..#."}, 3},
        {{".#.#.", "#...#", ".#.#."}, 2},         // two arcs of corner contacts
        {{"#######.########.#", "........#.......#.", "#########........."}, 2},  // runs across bytes
        {{"#...#", ".#.#.", "..#.."}, 1},         // a V joined at its foot
    };
    for (const piece_case& c : cases) {
        const mono_bitmap bm = from_ascii(c.rows);
        EXPECT_EQ(black_pieces(bm), c.pieces) << c.rows[0];
        // The driver's layout, the bits past the width set to show they are ignored.
        const int row_bytes = (bm.width + 7) / 8;
        std::vector<uint8_t> packed(static_cast<size_t>(row_bytes) * bm.height, 0);
        for (int y = 0; y < bm.height; y++) {
            for (int x = 0; x < row_bytes * 8; x++)
                if (x >= bm.width || bm.at(x, y)) packed[y * row_bytes + x / 8] |= 0x80 >> (x % 8);
        }
        EXPECT_EQ(packed_pieces(packed.data(), bm.width, bm.height), c.pieces) << c.rows[0];
    }
}

TEST(pieces_match, allows_three_percent) {
    struct match_case {
        int pieces, reference;
        bool match;
    };
    const match_case cases[] = {{3, 3, true},   {2, 3, false}, {4, 3, false},  {34, 35, true},
                                {32, 33, false}, {0, 0, true},  {1, 0, false}, {0, 1, false}};
    for (const match_case& c : cases) EXPECT_EQ(pieces_match(c.pieces, c.reference), c.match) << c.pieces << " " << c.reference;
}

outline box(double x0, double y0, double x1, double y1) {
    outline_contour c{{x0, y0}, {}};
    for (grid_point p : {grid_point{x1, y0}, grid_point{x1, y1}, grid_point{x0, y1}}) c.segments.push_back({false, {}, {}, p});
    return {c};
}

outline two_boxes(double gap) {
    outline shape = box(10, 10, 40, 40);
    const outline right = box(40 + gap, 10, 70 + gap, 40);
    shape.insert(shape.end(), right.begin(), right.end());
    return shape;
}

double left_of(const outline_contour& c) {
    double x = c.start.x;
    for (const outline_segment& s : c.segments) x = std::min(x, s.to.x);
    return x;
}

double right_of(const outline_contour& c) {
    double x = c.start.x;
    for (const outline_segment& s : c.segments) x = std::max(x, s.to.x);
    return x;
}

TEST(nudge_near_points, widens_or_closes_narrow_gaps_only) {
    outline apart = two_boxes(1);
    ASSERT_TRUE(nudge_near_points(apart, 3, true));
    EXPECT_GE(left_of(apart[1]) - right_of(apart[0]), 3 - 1e-9);
    EXPECT_NEAR(left_of(apart[0]), 10, 1e-9);  // the far sides stay
    EXPECT_NEAR(right_of(apart[1]), 71, 1e-9);

    outline together = two_boxes(1);
    ASSERT_TRUE(nudge_near_points(together, 3, false));
    EXPECT_LT(left_of(together[1]), right_of(together[0]));
    EXPECT_EQ(remove_overlaps(together), UNION_MERGED);
    EXPECT_EQ(together.size(), 1u);

    outline far = two_boxes(5), alone = box(10, 10, 40, 40);
    const outline far_before = far, alone_before = alone;
    EXPECT_FALSE(nudge_near_points(far, 3, true));
    EXPECT_FALSE(nudge_near_points(alone, 3, false));
    EXPECT_EQ(far.size(), far_before.size());
    EXPECT_EQ(far[1].start, far_before[1].start);
    EXPECT_EQ(alone[0].start, alone_before[0].start);
}

struct row_pieces {
    int off = 0;        // characters whose pieces differ from FreeType's by more than 3%
    double min_f1 = 1;  // the lowest tolerant F1 against FreeType
};

// The row's characters at `size` pixels against FreeType's.
row_pieces pieces_in_row(const build_options& o, int size) {
    std::string error;
    build_report report;
    EXPECT_TRUE(build_pz(o, report, error)) << error;
    driver_font pz;
    EXPECT_EQ(driver_open(pz, o.output), 0);
    source_font font;
    EXPECT_TRUE(source_open(font, o.source, 0, error)) << error;
    std::vector<uint32_t> unicode;
    EXPECT_TRUE(gb_unicode_table(unicode, error));
    row_pieces row;
    mono_bitmap got, want;
    for (int i = 0; i < pz.char_count; i++) {
        const int index = pz.first_char + i;
        EXPECT_TRUE(reference_glyph(font, source_glyph(font, index, unicode[index]), size, size, want));
        EXPECT_EQ(driver_unpack(pz, i, size, size, got), 0);
        row.off += !pieces_match(black_pieces(got), black_pieces(want));
        row.min_f1 = std::min(row.min_f1, compare_bitmaps(got, want).tolerant_f1);
    }
    driver_close(pz);
    source_close(font);
    EXPECT_EQ(row.off, o.piece_size == size && o.inset > 0 ? report.pieces_off : row.off);
    return row;
}

// Rows where the default inset parts or joins strokes at 166 pixels in several
// characters: the search mends them without spoiling a shape (row 40 of Ming
// holds 颧, whose pieces a careless nudge matches at the cost of its shape),
// and what it reports left over is what FreeType's rendering shows.
TEST(piece_search, matches_freetypes_pieces_where_the_plain_inset_does_not) {
    struct row_case {
        const char* font;
        int row;
        int plain_off;  // at least, without the search
    };
    for (const row_case& c : {row_case{HEI_FONT, 37, 5}, row_case{MING_FONT, 29, 5}, row_case{MING_FONT, 40, 1}}) {
        REQUIRE_FONT(c.font);
        SCOPED_TRACE(std::string(c.font) + " row " + std::to_string(c.row));
        build_options o;
        o.source = c.font;
        o.output = scratch_path("row.pz");
        o.range = {c.row, c.row};
        o.piece_size = 0;
        const row_pieces plain = pieces_in_row(o, 166);
        o.piece_size = DEFAULT_PIECE_SIZE;
        const row_pieces searched = pieces_in_row(o, 166);
        EXPECT_GE(plain.off, c.plain_off);
        EXPECT_LE(searched.off, 1);
        EXPECT_GE(searched.min_f1, std::min(plain.min_f1, 0.995));
    }
}

TEST(piece_search, inset_zero_or_size_zero_gives_the_plain_files) {
    REQUIRE_FONT(MING_FONT);
    build_options o;
    o.source = MING_FONT;
    o.range = {29, 29};
    std::string error;
    build_report report;
    for (double inset : {0.0, DEFAULT_INSET}) {
        o.inset = inset;
        o.output = scratch_path("plain.pz");
        o.piece_size = 0;
        ASSERT_TRUE(build_pz(o, report, error)) << error;
        const std::vector<unsigned char> plain = read_bytes(o.output);
        o.output = scratch_path("checked.pz");
        o.piece_size = DEFAULT_PIECE_SIZE;
        ASSERT_TRUE(build_pz(o, report, error)) << error;
        EXPECT_EQ(read_bytes(o.output) == plain, inset == 0) << inset;
        EXPECT_EQ(report.other_inset > 0, inset > 0) << inset;
    }
}

// The check renders through a scratch file: without a place for it the build
// stops with a message that names the way out, and writes nothing.
TEST(piece_search, no_scratch_directory_stops_the_build) {
    REQUIRE_FONT(MING_FONT);
    build_options o;
    o.source = MING_FONT;
    o.output = scratch_path("none.pz");  // before TMPDIR changes: the tests' directory follows it
    std::remove(o.output.c_str());
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/pzmake-test", 1);
    o.range = {16, 16};
    std::string error, unchecked_error;
    build_report report;
    const bool built = build_pz(o, report, error);
    const bool written = file_exists(o.output);
    o.piece_size = 0;
    const bool unchecked = build_pz(o, report, unchecked_error);
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_FALSE(built);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("cannot create a scratch file \"/nonexistent/pzmake-test/"), std::string::npos) << error;
    EXPECT_NE(error.find("--piece-size 0"), std::string::npos) << error;
    EXPECT_TRUE(unchecked) << unchecked_error;
}

// Each character's search is its own: one thread or several give the same
// streams, on a row where many characters take another inset.
TEST(piece_search, results_do_not_depend_on_the_threads) {
    REQUIRE_FONT(HEI_FONT);
    source_font font;
    std::string error;
    ASSERT_TRUE(source_open(font, HEI_FONT, 0, error)) << error;
    std::vector<uint32_t> unicode;
    ASSERT_TRUE(gb_unicode_table(unicode, error));
    std::vector<outline> shapes;
    std::vector<unsigned> glyphs;
    for (int index = 36 * 94; index < 37 * 94; index++) {
        glyphs.push_back(source_glyph(font, index, unicode[index]));
        shapes.emplace_back();
        ASSERT_TRUE(glyph_outline(font, glyphs.back(), shapes.back()));
    }
    shape_options so;
    so.inset = DEFAULT_INSET;
    so.check_size = DEFAULT_PIECE_SIZE;
    so.source = HEI_FONT;
    so.em_top = font.em_top;
    source_close(font);
    std::vector<shape_result> one, several;
    std::vector<outline> copy = shapes;
    so.threads = 1;
    ASSERT_TRUE(shape_streams(copy, glyphs, so, one, error)) << error;
    so.threads = 5;
    ASSERT_TRUE(shape_streams(shapes, glyphs, so, several, error)) << error;
    ASSERT_EQ(one.size(), several.size());
    int other = 0;
    for (size_t i = 0; i < one.size(); i++) {
        EXPECT_EQ(one[i].stream, several[i].stream) << i;
        EXPECT_EQ(one[i].other_inset, several[i].other_inset) << i;
        other += one[i].other_inset;
    }
    EXPECT_GE(other, 5);
}

}  // namespace
