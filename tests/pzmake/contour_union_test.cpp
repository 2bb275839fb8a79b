// Overlap removal: the even-odd fill of the result must cover exactly what the
// nonzero fill of the input covered. FreeType renders both.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>

#include "contour_union.h"
#include "gb_map.h"
#include "glyph_outline.h"
#include "source_font.h"
#include "test_support.h"

namespace {

// Checks remove_overlaps by drawing its input and its result and counting the pixels that differ.
// render converts an outline to FreeType's arrays and rasterizes it under either fill rule;
// fill_difference draws the input nonzero and the result even-odd. Shapes come from small builders
// with known coordinates, and at the end from glyphs of a real font. remove_overlaps changes its
// argument in place, so a test that compares fills has to keep or rebuild the input.
constexpr int SIZE = 256;  // one pixel per grid unit

mono_bitmap render(const outline& shape, bool even_odd) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    const auto add = [&](grid_point p, char tag) {
        // FreeType counts in 1/64 pixel with y upwards, while the grid's y runs downwards. The
        // point (10, 20) becomes (640, 15104), since (256 - 20) * 64 = 15104.
        points.push_back({std::lround(p.x * 64), std::lround((SIZE - p.y) * 64)});
        tags.push_back(tag);
    };
    for (const outline_contour& c : shape) {
        add(c.start, FT_CURVE_TAG_ON);
        for (const outline_segment& s : c.segments) {
            if (s.curve) {
                // FreeType expects cubic control points in pairs between two on-curve points, so
                // both are added before the end point.
                add(s.c1, FT_CURVE_TAG_CUBIC);
                add(s.c2, FT_CURVE_TAG_CUBIC);
            }
            add(s.to, FT_CURVE_TAG_ON);
        }
        // FreeType wants the index of each contour's last point, not a count: two squares of 4
        // points give 3 and 7.
        ends.push_back(static_cast<short>(points.size() - 1));
    }
    FT_Library lib;
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Outline o{};
    o.n_contours = static_cast<short>(ends.size());
    o.n_points = static_cast<short>(points.size());
    // The outline only borrows the vectors' storage, so they must not grow or go away before the
    // drawing is done.
    o.points = points.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = even_odd ? FT_OUTLINE_EVEN_ODD_FILL : 0;
    // FreeType draws into this buffer without clearing it first, so it has to start at zero.
    std::vector<unsigned char> gray(SIZE * SIZE, 0);
    FT_Bitmap bm{};
    bm.rows = bm.width = SIZE;
    // One byte per pixel makes the pitch equal to the width. A positive pitch puts the top row
    // first, the order in which the loop below copies the pixels.
    bm.pitch = SIZE;
    bm.buffer = gray.data();
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    bm.num_grays = 256;
    // An outline without points skips the drawing and comes out all white.
    if (!points.empty()) {
        EXPECT_EQ(FT_Outline_Get_Bitmap(lib, &o, &bm), 0);
    }
    FT_Done_FreeType(lib);
    mono_bitmap out;
    clear_bitmap(out, SIZE, SIZE);
    // A pixel is black from about half coverage on, so slight differences in edge coverage seldom
    // count.
    for (size_t i = 0; i < gray.size(); i++) out.pixels[i] = gray[i] >= 128;
    return out;
}

// Pixels on which the two fills differ.
long fill_difference(const outline& input, const outline& result) {
    const mono_bitmap a = render(input, false), b = render(result, true);
    long differ = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) differ += a.pixels[i] != b.pixels[i];
    return differ;
}

// Needs at least one point. The edge back to the start is implied: four points give a start and
// three segments.
outline_contour polygon(std::vector<grid_point> points) {
    outline_contour c{points[0], {}};
    for (size_t i = 1; i < points.size(); i++) c.segments.push_back({false, {}, {}, points[i]});
    return c;
}

// Clockwise is meant as seen with y downwards: right, down, left. A square drawn the other way
// inside a clockwise one cancels its winding and so makes a hole.
outline_contour square(double x0, double y0, double x1, double y1, bool clockwise = true) {
    return clockwise ? polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
                     : polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

// A circle of four cubics.
outline_contour circle(double cx, double cy, double r) {
    // The usual control point distance for a quarter circle as a cubic; a radius of 60 gives about
    // 33.1. The quarters run right, bottom, left, top, the same direction as a clockwise square.
    const double k = 0.5523 * r;
    outline_contour c{{cx + r, cy}, {}};
    c.segments.push_back({true, {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}});
    c.segments.push_back({true, {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}});
    c.segments.push_back({true, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}});
    c.segments.push_back({true, {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}});
    return c;
}

struct union_case {
    const char* name;
    outline shape;
    union_result expected;
    size_t contours;  // after the call
};

class union_cases : public testing::TestWithParam<union_case> {};

TEST_P(union_cases, even_odd_fill_of_result_equals_nonzero_fill_of_input) {
    const union_case& c = GetParam();
    // The parameter is const and still needed as the reference, so the union works on a copy.
    outline result = c.shape;
    EXPECT_EQ(remove_overlaps(result), c.expected);
    EXPECT_EQ(result.size(), c.contours);
    EXPECT_LE(fill_difference(c.shape, result), 8);  // boundary pixels: cuts lie on the flattened curves
}

