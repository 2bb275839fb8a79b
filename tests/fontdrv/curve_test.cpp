// Curve cutting: step counts from the bend, and the step points.
#include <gtest/gtest.h>

#include "curve.h"

namespace {

// Checks how many steps a cubic is cut into and where the step points fall. Step counts are
// compared with worked cases and with a plain square root search. Points are compared with worked
// values, between the 16-bit and wide paths, and between curve_step and curve_point. The last test
// holds scale_by, which uses the ratios that curve_steps also takes, against 64-bit division.
// Random inputs come from fixed seeds, so a failing trial repeats.
struct steps_case {
    const char* name;
    grid_point p[4];
    uint32_t box, grid;
    int steps;
};

TEST(Curve, StepCountFollowsTheBend)
{
    // The arch has second differences of 100 in size, so s = (3 x 100 + 1) / 2 = 150, whose root
    // 12 plus one gives 13 steps. Equal or evenly spaced points have no bend and need one step.
    const steps_case cases[] = {
        {"arch: m 100, s 150", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 100, 100, 13},
        {"all points equal", {{7, 7}, {7, 7}, {7, 7}, {7, 7}}, 100, 100, 1},
        {"evenly spaced on a line", {{0, 0}, {10, 5}, {20, 10}, {30, 15}}, 100, 100, 1},
        {"m 1: s 2", {{0, 0}, {1, 0}, {1, 0}, {1, 0}}, 100, 100, 3},
        {"bend scaled to pixels", {{0, 0}, {0, 200}, {200, 200}, {200, 0}}, 100, 200, 13},
        {"bend below a pixel", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1, 3, 1},
        // m 30000: 3m + 1 = 90001 is 24465 in 16 bits, s = 12232, isqrt settles at 111.
        {"16-bit s", {{0, 0}, {0, 30000}, {0, 30000}, {0, 0}}, 32767, 32767, 112},
    };
    for (const steps_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bend counts in pixels: 200 grid units at 100 / 200 is 100 again, hence 13 steps,
        // while 1 unit at 1 / 3 truncates to 0 and gives one.
        ratio r = make_ratio(c.box, c.grid);
        EXPECT_EQ(curve_steps(c.p, r, r), c.steps);
    }
}

TEST(Curve, SquareRootIterationSettlesForEveryBend)
{
    // 3 x 21844 + 1 = 65533 is the last value that fits in 16 bits; m 21845 would give 65536 and
    // wrap.
    for (uint32_t m = 0; m <= 21844; m++) {
        grid_point p[4] = {{0, 0}, {int64_t(m), 0}, {int64_t(m), 0}, {int64_t(m), 0}};
        uint32_t s = (3 * m + 1) / 2;
        int n = curve_steps(p, make_ratio(1, 1), make_ratio(1, 1));
        uint32_t g = uint32_t(n - 1), r = 0;
        // r becomes the floor of the root. The iteration may settle one above it: m 1 gives s 2
        // and r 1, but g is 2.
        while ((r + 1) * (r + 1) <= s)
            r++;
        if (s == 0) {
            ASSERT_EQ(n, 1);
        } else {
            ASSERT_TRUE(g == r || g == r + 1) << "m " << m << " s " << s << " g " << g;
        }
    }
}

TEST(Curve, StepPointsCarryRemainders)
{
    grid_point arch[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    // At t = 1/13 the arch is at (1.68, 21.30), which rounds to (2, 21); step 13 must land exactly
    // on the end point.
    struct {
        int k;
        int64_t x, y;
    } steps[] = {{0, 0, 0}, {1, 2, 21}, {2, 6, 39}, {13, 100, 0}};
    curve_cut c;
    start_curve(c, arch, 13);
    for (auto s : steps) {
        grid_point g = curve_point(c, s.k);
        EXPECT_EQ(g.x, s.x) << s.k;
        EXPECT_EQ(g.y, s.y) << s.k;
    }
    // The arch is symmetric: step k mirrors step 13 - k to within a unit of rounding.
    for (int k = 0; k <= 13; k++) {
        grid_point a = curve_point(c, k), b = curve_point(c, 13 - k);
        EXPECT_NEAR(double(a.x), double(100 - b.x), 1.0) << k;
        EXPECT_NEAR(double(a.y), double(b.y), 1.0) << k;
    }
}

TEST(Curve, PointsBeyondSixteenBitsTakeTheWidePath)
{
    // Coordinates up to 100000 (pens beyond the grid): B(1/13) is (1684.1, 21301.8).
    grid_point big[4] = {{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}};
    curve_cut c;
    start_curve(c, big, 13);
    EXPECT_FALSE(c.short_path);
    grid_point g = curve_point(c, 1);
    EXPECT_EQ(g.x, 1684);
    EXPECT_EQ(g.y, 21302);
}

TEST(Curve, ShortPathAgreesWithTrueDivision)
{
    // The rounding scheme is exact under translation, and points beyond 16 bits
    // take the path with true divisions: the two must agree to the unit.
    uint32_t seed = 12345;
    // The shift drops the low bits, which repeat with short periods in a generator modulo 2^32.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int trial = 0; trial < 20000; trial++) {
        grid_point p[4], far[4];
        for (int j = 0; j < 4; j++) {
            p[j] = {int64_t(next() % 65536), int64_t(next() % 65536)};
            far[j] = {p[j].x + 65536, p[j].y + 65536};
        }
        // k may be 0 or n, so both end points are covered too.
        int n = int(next() % 256) + 1, k = int(next() % uint32_t(n + 1));
        curve_cut near_cut, far_cut;
        start_curve(near_cut, p, n);
        start_curve(far_cut, far, n);
        // Without these two checks the comparison could pass with both curves on the same path.
        ASSERT_TRUE(near_cut.short_path);
        ASSERT_FALSE(far_cut.short_path);
        grid_point a = curve_point(near_cut, k), b = curve_point(far_cut, k);
        ASSERT_EQ(a.x + 65536, b.x) << n << " " << k;
        ASSERT_EQ(a.y + 65536, b.y) << n << " " << k;
    }
}

TEST(Curve, StepsInTurnAgreeWithStepsOneByOne)
{
    // curve_step carries the first level from step to step; each of its points
    // must be the one curve_point computes afresh, on both paths, for straight,
    // bent and backward curves, short and long.
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int trial = 0; trial < 3000; trial++) {
        // The ranges give coordinates that fill 16 bits, short curves, and coordinates up to
        // 199999 that can exceed 16 bits.
        uint32_t range = trial % 3 == 0 ? 65536 : trial % 3 == 1 ? 300 : 200000;
        grid_point p[4];
        for (int j = 0; j < 4; j++)
            p[j] = {int64_t(next() % range), int64_t(next() % range)};
        int n = trial % 5 == 0 ? 256 : int(next() % 256) + 1;
        curve_cut stepped, fresh;
        start_curve(stepped, p, n);
        start_curve(fresh, p, n);
        // The first curve_step after start_curve yields step 1, so the calls must run in order
        // from there; n = 1 has no inner step to compare.
        for (int k = 1; k < n; k++) {
            grid_point a = curve_step(stepped), b = curve_point(fresh, k);
            ASSERT_EQ(a.x, b.x) << "n " << n << " k " << k;
            ASSERT_EQ(a.y, b.y) << "n " << n << " k " << k;
        }
    }
}

TEST(Ratio, ScalesExactlyAsADivision)
{
    const uint32_t pairs[][2] = {{1, 1},     {1, 2},     {2, 3},     {42, 256}, {83, 256},
                                 {167, 256}, {255, 256}, {1, 65535}, {65534, 65535},
                                 {300, 256}, {65535, 1}, {32767, 3}, {65535, 65534},
                                 {65534, 3},  {1, 3},     {40000, 65521}};
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (auto pr : pairs) {
        ratio r = make_ratio(pr[0], pr[1]);
        auto check = [&](int64_t x) {
            // ASSERT_EQ returns from the lambda only, so the loops go on after a mismatch. The
            // largest product stays below 2^49, well inside int64_t.
            ASSERT_EQ(scale_by(r, x), x * int64_t(pr[0]) / int64_t(pr[1]))
                << x << " x " << pr[0] << " / " << pr[1];
        };
        // Runs past 65536, so the change from 16-bit to larger values is covered one by one.
        for (int64_t x = 0; x < 70000; x++)
            check(x);
        for (int i = 0; i < 100000; i++)
            check(int64_t(next()));
        check(0xFFFFFFFFll);
        check(int64_t(1) << 33);
    }
}

}  // namespace
