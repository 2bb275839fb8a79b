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

int curve_steps(const grid_point* p, uint32_t box_width, uint32_t grid_width,
                uint32_t box_height, uint32_t grid_height)
{
    uint64_t mx = max_u(bend(p[0].x, p[1].x, p[2].x), bend(p[1].x, p[2].x, p[3].x));
    uint64_t my = max_u(bend(p[0].y, p[1].y, p[2].y), bend(p[1].y, p[2].y, p[3].y));
    mx = mx * box_width / grid_width;
    my = my * box_height / grid_height;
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

// Rounded division by n: q = v / n, r = v - q n, rounded up when r >= h.
template <typename T>
static inline void rdiv(T v, T n, T h, T& q, T& r)
{
    q = v / n;
    r = v - q * n;
    if (r >= h) {
        q += 1;
        r -= n;
    }
}

template <typename T>
static T curve_coord(T c0, T c1, T c2, T c3, T n, T k)
{
    T a = n - k, b = k, h = (n + 1) / 2;
    T q0, r0, q1, r1, q2, r2;
    rdiv(c0 * a + c1 * b, n, h, q0, r0);
    rdiv(c1 * a + c2 * b, n, h, q1, r1);
    rdiv(c2 * a + c3 * b, n, h, q2, r2);
    T t = (r0 * a + r1 * b + h) / n;
    T p0, s0, p1, s1;
    rdiv(q0 * a + q1 * b + t, n, h, p0, s0);
    t = (r1 * a + r2 * b + h) / n;
    rdiv(q1 * a + q2 * b + t, n, h, p1, s1);
    t = (s0 * a + s1 * b + h) / n;
    T q, r;
    rdiv(p0 * a + p1 * b + t, n, h, q, r);
    return q;
}

static bool small(const grid_point* p)
{
    for (int j = 0; j < 4; j++)
        if (p[j].x > 65535 || p[j].y > 65535 || p[j].x < 0 || p[j].y < 0)
            return false;
    return true;
}

grid_point curve_point(const grid_point* p, int n, int k)
{
    if (k == 0)
        return p[0];
    if (k >= n)
        return p[3];
    grid_point g;
    if (small(p)) {
        g.x = curve_coord<int32_t>(int32_t(p[0].x), int32_t(p[1].x), int32_t(p[2].x),
                                   int32_t(p[3].x), n, k);
        g.y = curve_coord<int32_t>(int32_t(p[0].y), int32_t(p[1].y), int32_t(p[2].y),
                                   int32_t(p[3].y), n, k);
    } else {
        g.x = curve_coord<int64_t>(p[0].x, p[1].x, p[2].x, p[3].x, n, k);
        g.y = curve_coord<int64_t>(p[0].y, p[1].y, p[2].y, p[3].y, n, k);
    }
    return g;
}
