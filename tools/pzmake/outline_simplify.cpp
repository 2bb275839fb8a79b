// outline_simplify: a run of curves that meet without a sharp corner (their
// tangents less than 60 degrees apart: the fonts' joins are seldom exactly
// smooth once rounded to font units) is fitted greedily from its first
// segment: the longest stretch that one cubic fits is replaced, then the next
// stretch begins. The cubic keeps the stretch's end points; its two control
// points are the least-squares fit to points sampled along the stretch,
// their parameters first by chord length and then moved by Newton steps to
// the nearest points of the fit. A fit is accepted only when the distance
// both ways between the two curves, measured on fine polylines, is within
// the tolerance. A stretch that a line follows within the line tolerance
// becomes that line (before the lines are joined).
#include "outline_simplify.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int SAMPLES = 8;          // points per segment for the fit and the check
constexpr int CHECK_STEPS = 48;     // chords of the fitted cubic in the check
constexpr double SMOOTH = 0.5;      // cosine above which two tangents count as one direction
constexpr int FIT_ROUNDS = 4;       // least-squares fits, the parameters improved between them

grid_point lerp(const grid_point& a, const grid_point& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
grid_point sub(const grid_point& a, const grid_point& b) { return {a.x - b.x, a.y - b.y}; }
double dot(const grid_point& a, const grid_point& b) { return a.x * b.x + a.y * b.y; }
double norm(const grid_point& a) { return std::sqrt(dot(a, a)); }

grid_point bezier(const grid_point& p0, const grid_point& c1, const grid_point& c2, const grid_point& p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

// Distance from q to the segment a-b.
double to_segment(const grid_point& q, const grid_point& a, const grid_point& b) {
    const grid_point ab = sub(b, a);
    const double len2 = dot(ab, ab);
    double t = len2 > 0 ? dot(sub(q, a), ab) / len2 : 0;
    t = std::min(1.0, std::max(0.0, t));
    return norm(sub(q, lerp(a, b, t)));
}

double to_polyline(const grid_point& q, const std::vector<grid_point>& line) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); i++) best = std::min(best, to_segment(q, line[i], line[i + 1]));
    return best;
}

// Direction in which a curve leaves its start (toward c1, else c2, else its end).
bool start_tangent(const grid_point& p0, const outline_segment& s, grid_point& t) {
    for (const grid_point& q : {s.c1, s.c2, s.to}) {
        const grid_point d = sub(q, p0);
        const double n = norm(d);
        if (n > 1e-9) {
            t = {d.x / n, d.y / n};
            return true;
        }
    }
    return false;
}

// Direction from which a curve arrives at its end, pointing back along it.
bool end_tangent(const grid_point& p0, const outline_segment& s, grid_point& t) {
    for (const grid_point& q : {s.c2, s.c1, p0}) {
        const grid_point d = sub(q, s.to);
        const double n = norm(d);
        if (n > 1e-9) {
            t = {d.x / n, d.y / n};
            return true;
        }
    }
    return false;
}

// One cubic for segments [first, last] of `segs` (all curves), starting at p0;
// false when none fits within the tolerance. Both control points are free:
// least squares at the samples' parameters, which are then moved to the
// nearest points of the new curve (Newton steps) and the fit made again.
bool fit(const grid_point& p0, const std::vector<outline_segment>& segs, size_t first, size_t last, double tolerance,
         outline_segment& out) {
    std::vector<grid_point> points;  // the stretch sampled, p0 first
    points.push_back(p0);
    grid_point at = p0;
    for (size_t k = first; k <= last; k++) {
        const outline_segment& s = segs[k];
        for (int i = 1; i <= SAMPLES; i++) points.push_back(bezier(at, s.c1, s.c2, s.to, static_cast<double>(i) / SAMPLES));
        at = s.to;
    }
    const grid_point p3 = at;
    std::vector<double> u(points.size(), 0.0);
    for (size_t i = 1; i < points.size(); i++) u[i] = u[i - 1] + norm(sub(points[i], points[i - 1]));
    if (u.back() <= 0) return false;
    for (double& v : u) v /= u.back();
    grid_point c1{}, c2{};
    for (int round = 0; round < FIT_ROUNDS; round++) {
        double a11 = 0, a12 = 0, a22 = 0;
        grid_point r1{0, 0}, r2{0, 0};
        for (size_t i = 0; i < points.size(); i++) {
            const double t = u[i], s = 1 - t;
            const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
            const grid_point r = {points[i].x - b0 * p0.x - b3 * p3.x, points[i].y - b0 * p0.y - b3 * p3.y};
            a11 += b1 * b1;
            a12 += b1 * b2;
            a22 += b2 * b2;
            r1 = {r1.x + b1 * r.x, r1.y + b1 * r.y};
            r2 = {r2.x + b2 * r.x, r2.y + b2 * r.y};
        }
        const double det = a11 * a22 - a12 * a12;
        if (std::fabs(det) < 1e-12) return false;
        c1 = {(r1.x * a22 - r2.x * a12) / det, (r1.y * a22 - r2.y * a12) / det};
        c2 = {(a11 * r2.x - a12 * r1.x) / det, (a11 * r2.y - a12 * r1.y) / det};
        for (size_t i = 1; i + 1 < points.size(); i++) {  // Newton: nearer parameters
            const double t = u[i], s = 1 - t;
            const grid_point q = bezier(p0, c1, c2, p3, t);
            const grid_point d1 = {3 * (s * s * (c1.x - p0.x) + 2 * s * t * (c2.x - c1.x) + t * t * (p3.x - c2.x)),
                                   3 * (s * s * (c1.y - p0.y) + 2 * s * t * (c2.y - c1.y) + t * t * (p3.y - c2.y))};
            const grid_point d2 = {6 * (s * (c2.x - 2 * c1.x + p0.x) + t * (p3.x - 2 * c2.x + c1.x)),
                                   6 * (s * (c2.y - 2 * c1.y + p0.y) + t * (p3.y - 2 * c2.y + c1.y))};
            const grid_point e = sub(q, points[i]);
            const double den = dot(d1, d1) + dot(e, d2);
            if (std::fabs(den) > 1e-12) u[i] = std::min(1.0, std::max(0.0, t - dot(e, d1) / den));
        }
    }
    std::vector<grid_point> fitted;
    for (int i = 0; i <= CHECK_STEPS; i++) fitted.push_back(bezier(p0, c1, c2, p3, static_cast<double>(i) / CHECK_STEPS));
    for (const grid_point& q : points)
        if (to_polyline(q, fitted) > tolerance) return false;
    for (const grid_point& q : fitted)
        if (to_polyline(q, points) > tolerance) return false;
    out = {true, c1, c2, p3};
    return true;
}