// Only doubly covered area calls for a merge: the T's bars merely meet at y = 60 and stay two
// contours. In buried_in_same_direction the inner square has winding 2, which even-odd would leave
// white, so it must vanish; in hole the winding is 0 and it must stay. The stroke over a hole
// leaves three contours: the outer border and the parts of the hole at x 50 to 90 and 110 to 150.
// The pentagram is one contour that crosses itself.
INSTANTIATE_TEST_SUITE_P(
    shapes, union_cases,
    testing::Values(
        union_case{"apart", {square(10, 10, 50, 50), square(100, 100, 150, 150)}, UNION_UNCHANGED, 2},
        union_case{"hole", {square(10, 10, 200, 200), square(50, 50, 100, 100, false)}, UNION_UNCHANGED, 2},
        union_case{"sharing_an_edge", {square(10, 10, 50, 50), square(50, 10, 90, 50, false)}, UNION_UNCHANGED, 2},
        union_case{"crossing_bars", {square(20, 100, 230, 130), square(110, 20, 140, 230)}, UNION_MERGED, 1},
        union_case{"buried_in_same_direction", {square(10, 10, 200, 200), square(50, 50, 100, 100)}, UNION_MERGED, 1},
        union_case{"same_square_twice", {square(30, 30, 90, 90), square(30, 30, 90, 90)}, UNION_MERGED, 1},
        union_case{"t_junction", {square(20, 20, 200, 60), square(100, 60, 140, 220)}, UNION_UNCHANGED, 2},
        union_case{"stroke_over_a_hole",
                   {square(10, 10, 200, 200), square(50, 50, 150, 150, false), square(90, 0, 110, 250)},
                   UNION_MERGED, 3},
        union_case{"pentagram",
                   {polygon({{128, 20}, {190, 220}, {30, 95}, {226, 95}, {66, 220}})}, UNION_MERGED, 1},
        union_case{"overlapping_circles", {circle(100, 128, 60), circle(160, 128, 60)}, UNION_MERGED, 1}),
    [](const testing::TestParamInfo<union_case>& info) { return info.param.name; });

TEST(union_curves, pieces_of_the_cubics_survive) {
    outline shape = {circle(100, 128, 60), circle(160, 128, 60)};
    ASSERT_EQ(remove_overlaps(shape), UNION_MERGED);
    ASSERT_EQ(shape.size(), 1u);
    size_t curves = 0;
    for (const outline_segment& s : shape[0].segments) curves += s.curve;
    // Every segment must still be a curve. A union that returned the flattened pieces could pass
    // the pixel comparison but fails here.
    EXPECT_EQ(curves, shape[0].segments.size());
    EXPECT_LE(shape[0].segments.size(), 8u);  // each circle's three outer quarters, one cut in two
}

// n thin bars across n others: a lattice whose crossings grow as n squared.
outline lattice(int n) {
    outline shape;
    for (int i = 0; i < n; i++) {
        // Bars are 2 wide and start every 6 units, so parallel ones never touch. The last of forty
        // starts at 5 + 6 * 39 = 239 and ends at 241, inside the crossing bars' length.
        const double at = 5 + 6 * i;
        shape.push_back(square(2, at, 250, at + 2));
        shape.push_back(square(at, 2, at + 2, 250));
    }
    return shape;
}

// Ten bars each way are merged; forty each way cross in numbers that no glyph
// has (6400 crossings of 320 edges), and the union is not tried.
TEST(union_limits, crossings_in_numbers_no_glyph_has_are_left_alone) {
    outline ten = lattice(10);
    ASSERT_EQ(remove_overlaps(ten), UNION_MERGED);
    // The lattice is built anew because ten now holds the merged outline.
    EXPECT_LE(fill_difference(lattice(10), ten), 20);
    outline forty = lattice(40);
    EXPECT_EQ(remove_overlaps(forty), UNION_FAILED);
    // After a failure the caller must still have its outline: all 40 + 40 bars, with the last one
    // starting where it did.
    ASSERT_EQ(forty.size(), 80u);
    EXPECT_EQ(forty[79].start, lattice(40)[79].start);
}

TEST(union_glyphs, crossing_strokes_of_real_characters) {
    REQUIRE_FONT(HEI_FONT);
    source_font font;
    std::string error;
    ASSERT_TRUE(source_open(font, HEI_FONT, 0, error)) << error;
    for (uint32_t code : {0x69B7u, 0x915Eu, 0x54EEu}) {  // characters whose strokes overlap in this font
        outline shape;
        ASSERT_TRUE(glyph_outline(font, FT_Get_Char_Index(font.face, code), shape));
        outline result = shape;
        EXPECT_EQ(remove_overlaps(result), UNION_MERGED) << std::hex << code;
        // Both drawings are of the untouched glyph, so they differ only where its own strokes
        // overlap.
        const mono_bitmap even_odd_before = render(shape, true), nonzero = render(shape, false);
        long holes = 0;
        // Counts the pixels that are black under nonzero but white under even-odd. If there were
        // hardly any, the character would have no real overlap and the comparison after it would
        // prove little.
        for (size_t i = 0; i < nonzero.pixels.size(); i++) holes += nonzero.pixels[i] && !even_odd_before.pixels[i];
        EXPECT_GT(holes, 10) << std::hex << code;  // the overlap shows without the union
        EXPECT_LE(fill_difference(shape, result), 20) << std::hex << code;
    }
    source_close(font);
}

}  // namespace
