// glyph_shape: the driver fills a character by the even-odd rule, Type 1 by
// the nonzero rule. Contours that do not cross fill the same under both when
// they alternate in direction with their nesting depth (an outer contour one
// way, a hole in it the other, an island in the hole the first way again), so
// each contour is turned by the parity of the contours around it. Contours
// that cross are first merged by remove_overlaps, which keeps the boundary of
// the area the nonzero rule fills, and the result is turned again. Depths are
// judged on the contours flattened into short chords.
#include "type1/glyph_shape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "contour_union.h"

namespace {

constexpr int FLAT_STEPS = 4;           // chords per curve when judging areas, depths, crossings
constexpr double DEGENERATE = 1e-6;     // |area| below which a contour is dropped (units^2)

using polygon = std::vector<grid_point>;

}  // namespace

static grid_point bezier(const grid_point& p0, const outline_segment& s, double t)
{
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * s.c1.x + c * s.c2.x + d * s.to.x, a * p0.y + b * s.c1.y + c * s.c2.y + d * s.to.y};
}

static polygon flatten(const outline_contour& c)
{
    polygon p{c.start};
    grid_point at = c.start;
    for (const outline_segment& s : c.segments) {
        if (s.curve)
            for (int i = 1; i < FLAT_STEPS; i++)
                p.push_back(bezier(at, s, static_cast<double>(i) / FLAT_STEPS));
        p.push_back(s.to);
        at = s.to;
    }
    return p;
}

