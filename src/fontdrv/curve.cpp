// curve: step count and step points of a cubic Bezier curve.
//
// Step count. The bend m of a curve is its largest second difference of control
// points, |2 p1 - p0 - p2| or |2 p2 - p1 - p3| per axis, in pixels. A chord of n
// steps deviates from the curve by about m / n^2, so n = isqrt(3m / 2) + 1 keeps
// that below a pixel at the fewest steps; s = (3m + 1) / 2 is taken in 16 bits.
//
// Step points. B(k/n) is evaluated by de Casteljau's three levels of linear
// interpolation, c_j * (n - k) + c_(j+1) * k, each divided by n with rounding,
// and each level's remainders carried into the next, so that every division is
// exact to within half a unit without fractions. Ends are exact: k = 0 gives p0,
// k = n gives p3. Coordinates of valid data are below 65536 and n is below 200, so
// 32-bit arithmetic suffices; points beyond that (malformed pair bytes) take a
// 64-bit path with the same rules.
#include "curve.h"

static uint64_t bend(int64_t a, int64_t b, int64_t c)
{
    int64_t v = 2 * b - a - c;
    return static_cast<uint64_t>(v < 0 ? -v : v);
}

static uint64_t max_u(uint64_t a, uint64_t b) { return a > b ? a : b; }

int curve_steps(const grid_point* p, const ratio& x, const ratio& y)
{
    uint64_t mx = max_u(bend(p[0].x, p[1].x, p[2].x), bend(p[1].x, p[2].x, p[3].x));
    uint64_t my = max_u(bend(p[0].y, p[1].y, p[2].y), bend(p[1].y, p[2].y, p[3].y));
    mx = uint64_t(scale_by(x, int64_t(mx)));
    my = uint64_t(scale_by(y, int64_t(my)));
    uint64_t m = max_u(mx, my);
    uint32_t s = static_cast<uint16_t>(3 * m + 1) / 2u;
    if (s == 0)
        return 1;
    uint32_t g = (s + 1) / 2;
    for (int i = 0; i < 64; i++) {  // settles within a few rounds for s < 32768
        uint32_t next = (s / g + g + 1) / 2;
        if (next == g)
            break;
        g = next;
    }
    return static_cast<int>(g) + 1;
}

// Division by the step count, truncating toward zero. The 32-bit path divides by
// multiplying with a reciprocal: for |v| < 2^26 and n <= 256, (|v| * m) >> 36
// with m = 2^36 / n + 1 is |v| / n exactly (the error, below 2^-10, never
// reaches the next multiple of 1/n).
struct divider32 {
    int32_t n;    // the divisor, 1..256
    uint64_t m;   // its reciprocal, 2^36 / n + 1

    int32_t div(int32_t v) const
    {
        int32_t s = v >> 31;  // 0, or -1 for a negative v: divide |v|, restore the sign
        uint32_t a = uint32_t((v ^ s) - s);
        int32_t q = int32_t((uint64_t(a) * m) >> 36);
        return (q ^ s) - s;
    }
};

// Reciprocals 2^36 / n + 1 for n = 0..256 (0 unused).
struct reciprocal_table {
    uint64_t m[257];
    constexpr reciprocal_table() : m()
    {
        for (int n = 1; n <= 256; n++)
            m[n] = (uint64_t(1) << 36) / uint64_t(n) + 1;
    }
};
static constexpr reciprocal_table reciprocals;

struct divider64 {
    int64_t n;  // the divisor

    int64_t div(int64_t v) const { return v / n; }
};

// Rounded division by n: q = v / n, r = v - q n, rounded up when r >= h.
// Written without a branch: the rounding is data-dependent.
template <typename T, typename D>
static inline void rdiv(T v, const D& dv, T h, T& q, T& r)
{
    q = dv.div(v);
    r = v - q * dv.n;
    T up = r >= h;
    q += up;
    r -= dv.n & -up;
}

// Levels 2 and 3 from the first level's (q_j, r_j).
template <typename T, typename D>
[[gnu::always_inline]] static inline T upper_levels(T q0, T r0, T q1, T r1, T q2, T r2, const D& dv,
                                                    T k)
{
    T n = dv.n, a = n - k, b = k, h = (n + 1) / 2;
    T t = dv.div(r0 * a + r1 * b + h);
    T p0, s0, p1, s1;
    rdiv(q0 * a + q1 * b + t, dv, h, p0, s0);
    t = dv.div(r1 * a + r2 * b + h);
    rdiv(q1 * a + q2 * b + t, dv, h, p1, s1);
    t = dv.div(s0 * a + s1 * b + h);
    T q, r;
    rdiv(p0 * a + p1 * b + t, dv, h, q, r);
    return q;
}

