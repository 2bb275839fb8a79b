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

#include "outline/contour_union.h"

namespace {

constexpr int FLAT_STEPS = 4;           // chords per curve when judging areas, depths, crossings
constexpr double DEGENERATE = 1e-6;     // |area| below which a contour is dropped (units^2)
constexpr size_t CHUNK = 8;             // chords under one box when looking for crossings

// A closed polygon: its n corners and, as points[n], the first one again.
struct polygon {
    std::vector<grid_point> points;
    size_t n;
};

// A contour read where the outline service wrote it: its FE_MOVE and the
// LINE/CURVE elements that follow (no copy of the points is made unless the
// contours must be merged).
struct element_contour {
    grid_point start;
    const fontdrv_element* first;  // its first segment
    size_t count;                  // its segments
};

}  // namespace

static grid_point element_point(const fontdrv_element& e, int k)
{
    return {static_cast<double>(e.x[k]), static_cast<double>(e.y[k])};
}

// The segments of both kinds of contour, by number.
static size_t segment_count(const outline_contour& c) { return c.segments.size(); }
static size_t segment_count(const element_contour& c) { return c.count; }
static const outline_segment& segment_at(const outline_contour& c, size_t k) { return c.segments[k]; }
static outline_segment segment_at(const element_contour& c, size_t k)
{
    const fontdrv_element& e = c.first[k];
    if (e.kind == FE_CURVE)
        return {true, element_point(e, 0), element_point(e, 1), element_point(e, 2)};
    return {false, {}, {}, element_point(e, 0)};
}

static grid_point bezier(const grid_point& p0, const outline_segment& s, double t)
{
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * s.c1.x + c * s.c2.x + d * s.to.x, a * p0.y + b * s.c1.y + c * s.c2.y + d * s.to.y};
}

template <class contour>
static void flatten(const contour& c, polygon& p)
{
    size_t room = 2, count = segment_count(c);
    for (size_t k = 0; k < count; k++)
        room += segment_at(c, k).curve ? FLAT_STEPS : 1;
    p.points.resize(room);
    grid_point* out = p.points.data();
    *out++ = c.start;
    grid_point at = c.start;
    for (size_t k = 0; k < count; k++) {
        const outline_segment& s = segment_at(c, k);
        if (s.curve)
            for (int i = 1; i < FLAT_STEPS; i++)
                *out++ = bezier(at, s, static_cast<double>(i) / FLAT_STEPS);
        *out++ = s.to;
        at = s.to;
    }
    *out = c.start;
    p.n = room - 1;
}