static double signed_area(const polygon& p)
{
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; i++) {
        const grid_point& u = p[i];
        const grid_point& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Even-odd test of a point against a closed polygon.
static bool inside(const polygon& p, const grid_point& q)
{
    bool in = false;
    for (size_t i = 0, n = p.size(); i < n; i++) {
        const grid_point& u = p[i];
        const grid_point& v = p[(i + 1) % n];
        if ((u.y <= q.y) != (v.y <= q.y) && q.x < u.x + (q.y - u.y) / (v.y - u.y) * (v.x - u.x))
            in = !in;
    }
    return in;
}

// A point on the contour, away from its start: the middle of its first segment.
static grid_point sample_point(const outline_contour& c)
{
    const outline_segment& s = c.segments.front();
    if (s.curve)
        return bezier(c.start, s, 0.5);
    return {(c.start.x + s.to.x) / 2, (c.start.y + s.to.y) / 2};
}

static void reverse(outline_contour& c)
{
    if (c.segments.empty())
        return;
    if (!(c.segments.back().to == c.start))
        c.segments.push_back({false, {}, {}, c.start});
    std::vector<outline_segment> back;
    for (size_t k = c.segments.size(); k-- > 0;) {
        const outline_segment& s = c.segments[k];
        grid_point from = k == 0 ? c.start : c.segments[k - 1].to;
        back.push_back({s.curve, s.c2, s.c1, from});
    }
    c.segments = std::move(back);
}

outline outline_of_elements(const fontdrv_element* elements, size_t count)
{
    outline shape;
    bool open = false;
    for (size_t i = 0; i < count; i++) {
        const fontdrv_element& e = elements[i];
        auto point = [&](int k) { return grid_point{static_cast<double>(e.x[k]), static_cast<double>(e.y[k])}; };
        if (e.kind == FE_MOVE) {
            shape.push_back({point(0), {}});
            open = true;
        } else if (e.kind == FE_CLOSE) {
            open = false;
        } else if (open && e.kind == FE_LINE) {
            shape.back().segments.push_back({false, {}, {}, point(0)});
        } else if (open && e.kind == FE_CURVE) {
            shape.back().segments.push_back({true, point(0), point(1), point(2)});
        }
    }
    return shape;
}

// A contour flattened, with its box and signed area.
struct flat_contour {
    polygon points;
    grid_point lo, hi;
    double area;
};

static flat_contour flat_of(const outline_contour& c)
{
    flat_contour f{flatten(c), c.start, c.start, 0};
    for (const grid_point& q : f.points) {
        f.lo = {std::min(f.lo.x, q.x), std::min(f.lo.y, q.y)};
        f.hi = {std::max(f.hi.x, q.x), std::max(f.hi.y, q.y)};
    }
    f.area = signed_area(f.points);
    return f;
}

static std::vector<flat_contour> flat_of(const outline& shape)
{
    std::vector<flat_contour> flat;
    flat.reserve(shape.size());
    for (const outline_contour& c : shape)
        flat.push_back(flat_of(c));
    return flat;
}

static bool box_holds(const flat_contour& f, const grid_point& q)
{
    return q.x >= f.lo.x && q.x <= f.hi.x && q.y >= f.lo.y && q.y <= f.hi.y;
}

static bool boxes_meet(const flat_contour& a, const flat_contour& b)
{
    return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y;
}

static void orient_flat(outline& shape, const std::vector<flat_contour>& flat, int outer_sign)
{
    for (size_t i = 0; i < shape.size(); i++) {
        if (shape[i].segments.empty())
            continue;
        grid_point q = sample_point(shape[i]);
        int depth = 0;
        for (size_t j = 0; j < shape.size(); j++)
            if (j != i && box_holds(flat[j], q) && inside(flat[j].points, q))
                depth++;
        int want = depth % 2 == 0 ? outer_sign : -outer_sign;
        if ((flat[i].area > 0 ? 1 : -1) != want)
            reverse(shape[i]);
    }
}

void orient_by_depth(outline& shape, int outer_sign)
{
    orient_flat(shape, flat_of(shape), outer_sign);
}

static double cross(const grid_point& o, const grid_point& a, const grid_point& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The chords a-b and c-d cross, each passing from one side of the other to the
// other side (touching, running along each other or meeting at an end is no
// crossing: contours that only touch fill the same under both rules once
// turned by depth).
static bool chords_cross(const grid_point& a, const grid_point& b, const grid_point& c, const grid_point& d)
{
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return false;
    double d1 = cross(a, b, c), d2 = cross(a, b, d);
    double d3 = cross(c, d, a), d4 = cross(c, d, b);
    return ((d1 < 0 && d2 > 0) || (d1 > 0 && d2 < 0)) && ((d3 < 0 && d4 > 0) || (d3 > 0 && d4 < 0));
}

// The chords of f that reach into the box lo..hi, as indices of their first point.
static void chords_in(const flat_contour& f, const grid_point& lo, const grid_point& hi, std::vector<size_t>& out)
{
    out.clear();
    for (size_t i = 0, n = f.points.size(); i < n; i++) {
        const grid_point& a = f.points[i];
        const grid_point& b = f.points[(i + 1) % n];
        if (std::max(a.x, b.x) >= lo.x && std::min(a.x, b.x) <= hi.x && std::max(a.y, b.y) >= lo.y &&
            std::min(a.y, b.y) <= hi.y)
            out.push_back(i);
    }
}

// Whether two contours cross, judged on the flattened contours: for each pair
// whose boxes meet, the chords of each within the common box against each
// other. (A contour that crosses itself is left to the even-odd rule's reading
// by depth.)
static bool contours_cross(const std::vector<flat_contour>& flat)
{
    std::vector<size_t> ci, cj;
    for (size_t i = 0; i < flat.size(); i++)
        for (size_t j = i + 1; j < flat.size(); j++) {
            const flat_contour& u = flat[i];
            const flat_contour& v = flat[j];
            if (!boxes_meet(u, v))
                continue;
            grid_point lo{std::max(u.lo.x, v.lo.x), std::max(u.lo.y, v.lo.y)};
            grid_point hi{std::min(u.hi.x, v.hi.x), std::min(u.hi.y, v.hi.y)};
            chords_in(u, lo, hi, ci);
            chords_in(v, lo, hi, cj);
            size_t nu = u.points.size(), nv = v.points.size();
            for (size_t a : ci)
                for (size_t b : cj)
                    if (chords_cross(u.points[a], u.points[(a + 1) % nu], v.points[b], v.points[(b + 1) % nv]))
                        return true;
        }
    return false;
}

static grid_point place_point(const glyph_placement& g, const grid_point& p)
{
    return {p.x * g.ax + g.bx, p.y * g.ay + g.by};
}

// Contours without area (a point, a line there and back) fill nothing.
static void drop_degenerate(outline& shape, std::vector<flat_contour>& flat)
{
    size_t kept = 0;
    for (size_t i = 0; i < shape.size(); i++)
        if (!shape[i].segments.empty() && std::fabs(flat[i].area) >= DEGENERATE) {
            if (kept != i) {
                shape[kept] = std::move(shape[i]);
                flat[kept] = std::move(flat[i]);
            }
            kept++;
        }
    shape.resize(kept);
    flat.resize(kept);
}

// Charstring commands take integers: every point is rounded on its own, so the
// relative steps between rounded points add up exactly.
struct pen {
    byte_string& out;
    int32_t x, y;
    int32_t llx, lly, urx, ury;
    bool any;

    void note(int32_t px, int32_t py)
    {
        if (!any) {
            llx = urx = px;
            lly = ury = py;
            any = true;
        }
        llx = std::min(llx, px);
        urx = std::max(urx, px);
        lly = std::min(lly, py);
        ury = std::max(ury, py);
    }
    void step_to(const grid_point& p)
    {
        int32_t px = static_cast<int32_t>(std::floor(p.x + 0.5)), py = static_cast<int32_t>(std::floor(p.y + 0.5));
        cs_number(out, px - x);
        cs_number(out, py - y);
        x = px;
        y = py;
        note(px, py);
    }
};

// hsbw 0 advance, the contours (placed already), endchar.
static type1_glyph charstring_of(const outline& shape, int32_t advance)
{
    type1_glyph g{};
    cs_number(g.charstring, 0);
    cs_number(g.charstring, advance);
    cs_command(g.charstring, CS_HSBW);
    pen p{g.charstring, 0, 0, 0, 0, 0, 0, false};
    for (const outline_contour& c : shape) {
        p.step_to(c.start);
        cs_command(g.charstring, CS_RMOVETO);
        for (const outline_segment& s : c.segments) {
            if (s.curve) {
                p.step_to(s.c1);
                p.step_to(s.c2);
                p.step_to(s.to);
                cs_command(g.charstring, CS_RRCURVETO);
            } else {
                p.step_to(s.to);
                cs_command(g.charstring, CS_RLINETO);
            }
        }
        cs_command(g.charstring, CS_CLOSEPATH);
    }
    cs_command(g.charstring, CS_ENDCHAR);
    g.empty = !p.any;
    g.llx = p.llx;
    g.lly = p.lly;
    g.urx = p.urx;
    g.ury = p.ury;
    return g;
}

static void place_shape(outline& shape, const glyph_placement& place)
{
    for (outline_contour& c : shape) {
        c.start = place_point(place, c.start);
        for (outline_segment& s : c.segments) {
            s.c1 = place_point(place, s.c1);
            s.c2 = place_point(place, s.c2);
            s.to = place_point(place, s.to);
        }
    }
}

type1_glyph make_glyph(const fontdrv_element* elements, size_t count, const glyph_placement& place,
                       int32_t advance)
{
    outline shape = outline_of_elements(elements, count);
    std::vector<flat_contour> flat = flat_of(shape);
    drop_degenerate(shape, flat);
    // Outer contours turn counter-clockwise once placed: in design units, which
    // run y downwards, that is the other way unless the placement turns too.
    const int outer_sign = place.ax * place.ay < 0 ? -1 : 1;
    orient_flat(shape, flat, outer_sign);
    if (contours_cross(flat)) {
        remove_overlaps(shape);
        flat = flat_of(shape);
        drop_degenerate(shape, flat);
        orient_flat(shape, flat, outer_sign);
    }
    place_shape(shape, place);
    return charstring_of(shape, advance);
}

// Black runs of the rows, each run carried down while the next row has the same
// run: rectangles that do not overlap, all turned one way.
type1_glyph bitmap_glyph(const uint8_t* bitmap, int width, int height, const glyph_placement& place,
                         int32_t advance)
{
    struct run {
        int first, last, top;
    };
    const size_t row_bytes = static_cast<size_t>(width + 7) / 8;
    auto black = [&](int row, int col) { return bitmap[row * row_bytes + size_t(col) / 8] >> (7 - col % 8) & 1; };
    outline shape;
    auto close_run = [&](const run& r, int bottom) {
        double x0 = r.first, x1 = r.last + 1, y0 = r.top, y1 = bottom;
        shape.push_back({{x0, y0}, {{false, {}, {}, {x0, y1}}, {false, {}, {}, {x1, y1}}, {false, {}, {}, {x1, y0}}}});
    };
    std::vector<run> open, next;
    for (int row = 0; row <= height; row++) {
        next.clear();
        for (int col = 0; row < height && col < width;) {
            if (!black(row, col)) {
                col++;
                continue;
            }
            int first = col;
            while (col < width && black(row, col))
                col++;
            next.push_back({first, col - 1, row});
        }
        for (const run& o : open) {
            auto same = std::find_if(next.begin(), next.end(),
                                     [&](const run& n) { return n.first == o.first && n.last == o.last; });
            if (same != next.end())
                same->top = o.top;
            else
                close_run(o, row);
        }
        open.swap(next);
    }
    place_shape(shape, place);
    for (outline_contour& c : shape)  // none lies in another: all outer
        if (signed_area(flatten(c)) < 0)
            reverse(c);
    return charstring_of(shape, advance);
}