// The stretch of curves [first, last] from p0 lies within `tolerance` of the
// line from p0 to its end, and the line within `tolerance` of the stretch.
bool straight(const grid_point& p0, const std::vector<outline_segment>& segs, size_t first, size_t last,
              double tolerance) {
    std::vector<grid_point> points;
    points.push_back(p0);
    grid_point at = p0;
    for (size_t k = first; k <= last; k++) {
        const outline_segment& s = segs[k];
        for (int i = 1; i <= SAMPLES; i++) points.push_back(bezier(at, s.c1, s.c2, s.to, static_cast<double>(i) / SAMPLES));
        at = s.to;
    }
    for (const grid_point& q : points)
        if (to_segment(q, p0, at) > tolerance) return false;
    for (int i = 1; i < CHECK_STEPS; i++)
        if (to_polyline(lerp(p0, at, static_cast<double>(i) / CHECK_STEPS), points) > tolerance) return false;
    return true;
}

// The two curves meet without a corner.
bool smooth_join(const grid_point& p0, const outline_segment& a, const outline_segment& b) {
    grid_point in, out;
    if (!end_tangent(p0, a, in) || !start_tangent(a.to, b, out)) return false;
    return -dot(in, out) >= SMOOTH;
}

void simplify_curves(outline_contour& c, double tolerance, double line_tolerance) {
    std::vector<outline_segment>& segs = c.segments;
    std::vector<outline_segment> out;
    grid_point at = c.start;
    for (size_t i = 0; i < segs.size();) {
        if (!segs[i].curve) {
            out.push_back(segs[i]);
            at = segs[i].to;
            i++;
            continue;
        }
        size_t end = i;  // the longest stretch i..end that one cubic fits
        outline_segment best = segs[i];
        for (size_t j = i + 1; j < segs.size() && segs[j].curve; j++) {
            const grid_point join_start = j - 1 == i ? at : segs[j - 2].to;
            if (!smooth_join(join_start, segs[j - 1], segs[j])) break;
            outline_segment f;
            if (!fit(at, segs, i, j, tolerance, f)) break;
            best = f;
            end = j;
        }
        if (line_tolerance > 0 && straight(at, segs, i, end, line_tolerance)) best = {false, {}, {}, best.to};
        out.push_back(best);
        at = best.to;
        i = end + 1;
    }
    segs.swap(out);
}

void simplify_lines(outline_contour& c, double tolerance) {
    std::vector<outline_segment>& segs = c.segments;
    std::vector<outline_segment> out;
    grid_point at = c.start;
    for (size_t i = 0; i < segs.size();) {
        if (segs[i].curve) {
            out.push_back(segs[i]);
            at = segs[i].to;
            i++;
            continue;
        }
        size_t end = i;
        for (size_t j = i + 1; j < segs.size() && !segs[j].curve; j++) {
            bool straight = true;
            for (size_t k = i; k < j && straight; k++) straight = to_segment(segs[k].to, at, segs[j].to) <= tolerance;
            if (!straight) break;
            end = j;
        }
        out.push_back(segs[end]);
        at = segs[end].to;
        i = end + 1;
    }
    segs.swap(out);
}

}  // namespace

void simplify_outline(outline& shape, double tolerance, double line_tolerance) {
    for (outline_contour& c : shape) {
        simplify_curves(c, tolerance, line_tolerance);
        simplify_lines(c, tolerance);
        // A last line back to the start adds nothing: a contour closes by itself.
        if (c.segments.size() > 1 && !c.segments.back().curve && norm(sub(c.segments.back().to, c.start)) <= 1e-9)
            c.segments.pop_back();
    }
}