template <typename T, typename D>
static T curve_coord(T c0, T c1, T c2, T c3, const D& dv, T k)
{
    T n = dv.n, a = n - k, b = k, h = (n + 1) / 2;
    T q0, r0, q1, r1, q2, r2;
    rdiv(c0 * a + c1 * b, dv, h, q0, r0);
    rdiv(c1 * a + c2 * b, dv, h, q1, r1);
    rdiv(c2 * a + c3 * b, dv, h, q2, r2);
    return upper_levels(q0, r0, q1, r1, q2, r2, dv, k);
}

// The first level at k = 0 (c_j N = c_j N + 0) and its change per step. The
// floor division of a change goes through the truncating one.
static void start_axis(curve_axis& a, const int32_t* c, const divider32& dv)
{
    for (int j = 0; j < 3; j++) {
        int32_t delta = c[j + 1] - c[j];
        int32_t dq = dv.div(delta), dr = delta - dq * dv.n;
        int32_t below = dr < 0;
        a.q[j] = c[j];
        a.r[j] = 0;
        a.dq[j] = dq - below;
        a.dr[j] = dr + (dv.n & -below);
    }
}

// One step on: each value grows by its change, whose remainder part moves r_j
// up by less than N, so one carry brings r_j back below h. Values of the first
// level are never negative (coordinates below 65536 and weights N - k, k), and
// for those the rounded division leaves exactly this remainder, h - N <= r < h.
[[gnu::always_inline]] static inline void step_axis(curve_axis& a, int32_t n, int32_t h)
{
    for (int j = 0; j < 3; j++) {
        int32_t r = a.r[j] + a.dr[j];
        int32_t up = r >= h;
        a.r[j] = r - (n & -up);
        a.q[j] += a.dq[j] + up;
    }
}

void start_curve(curve_cut& c, const grid_point* p, int n)
{
    uint64_t bits = 0;  // a negative coordinate sets the high bits
    for (int j = 0; j < 4; j++) {
        c.p[j] = p[j];
        bits |= uint64_t(p[j].x) | uint64_t(p[j].y);
    }
    c.short_path = bits <= 0xFFFF && n <= 256;
    c.n = n;
    c.k = 0;
    if (c.short_path) {
        divider32 dv{n, reciprocals.m[n]};
        int32_t x[4], y[4];
        for (int j = 0; j < 4; j++) {
            x[j] = int32_t(p[j].x);
            y[j] = int32_t(p[j].y);
        }
        start_axis(c.ax, x, dv);
        start_axis(c.ay, y, dv);
    }
}

grid_point curve_step(curve_cut& c)
{
    int k = ++c.k;
    if (!c.short_path)
        return curve_point(c, k);
    divider32 dv{c.n, reciprocals.m[c.n]};
    int32_t h = (c.n + 1) / 2;
    step_axis(c.ax, c.n, h);
    step_axis(c.ay, c.n, h);
    const curve_axis &x = c.ax, &y = c.ay;
    grid_point g;
    g.x = upper_levels<int32_t>(x.q[0], x.r[0], x.q[1], x.r[1], x.q[2], x.r[2], dv, k);
    g.y = upper_levels<int32_t>(y.q[0], y.r[0], y.q[1], y.r[1], y.q[2], y.r[2], dv, k);
    return g;
}

grid_point curve_point(const curve_cut& c, int k)
{
    const grid_point* p = c.p;
    if (k == 0)
        return p[0];
    if (k >= c.n)
        return p[3];
    grid_point g;
    if (c.short_path) {
        divider32 dv{c.n, reciprocals.m[c.n]};
        g.x = curve_coord<int32_t>(int32_t(p[0].x), int32_t(p[1].x), int32_t(p[2].x),
                                   int32_t(p[3].x), dv, k);
        g.y = curve_coord<int32_t>(int32_t(p[0].y), int32_t(p[1].y), int32_t(p[2].y),
                                   int32_t(p[3].y), dv, k);
    } else {
        divider64 dv{c.n};
        g.x = curve_coord<int64_t>(p[0].x, p[1].x, p[2].x, p[3].x, dv, k);
        g.y = curve_coord<int64_t>(p[0].y, p[1].y, p[2].y, p[3].y, dv, k);
    }
    return g;
}
