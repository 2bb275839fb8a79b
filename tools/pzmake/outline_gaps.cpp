// outline_gaps: the other contours are flattened into short edges once; each
// point on a curve looks for its nearest edge among them (a plain search: this
// runs only for the few characters the piece check flags). All moves are found
// on the outline as it was and then made, so the order of contours changes
// nothing.
#include "outline_gaps.h"

#include <cmath>
#include <vector>

namespace {

constexpr int CURVE_PIECES = 8;   // flattened pieces of a cubic
constexpr double PAST = 0.5;
constexpr double SAME_CONTOUR_ARC = 4;  // in reaches: how far along its own contour a part counts as another      // grid units a point moved together goes past the other contour

struct vec {
    double x, y;
};

vec cubic_at(const grid_point& p0, const outline_segment& s, double t) {
    const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * s.c1.x + c * s.c2.x + d * s.to.x, a * p0.y + b * s.c1.y + c * s.c2.y + d * s.to.y};
}

struct edge {
    vec a, b;
    size_t contour;
    double arc;  // length along its contour from the start to a
};

// Per contour: its length, and the arc length at its start and at each segment's end.
struct arcs {
    std::vector<double> total;
    std::vector<std::vector<double>> at;
};

std::vector<edge> flatten(const outline& shape, arcs& where) {
    std::vector<edge> edges;
    where.total.assign(shape.size(), 0);
    where.at.assign(shape.size(), {});
    for (size_t i = 0; i < shape.size(); i++) {
        vec pen{shape[i].start.x, shape[i].start.y};
        grid_point from = shape[i].start;
        double arc = 0;
        auto add = [&](vec to) {
            edges.push_back({pen, to, i, arc});
            arc += std::hypot(to.x - pen.x, to.y - pen.y);
            pen = to;
        };
        where.at[i].push_back(0);
        for (const outline_segment& s : shape[i].segments) {
            if (s.curve)
                for (int k = 1; k <= CURVE_PIECES; k++) add(cubic_at(from, s, double(k) / CURVE_PIECES));
            else
                add({s.to.x, s.to.y});
            where.at[i].push_back(arc);
            from = s.to;
        }
        add({shape[i].start.x, shape[i].start.y});
        where.total[i] = arc;
    }
    return edges;
}

vec nearest_on(const edge& e, vec p) {
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {e.a.x + t * dx, e.a.y + t * dy};
}

// How far along a contour of length total the point at arc lies from edge e.
double arc_gap(double total, double arc, const edge& e) {
    const double end = e.arc + std::hypot(e.b.x - e.a.x, e.b.y - e.a.y);
    if (arc >= e.arc && arc <= end) return 0;
    auto around = [&](double a, double b) { return std::min(std::abs(a - b), total - std::abs(a - b)); };
    return std::min(around(arc, e.arc), around(arc, end));
}

// The move of point p of contour `own`, arc units along it, or {0, 0}. Its own
// contour counts where it comes back near p from far along the contour (a
// stroke drawn in one contour with another stroke).
vec move_of(const std::vector<edge>& edges, const arcs& where, size_t own, double arc, const grid_point& p,
            double reach, bool apart) {
    double best = reach;
    vec q{0, 0};
    bool found = false;
    for (const edge& e : edges) {
        if (e.contour == own && arc_gap(where.total[own], arc, e) < SAME_CONTOUR_ARC * reach) continue;
        const vec n = nearest_on(e, {p.x, p.y});
        const double d = std::sqrt((p.x - n.x) * (p.x - n.x) + (p.y - n.y) * (p.y - n.y));
        if (d < best) {
            best = d;
            q = n;
            found = true;
        }
    }
    if (!found || best <= 0) return {0, 0};
    const double ux = (p.x - q.x) / best, uy = (p.y - q.y) / best;
    const double step = apart ? reach - best : -(best + PAST);
    return {ux * step, uy * step};
}

void shift(grid_point& p, vec d) {
    p.x += d.x;
    p.y += d.y;
}

}  // namespace

bool nudge_near_points(outline& shape, double reach, bool apart) {
    if (!(reach > 0)) return false;
    arcs where;
    const std::vector<edge> edges = flatten(shape, where);
    std::vector<std::vector<vec>> moves(shape.size());  // per contour: its start, then each segment's end
    std::vector<std::vector<vec>> bends(shape.size());  // per contour: each curve's middle
    bool any = false;
    for (size_t i = 0; i < shape.size(); i++) {
        moves[i].push_back(move_of(edges, where, i, 0, shape[i].start, reach, apart));
        grid_point from = shape[i].start;
        for (size_t k = 0; k < shape[i].segments.size(); k++) {
            const outline_segment& s = shape[i].segments[k];
            moves[i].push_back(move_of(edges, where, i, where.at[i][k + 1], s.to, reach, apart));
            const vec mid = s.curve ? cubic_at(from, s, 0.5) : vec{0, 0};
            const double mid_arc = (where.at[i][k] + where.at[i][k + 1]) / 2;
            bends[i].push_back(s.curve ? move_of(edges, where, i, mid_arc, {mid.x, mid.y}, reach, apart) : vec{0, 0});
            from = s.to;
        }
        for (const vec& m : moves[i]) any |= m.x != 0 || m.y != 0;
        for (const vec& m : bends[i]) any |= m.x != 0 || m.y != 0;
    }
    if (!any) return false;
    for (size_t i = 0; i < shape.size(); i++) {
        outline_contour& c = shape[i];
        const size_t n = c.segments.size();
        // The point before segment k is the start (k = 0) or the end of segment k - 1.
        for (size_t k = 0; k < n; k++) {
            outline_segment& s = c.segments[k];
            const vec before = moves[i][k], after = moves[i][k + 1];
            if (s.curve) {
                // A curve's middle moves by 3/4 of its control points' move.
                const vec bend{bends[i][k].x * 4 / 3, bends[i][k].y * 4 / 3};
                shift(s.c1, before);
                shift(s.c2, after);
                shift(s.c1, bend);
                shift(s.c2, bend);
            }
            shift(s.to, after);
        }
        shift(c.start, moves[i][0]);
    }
    return true;
}
