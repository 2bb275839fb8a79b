// The outlines of pzmake's Type 1 fonts made of fewer segments: smooth chains
// of curves become fewer cubics within the tolerance, corners stay, straight
// runs of lines become one line, a closing line goes, nearly straight runs
// of curves become lines where a line tolerance is given.
#include <gtest/gtest.h>

#include <cmath>

#include "outline_simplify.h"

namespace {

grid_point on_circle(double r, double a) { return {r * std::cos(a), r * std::sin(a)}; }

// A quarter circle of radius r as n quadratics (each the equal cubic).
outline_contour quarter_circle(double r, int n) {
    outline_contour c;
    c.start = on_circle(r, 0);
    const double step = M_PI / 2 / n;
    for (int i = 0; i < n; i++) {
        const grid_point p0 = on_circle(r, i * step), p2 = on_circle(r, (i + 1) * step);
        const grid_point q = on_circle(r / std::cos(step / 2), (i + 0.5) * step);
        const grid_point c1 = {p0.x + 2.0 / 3 * (q.x - p0.x), p0.y + 2.0 / 3 * (q.y - p0.y)};
        const grid_point c2 = {p2.x + 2.0 / 3 * (q.x - p2.x), p2.y + 2.0 / 3 * (q.y - p2.y)};
        c.segments.push_back({true, c1, c2, p2});
    }
    return c;
}

grid_point cubic_at(const grid_point& p0, const outline_segment& s, double t) {
    const double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.to.x,
            u * u * u * p0.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y + t * t * t * s.to.y};
}

TEST(outline_simplify, a_smooth_chain_becomes_one_cubic_within_the_tolerance) {
    outline shape = {quarter_circle(500, 8)};
    simplify_outline(shape, 1.0);
    ASSERT_EQ(shape[0].segments.size(), 1u);
    grid_point at = shape[0].start;
    for (const outline_segment& s : shape[0].segments) {
        for (int i = 0; i <= 20; i++) {
            const grid_point p = cubic_at(at, s, i / 20.0);
            EXPECT_NEAR(std::hypot(p.x, p.y), 500, 1.0) << i;
        }
        at = s.to;
    }
    EXPECT_NEAR(at.x, 0, 1e-9);
    EXPECT_NEAR(at.y, 500, 1e-9);
}

TEST(outline_simplify, a_tighter_tolerance_keeps_more_segments) {
    outline loose = {quarter_circle(5000, 16)}, tight = loose;
    simplify_outline(loose, 3.0);
    simplify_outline(tight, 0.01);
    EXPECT_LT(loose[0].segments.size(), tight[0].segments.size());
    EXPECT_GT(tight[0].segments.size(), 1u);
}

TEST(outline_simplify, corners_stay_and_straight_runs_become_one_line) {
    outline_contour c;
    c.start = {0, 0};
    c.segments = {{false, {}, {}, {100, 0}}, {false, {}, {}, {200, 0.2}}, {false, {}, {}, {300, 0}},  // one line
                  {false, {}, {}, {300, 300}},                                                         // a corner
                  {true, {250, 350}, {50, 350}, {0, 300}},   // a curve into a corner
                  {true, {-50, 350}, {-50, 50}, {0, 0}}};    // a corner at (0, 300), back to the start
    outline shape = {c};
    simplify_outline(shape, 0.5);
    ASSERT_EQ(shape[0].segments.size(), 4u);
    EXPECT_FALSE(shape[0].segments[0].curve);
    EXPECT_EQ(shape[0].segments[0].to, (grid_point{300, 0}));
    EXPECT_EQ(shape[0].segments[1].to, (grid_point{300, 300}));
    EXPECT_TRUE(shape[0].segments[2].curve);
    EXPECT_TRUE(shape[0].segments[3].curve) << "the two curves meet at a corner";
}

TEST(outline_simplify, a_closing_line_goes) {
    outline_contour c;
    c.start = {0, 0};
    c.segments = {{false, {}, {}, {100, 0}}, {false, {}, {}, {100, 100}}, {false, {}, {}, {0, 0}}};
    outline shape = {c};
    simplify_outline(shape, 0.5);
    EXPECT_EQ(shape[0].segments.size(), 2u);
}

// With a line tolerance, a run of curves that bulges less than it from its
// chord becomes a line; one that bulges more stays a curve.
TEST(outline_simplify, a_nearly_straight_run_of_curves_becomes_a_line) {
    outline_contour c;
    c.start = {0, 0};
    c.segments = {{true, {100, 1}, {200, 1}, {300, 0}},      // bulges 0.75
                  {false, {}, {}, {300, 300}},
                  {true, {200, 310}, {100, 310}, {0, 300}}};  // bulges 7.5
    outline shape = {c}, plain = {c};
    simplify_outline(shape, 0.5, 1.0);
    simplify_outline(plain, 0.5);
    ASSERT_EQ(shape[0].segments.size(), 3u);
    EXPECT_FALSE(shape[0].segments[0].curve);
    EXPECT_EQ(shape[0].segments[0].to, (grid_point{300, 0}));
    EXPECT_TRUE(shape[0].segments[2].curve);
    EXPECT_TRUE(plain[0].segments[0].curve) << "no line tolerance, no line";
}

}  // namespace
