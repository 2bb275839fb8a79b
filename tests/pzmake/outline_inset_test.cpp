// The inset of outlines: edges move into the filled area, whichever way a
// contour runs; thin parts keep a minimum; touching contours stay together.
#include <gtest/gtest.h>

#include <cmath>

#include "contour_union.h"
#include "outline_inset.h"
#include "test_support.h"

namespace {

outline_contour polygon(std::vector<grid_point> points) {
    outline_contour c{points[0], {}};
    for (size_t i = 1; i < points.size(); i++) c.segments.push_back({false, {}, {}, points[i]});
    return c;
}

outline_contour box(double x0, double y0, double x1, double y1, bool clockwise) {
    return clockwise ? polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
                     : polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

std::vector<grid_point> points_of(const outline_contour& c) {
    std::vector<grid_point> p{c.start};
    for (const outline_segment& s : c.segments) p.push_back(s.to);
    return p;
}

struct box_bounds {
    double x0, y0, x1, y1;
};

box_bounds bounds(const outline_contour& c) {
    box_bounds b{c.start.x, c.start.y, c.start.x, c.start.y};
    for (const grid_point& p : points_of(c)) {
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

void expect_bounds(const outline_contour& c, box_bounds want) {
    const box_bounds b = bounds(c);
    EXPECT_NEAR(b.x0, want.x0, 1e-9);
    EXPECT_NEAR(b.y0, want.y0, 1e-9);
    EXPECT_NEAR(b.x1, want.x1, 1e-9);
    EXPECT_NEAR(b.y1, want.y1, 1e-9);
}

struct box_case {
    const char* name;
    outline shape;
    double amount;
    std::vector<box_bounds> after;  // per contour
};

void PrintTo(const box_case& c, std::ostream* os) { *os << c.name; }

class inset_boxes : public testing::TestWithParam<box_case> {};

TEST_P(inset_boxes, every_edge_moves_into_the_filled_area) {
    outline shape = GetParam().shape;
    EXPECT_FALSE(inset_outline(shape, GetParam().amount, true));  // nothing touches
    ASSERT_EQ(shape.size(), GetParam().after.size());
    for (size_t c = 0; c < shape.size(); c++) {
        SCOPED_TRACE(c);
        expect_bounds(shape[c], GetParam().after[c]);
        EXPECT_EQ(points_of(shape[c]).size(), points_of(GetParam().shape[c]).size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, inset_boxes,
    testing::Values(
        box_case{"clockwise", {box(10, 10, 30, 40, true)}, 1, {{11, 11, 29, 39}}},
        box_case{"counter_clockwise", {box(10, 10, 30, 40, false)}, 1.5, {{11.5, 11.5, 28.5, 38.5}}},
        // A hole grows whichever way it runs.
        box_case{"hole_against", {box(10, 10, 50, 50, true), box(20, 20, 40, 40, false)}, 1,
                 {{11, 11, 49, 49}, {19, 19, 41, 41}}},
        box_case{"hole_along", {box(10, 10, 50, 50, false), box(20, 20, 40, 40, false)}, 1,
                 {{11, 11, 49, 49}, {19, 19, 41, 41}}},
        // 2 units across: each side moves (2 - INSET_KEEP) / 2, and so do the
        // ends, which run between the same corners.
        box_case{"thin_bar", {box(10, 10, 12, 60, true)}, 1, {{10.5, 10.5, 11.5, 59.5}}},
        // Thinner than INSET_KEEP: no move at all across it.
        box_case{"hairline", {box(10, 10, 10.8, 60, true)}, 1, {{10, 10, 10.8, 60}}},
        box_case{"no_inset", {box(10, 10, 30, 40, true)}, 0, {{10, 10, 30, 40}}}),
    [](const testing::TestParamInfo<box_case>& i) { return i.param.name; });

TEST(inset_curves, a_circle_shrinks_by_the_amount) {
    const double r = 20, k = 0.5523 * r, cx = 100, cy = 100;
    outline_contour c{{cx + r, cy}, {}};
    c.segments.push_back({true, {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}});
    c.segments.push_back({true, {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}});
    c.segments.push_back({true, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}});
    c.segments.push_back({true, {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}});
    outline shape{c};
    inset_outline(shape, 2, true);
    for (const grid_point& p : points_of(shape[0]))
        EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), r - 2, 1e-9) << p.x << "," << p.y;
    // The control points move with their curves (as the corners of the control
    // polygon, which is near enough): the middle of each quarter keeps close
    // to the smaller circle.
    const outline_segment& s = shape[0].segments[0];
    const grid_point p0 = shape[0].start;
    const double mx = (p0.x + 3 * s.c1.x + 3 * s.c2.x + s.to.x) / 8, my = (p0.y + 3 * s.c1.y + 3 * s.c2.y + s.to.y) / 8;
    EXPECT_NEAR(std::hypot(mx - cx, my - cy), r - 2, 0.2);
}

// Two boxes side by side make one bar; an inset of each on its own would open
// a gap of twice the amount between them.
TEST(inset_seams, touching_contours_stay_one_piece) {
    const outline bar{box(10, 10, 30, 20, true), box(30, 10, 50, 20, true)};
    outline pushed = bar;
    ASSERT_TRUE(inset_outline(pushed, 1, true));
    ASSERT_NE(remove_overlaps(pushed), UNION_FAILED);
    ASSERT_EQ(pushed.size(), 1u);
    expect_bounds(pushed[0], {11, 11, 49, 19});

    outline kept = bar;
    EXPECT_FALSE(inset_outline(kept, 1, false));
    ASSERT_EQ(kept.size(), 2u);
    expect_bounds(kept[0], {11, 11, 30, 19});  // the shared edge stays
    expect_bounds(kept[1], {30, 11, 49, 19});
}

// The end of one stroke against the side of another (a T): no edge is shared,
// the end's corners touch the other's side.
TEST(inset_seams, a_stroke_ending_on_another_stays_joined) {
    outline t{box(10, 10, 50, 20, true), box(25, 20, 35, 60, true)};
    ASSERT_TRUE(inset_outline(t, 1, true));
    ASSERT_NE(remove_overlaps(t), UNION_FAILED);
    ASSERT_EQ(t.size(), 1u);
    expect_bounds(t[0], {11, 11, 49, 59});
    // The bar's underside is thinned beside the stem, not pushed down with it.
    for (const grid_point& p : points_of(t[0]))
        if (p.x < 20 || p.x > 40) {
            EXPECT_LT(p.y, 19.5) << p.x;
        }
}

}  // namespace