static double signed_area(const polygon& p)
{
    double a = 0;
    const grid_point* q = p.points.data();
    for (size_t i = 0; i < p.n; i++) {
        const grid_point& u = q[i];
        const grid_point& v = q[i + 1];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Even-odd test of a point against a closed polygon.
static bool inside(const polygon& p, const grid_point& q)
{
    bool in = false;
    const grid_point* r = p.points.data();
    for (size_t i = 0; i < p.n; i++) {
        const grid_point& u = r[i];
        const grid_point& v = r[i + 1];
        if ((u.y <= q.y) != (v.y <= q.y) && q.x < u.x + (q.y - u.y) / (v.y - u.y) * (v.x - u.x))
            in = !in;
    }
    return in;
}

// A point on the contour, away from its start: the middle of its first segment.
template <class contour>
static grid_point sample_point(const contour& c)
{
    const outline_segment& s = segment_at(c, 0);
    if (s.curve)
        return bezier(c.start, s, 0.5);
    return {(c.start.x + s.to.x) / 2, (c.start.y + s.to.y) / 2};
}

// The same contour the other way round: each segment runs from its end to
// where it began, its control points swapped, in the reverse order.
static void reverse(outline_contour& c)
{
    std::vector<outline_segment>& s = c.segments;
    if (s.empty())
        return;
    if (!(s.back().to == c.start))
        s.push_back({false, {}, {}, c.start});
    for (size_t k = s.size(); k-- > 0;) {
        s[k].to = k == 0 ? c.start : s[k - 1].to;
        std::swap(s[k].c1, s[k].c2);
    }
    std::reverse(s.begin(), s.end());
}

// The contours as outline_of_elements reads them: a FE_MOVE and the run of
// LINE/CURVE elements right after it (a CLOSE or the next MOVE ends it; what
// follows a CLOSE before the next MOVE belongs to no contour).
static void element_contours(const fontdrv_element* elements, size_t count, std::vector<element_contour>& out)
{
    out.clear();
    for (size_t i = 0; i < count; i++) {
        if (elements[i].kind != FE_MOVE)
            continue;
        size_t segments = 0;
        while (i + 1 + segments < count &&
               (elements[i + 1 + segments].kind == FE_LINE || elements[i + 1 + segments].kind == FE_CURVE))
            segments++;
        out.push_back({element_point(elements[i], 0), elements + i + 1, segments});
        i += segments;
    }
}

outline outline_of_elements(const fontdrv_element* elements, size_t count)
{
    outline shape;
    bool open = false;
    for (size_t i = 0; i < count; i++) {
        const fontdrv_element& e = elements[i];
        auto point = [&](int k) { return grid_point{static_cast<double>(e.x[k]), static_cast<double>(e.y[k])}; };
        if (e.kind == FE_MOVE) {
            size_t segments = 0;
            while (i + 1 + segments < count && (elements[i + 1 + segments].kind == FE_LINE ||
                                                elements[i + 1 + segments].kind == FE_CURVE))
                segments++;
            shape.push_back({point(0), {}});
            shape.back().segments.reserve(segments);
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

namespace {

struct box {
    grid_point lo, hi;
};

}  // namespace

namespace {

// A contour flattened, with its box, signed area and the boxes of its chords
// taken CHUNK at a time (chunk k: chords CHUNK * k ..).
struct flat_contour {
    polygon points;
    grid_point lo, hi;
    double area;
    std::vector<box> chunks;
};

}  // namespace

static box box_of(const grid_point* p, size_t n)
{
    box b{p[0], p[0]};
    for (size_t i = 1; i < n; i++) {
        b.lo = {std::min(b.lo.x, p[i].x), std::min(b.lo.y, p[i].y)};
        b.hi = {std::max(b.hi.x, p[i].x), std::max(b.hi.y, p[i].y)};
    }
    return b;
}

template <class contour>
static void flat_of(const contour& c, flat_contour& f)
{
    flatten(c, f.points);
    const grid_point* p = f.points.points.data();
    size_t n = f.points.n;
    f.area = signed_area(f.points);
    f.chunks.resize((n + CHUNK - 1) / CHUNK);
    for (size_t k = 0; k < f.chunks.size(); k++)
        f.chunks[k] = box_of(p + k * CHUNK, std::min(CHUNK, n - k * CHUNK) + 1);
    f.lo = f.chunks[0].lo;  // the chunks cover every point
    f.hi = f.chunks[0].hi;
    for (const box& b : f.chunks) {
        f.lo = {std::min(f.lo.x, b.lo.x), std::min(f.lo.y, b.lo.y)};
        f.hi = {std::max(f.hi.x, b.hi.x), std::max(f.hi.y, b.hi.y)};
    }
}

// flat[i] for each contour i of shape; flat may hold more (left from an
// earlier glyph, their buffers kept for the next).
template <class contour>
static void flat_of(const std::vector<contour>& shape, std::vector<flat_contour>& flat)
{
    if (flat.size() < shape.size())
        flat.resize(shape.size());
    for (size_t i = 0; i < shape.size(); i++)
        flat_of(shape[i], flat[i]);
}

static bool box_holds(const flat_contour& f, const grid_point& q)
{
    return q.x >= f.lo.x && q.x <= f.hi.x && q.y >= f.lo.y && q.y <= f.hi.y;
}

static bool boxes_meet(const flat_contour& a, const flat_contour& b)
{
    return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y;
}

// Which contours must turn: turn[i] when contour i (with segments) runs the
// wrong way for its depth.
template <class contour>
static void turns_by_depth(const std::vector<contour>& shape, const std::vector<flat_contour>& flat,
                           int outer_sign, std::vector<char>& turn)
{
    turn.assign(shape.size(), 0);
    for (size_t i = 0; i < shape.size(); i++) {
        if (segment_count(shape[i]) == 0)
            continue;
        grid_point q = sample_point(shape[i]);
        int depth = 0;
        for (size_t j = 0; j < shape.size(); j++)
            if (j != i && box_holds(flat[j], q) && inside(flat[j].points, q))
                depth++;
        int want = depth % 2 == 0 ? outer_sign : -outer_sign;
        turn[i] = (flat[i].area > 0 ? 1 : -1) != want;
    }
}

static void orient_flat(outline& shape, const std::vector<flat_contour>& flat, int outer_sign)
{
    std::vector<char> turn;
    turns_by_depth(shape, flat, outer_sign, turn);
    for (size_t i = 0; i < shape.size(); i++)
        if (turn[i])
            reverse(shape[i]);
}

void orient_by_depth(outline& shape, int outer_sign)
{
    std::vector<flat_contour> flat;
    flat_of(shape, flat);
    orient_flat(shape, flat, outer_sign);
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

namespace {

// A chord of a flattened contour: the index of its first point, its box.
struct chord {
    size_t i;
    box b;
};

}  // namespace

// Per thread (fonts are made on several): buffers kept from one glyph to the
// next, so that a glyph allocates little.
static thread_local struct {
    std::vector<uint8_t> charstring;        // the charstring being written, room for the longest
    std::vector<element_contour> contours;  // the contours of the glyph being made
    std::vector<char> turn;                 // which of them run backwards
    std::vector<flat_contour> flat;         // their flattened forms (more than the contours: spare)
    std::vector<chord> near_u, near_v;      // chords of two contours near each other
} scratch;

static bool boxes_apart(const box& a, const box& b)
{
    return a.hi.x < b.lo.x || b.hi.x < a.lo.x || a.hi.y < b.lo.y || b.hi.y < a.lo.y;
}

// The chords of f that reach into the box `in`, and the box around them.
// (Chunks whose box lies outside are passed over whole.)
static box chords_in(const flat_contour& f, const box& in, std::vector<chord>& out)
{
    out.clear();
    box around = in;
    const grid_point* p = f.points.points.data();
    for (size_t k = 0; k < f.chunks.size(); k++) {
        if (boxes_apart(f.chunks[k], in))
            continue;
        for (size_t i = k * CHUNK, end = std::min(i + CHUNK, f.points.n); i < end; i++) {
            const grid_point& a = p[i];
            const grid_point& b = p[i + 1];
            box c{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
            if (boxes_apart(c, in))
                continue;
            if (out.empty())
                around = c;
            around = {{std::min(around.lo.x, c.lo.x), std::min(around.lo.y, c.lo.y)},
                      {std::max(around.hi.x, c.hi.x), std::max(around.hi.y, c.hi.y)}};
            out.push_back({i, c});
        }
    }
    return around;
}

// Whether two contours cross, judged on the flattened contours: for each pair
// whose boxes meet, the chords of each within the common box (those of the
// second only near the first's) against each other, chord boxes first.
// (A contour that crosses itself is left to the even-odd rule's reading by
// depth.)
static bool contours_cross(const std::vector<flat_contour>& flat, size_t count)
{
    std::vector<chord>& ci = scratch.near_u;
    std::vector<chord>& cj = scratch.near_v;
    for (size_t i = 0; i < count; i++)
        for (size_t j = i + 1; j < count; j++) {
            const flat_contour& u = flat[i];
            const flat_contour& v = flat[j];
            if (!boxes_meet(u, v))
                continue;
            box common{{std::max(u.lo.x, v.lo.x), std::max(u.lo.y, v.lo.y)},
                       {std::min(u.hi.x, v.hi.x), std::min(u.hi.y, v.hi.y)}};
            box near_u = chords_in(u, common, ci);
            if (ci.empty())
                continue;
            chords_in(v, near_u, cj);
            const grid_point* pu = u.points.points.data();
            const grid_point* pv = v.points.points.data();
            for (const chord& a : ci)
                for (const chord& b : cj)
                    if (!boxes_apart(a.b, b.b) && chords_cross(pu[a.i], pu[a.i + 1], pv[b.i], pv[b.i + 1]))
                        return true;
        }
    return false;
}

static grid_point place_point(const glyph_placement& g, const grid_point& p)
{
    return {p.x * g.ax + g.bx, p.y * g.ay + g.by};
}

// Contours without area (a point, a line there and back) fill nothing: they
// go, and their flattened forms after those that stay.
template <class contour>
static void drop_degenerate(std::vector<contour>& shape, std::vector<flat_contour>& flat)
{
    size_t kept = 0;
    for (size_t i = 0; i < shape.size(); i++)
        if (segment_count(shape[i]) != 0 && std::fabs(flat[i].area) >= DEGENERATE) {
            if (kept != i) {
                shape[kept] = std::move(shape[i]);
                std::swap(flat[kept], flat[i]);
            }
            kept++;
        }
    shape.resize(kept);
}

// floor(v + 0.5) for values well inside the int32_t range, as font units are.
static int32_t nearest(double v)
{
    double u = v + 0.5;
    int32_t t = static_cast<int32_t>(u);
    return static_cast<double>(t) > u ? t - 1 : t;
}

namespace {

// Charstring commands take integers: every point is placed and rounded on its
// own, so the relative steps between rounded points add up exactly.
struct pen {
    const glyph_placement& place;
    uint8_t* out;
    int32_t x, y;
    int32_t llx, lly, urx, ury;
    bool any;
    bool axis_commands;  // hlineto, vlineto, hvcurveto and vhcurveto where a step is 0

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
    void step_to(const grid_point& q)
    {
        grid_point p = place_point(place, q);
        int32_t px = nearest(std::clamp(p.x, -GLYPH_REACH, GLYPH_REACH));
        int32_t py = nearest(std::clamp(p.y, -GLYPH_REACH, GLYPH_REACH));
        out = cs_number_at(out, px - x);
        out = cs_number_at(out, py - y);
        x = px;
        y = py;
        note(px, py);
    }
    void command(int c) { *out++ = static_cast<uint8_t>(c); }
    // The step from the pen to q, rounded as step_to rounds it; the pen moves.
    void step(const grid_point& q, int32_t& dx, int32_t& dy)
    {
        grid_point p = place_point(place, q);
        int32_t px = nearest(p.x), py = nearest(p.y);
        dx = px - x;
        dy = py - y;
        x = px;
        y = py;
        note(px, py);
    }
    // A segment with the shorter commands where its steps along one axis are 0.
    void axis_segment(const outline_segment& s)
    {
        if (!s.curve) {
            int32_t dx, dy;
            step(s.to, dx, dy);
            if (dy == 0 || dx == 0) {
                out = cs_number_at(out, dy == 0 ? dx : dy);
                command(dy == 0 ? CS_HLINETO : CS_VLINETO);
            } else {
                out = cs_number_at(out, dx);
                out = cs_number_at(out, dy);
                command(CS_RLINETO);
            }
            return;
        }
        int32_t d[6];
        step(s.c1, d[0], d[1]);
        step(s.c2, d[2], d[3]);
        step(s.to, d[4], d[5]);
        if (d[1] == 0 && d[4] == 0) {  // leaves horizontally, arrives vertically
            for (int k : {0, 2, 3, 5})
                out = cs_number_at(out, d[k]);
            command(CS_HVCURVETO);
        } else if (d[0] == 0 && d[5] == 0) {
            for (int k : {1, 2, 3, 4})
                out = cs_number_at(out, d[k]);
            command(CS_VHCURVETO);
        } else {
            for (int32_t v : d)
                out = cs_number_at(out, v);
            command(CS_RRCURVETO);
        }
    }
    void segment(const outline_segment& s)
    {
        if (axis_commands) {
            axis_segment(s);
            return;
        }
        if (s.curve) {
            step_to(s.c1);
            step_to(s.c2);
            step_to(s.to);
            command(CS_RRCURVETO);
        } else {
            step_to(s.to);
            command(CS_RLINETO);
        }
    }
    // The contour backwards, as reverse() would turn it: from the start back
    // along a closing line to the last point when the contour does not end at
    // its start, then each segment from its end to where it began.
    template <class contour>
    void backwards(const contour& c)
    {
        size_t n = segment_count(c);
        grid_point last = segment_at(c, n - 1).to;
        if (!(last == c.start))
            segment({false, {}, {}, last});
        for (size_t k = n; k-- > 0;) {
            const outline_segment& s = segment_at(c, k);
            segment({s.curve, s.c2, s.c1, k == 0 ? c.start : segment_at(c, k - 1).to});
        }
    }
};

}  // namespace

// hsbw 0 advance, the contours placed by `place` (contour i backwards where
// turn[i], if turn is given), endchar; with axis_commands, lines and curves
// whose steps along one axis are 0 take the commands that leave those out.
template <class contour>
static type1_glyph charstring_of(const std::vector<contour>& shape, const char* turn, const glyph_placement& place,
                                 int32_t advance, bool axis_commands = false)
{
    // Every number takes at most CS_NUMBER_MAX bytes, every command one; a
    // contour run backwards may gain a closing line.
    size_t room = 2 * CS_NUMBER_MAX + 2;
    for (const contour& c : shape)
        room += 2 * CS_NUMBER_MAX + 2 + (segment_count(c) + 1) * (6 * CS_NUMBER_MAX + 1);
    if (scratch.charstring.size() < room)
        scratch.charstring.resize(room);
    uint8_t* start = scratch.charstring.data();
    pen p{place, start, 0, 0, 0, 0, 0, 0, false, axis_commands};
    p.out = cs_number_at(p.out, 0);
    p.out = cs_number_at(p.out, advance);
    p.command(CS_HSBW);
    for (size_t i = 0; i < shape.size(); i++) {
        const contour& c = shape[i];
        p.step_to(c.start);
        p.command(CS_RMOVETO);
        if (turn != nullptr && turn[i] && segment_count(c) != 0)
            p.backwards(c);
        else
            for (size_t k = 0, n = segment_count(c); k < n; k++)
                p.segment(segment_at(c, k));
        p.command(CS_CLOSEPATH);
    }
    p.command(CS_ENDCHAR);
    type1_glyph g{};
    g.charstring.assign(start, p.out);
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
    // The contours are read where the elements lie and turned as they are
    // written out; only contours that cross are copied, to be merged.
    std::vector<element_contour>& contours = scratch.contours;
    element_contours(elements, count, contours);
    std::vector<flat_contour>& flat = scratch.flat;
    flat_of(contours, flat);
    drop_degenerate(contours, flat);
    // Outer contours turn counter-clockwise once placed: in design units, which
    // run y downwards, that is the other way unless the placement turns too.
    const int outer_sign = place.ax * place.ay < 0 ? -1 : 1;
    std::vector<char>& turn = scratch.turn;
    turns_by_depth(contours, flat, outer_sign, turn);
    if (!contours_cross(flat, contours.size()))
        return charstring_of(contours, turn.data(), place, advance);
    outline shape(contours.size());
    for (size_t i = 0; i < contours.size(); i++) {
        shape[i].start = contours[i].start;
        for (size_t k = 0; k < contours[i].count; k++)
            shape[i].segments.push_back(segment_at(contours[i], k));
        if (turn[i])
            reverse(shape[i]);
    }
    remove_overlaps(shape);
    flat_of(shape, flat);
    drop_degenerate(shape, flat);
    orient_flat(shape, flat, outer_sign);
    return charstring_of(shape, nullptr, place, advance);
}

type1_glyph nonzero_glyph(const outline& source, const glyph_placement& place, int32_t advance)
{
    outline shape = source;
    std::vector<flat_contour>& flat = scratch.flat;
    flat_of(shape, flat);
    drop_degenerate(shape, flat);
    // Turning all contours keeps what the nonzero rule fills; they are turned
    // when the contours' areas add up clockwise once placed.
    double area = 0;
    for (size_t i = 0; i < shape.size(); i++)
        area += flat[i].area;
    const bool placement_turns = place.ax * place.ay < 0;
    std::vector<char>& turn = scratch.turn;
    turn.assign(shape.size(), (area > 0) == placement_turns ? 1 : 0);
    return charstring_of(shape, turn.data(), place, advance, true);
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
    polygon flat;
    for (outline_contour& c : shape) {  // none lies in another: all outer
        flatten(c, flat);
        if (signed_area(flat) < 0)
            reverse(c);
    }
    return charstring_of(shape, nullptr, glyph_placement{1, 0, 1, 0}, advance);
}

void widen_box(int32_t box[4], const type1_glyph& g, bool first)
{
    box[0] = first ? g.llx : std::min(box[0], g.llx);
    box[1] = first ? g.lly : std::min(box[1], g.lly);
    box[2] = first ? g.urx : std::max(box[2], g.urx);
    box[3] = first ? g.ury : std::max(box[3], g.ury);
}
