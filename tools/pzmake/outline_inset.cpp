// outline_inset: every point of a contour (on the curve or a control point)
// moves along the bisector of the inward normals of its two neighbouring
// control-polygon edges, by amount / cos(half the turn) so that both edges move
// by the same distance (the miter). Very sharp turns move less (a miter limit)
// and the sharpest, such as the tip of a pointed stroke, not at all.
//
// How thin the filled area is at a point is found by casting rays into it: from
// a point on the curve along the inward normals of both its edges, from a
// control point along the curve's inward normal at its nearest curve point
// (parameter 1/3 or 2/3). A ray ends where it first meets the flattened outline;
// its length is the local width, and the point moves by at most half of what
// exceeds INSET_KEEP. Rays are short (at most 2 * amount + INSET_KEEP), so the
// flattened edges are looked up in a grid of square buckets.
//
// Where other filled area lies just outside an edge (a seam: one stroke drawn
// as two contours side by side) or just outside a point (a stroke that ends on
// another), an inset would part what the font joins. Such edges and points
// move outwards instead, far enough to overlap the neighbour after its own
// inset, and the caller merges the overlap (see the header).
#include "outline_inset.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int CURVE_PIECES = 6;        // flattened pieces of a cubic: 1/3 and 2/3 are vertices
constexpr double BUCKET = 4.0;         // grid units a bucket spans, at least
constexpr int MAX_BUCKETS = 256;       // buckets across and down, at most (a glyph far off the grid)
constexpr double MITER_LIMIT = 4.0;    // longest move, in amounts
constexpr double SHARPEST = 0.06;      // 1 + cos(turn) below which a point stays (turns beyond ~160 degrees)
constexpr double SAME = 1e-9;          // grid units within which points count as one
constexpr double SIDE_STEP = 1e-4;     // grid units beside an edge at which its filled side is tested
constexpr double SEAM_GAP = 0.5;       // grid units: filled area this near outside an edge makes it a seam

struct vec {
    double x, y;
};

vec operator+(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
vec operator*(vec a, double k) { return {a.x * k, a.y * k}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }
double length(vec a) { return std::sqrt(dot(a, a)); }
vec unit(vec a) {
    const double l = length(a);
    return l > SAME ? a * (1 / l) : vec{0, 0};
}
vec left_normal(vec d) { return {-d.y, d.x}; }
vec from(const grid_point& p) { return {p.x, p.y}; }

vec cubic_at(vec p0, vec c1, vec c2, vec p3, double t) {
    const double u = 1 - t;
    return p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p3 * (t * t * t);
}

vec cubic_tangent(vec p0, vec c1, vec c2, vec p3, double t) {
    const double u = 1 - t;
    const vec d = (c1 - p0) * (3 * u * u) + (c2 - c1) * (6 * u * t) + (p3 - c2) * (3 * t * t);
    return length(d) > SAME ? d : p3 - p0;
}

struct edge {
    vec a, b;
};

// The flattened outline, with its edges filed by bucket.
struct flat_outline {
    std::vector<edge> edges;
    std::vector<std::vector<edge>> contours;  // the same edges, per contour
    double x0 = 0, y0 = 0;                    // corner of bucket (0, 0)
    double bucket = BUCKET;                   // width and height of a bucket
    int columns = 0, rows = 0;
    std::vector<int> first;                   // per bucket, row by row: its first entry in filed
    std::vector<int> filed;                   // edge numbers, bucket after bucket
};

// Calls visit(i) for each edge i whose box meets the bucket at column c, row r.
template <typename F>
void for_each_filed(const flat_outline& f, int c, int r, F visit) {
    const size_t b = static_cast<size_t>(r) * f.columns + c;
    for (int k = f.first[b]; k < f.first[b + 1]; k++) visit(f.filed[k]);
}

int bucket_column(const flat_outline& f, double x) {
    return std::clamp(static_cast<int>(std::floor((x - f.x0) / f.bucket)), 0, f.columns - 1);
}

int bucket_row(const flat_outline& f, double y) {
    return std::clamp(static_cast<int>(std::floor((y - f.y0) / f.bucket)), 0, f.rows - 1);
}

flat_outline flatten(const outline& shape) {
    flat_outline f;
    for (const outline_contour& c : shape) {
        std::vector<edge> edges;
        vec pen = from(c.start);
        auto add = [&](vec to) {
            edges.push_back({pen, to});
            pen = to;
        };
        for (const outline_segment& s : c.segments) {
            if (!s.curve) {
                add(from(s.to));
                continue;
            }
            const vec p0 = pen;
            for (int k = 1; k <= CURVE_PIECES; k++)
                add(cubic_at(p0, from(s.c1), from(s.c2), from(s.to), double(k) / CURVE_PIECES));
        }
        add(from(c.start));
        f.edges.insert(f.edges.end(), edges.begin(), edges.end());
        f.contours.push_back(std::move(edges));
    }
    if (f.edges.empty()) return f;
    double x1 = f.edges[0].a.x, y1 = f.edges[0].a.y;
    f.x0 = x1;
    f.y0 = y1;
    for (const edge& e : f.edges) {
        f.x0 = std::min({f.x0, e.a.x, e.b.x});
        f.y0 = std::min({f.y0, e.a.y, e.b.y});
        x1 = std::max({x1, e.a.x, e.b.x});
        y1 = std::max({y1, e.a.y, e.b.y});
    }
    f.bucket = std::max({BUCKET, (x1 - f.x0) / (MAX_BUCKETS - 1), (y1 - f.y0) / (MAX_BUCKETS - 1)});
    f.columns = static_cast<int>((x1 - f.x0) / f.bucket) + 1;
    f.rows = static_cast<int>((y1 - f.y0) / f.bucket) + 1;
    const size_t buckets = static_cast<size_t>(f.columns) * f.rows;
    // Two rounds: count the edges of each bucket, then file them.
    f.first.assign(buckets + 1, 0);
    for (int round = 0; round < 2; round++) {
        std::vector<int> next;
        if (round == 1) {
            for (size_t b = 0; b < buckets; b++) f.first[b + 1] += f.first[b];
            f.filed.assign(static_cast<size_t>(f.first[buckets]), 0);
            next.assign(f.first.begin(), f.first.end() - 1);
        }
        for (size_t i = 0; i < f.edges.size(); i++) {
            const edge& e = f.edges[i];
            const int c0 = bucket_column(f, std::min(e.a.x, e.b.x)), c1 = bucket_column(f, std::max(e.a.x, e.b.x));
            const int r0 = bucket_row(f, std::min(e.a.y, e.b.y)), r1 = bucket_row(f, std::max(e.a.y, e.b.y));
            for (int r = r0; r <= r1; r++)
                for (int c = c0; c <= c1; c++) {
                    const size_t b = static_cast<size_t>(r) * f.columns + c;
                    if (round == 0)
                        f.first[b + 1]++;
                    else
                        f.filed[static_cast<size_t>(next[b]++)] = static_cast<int>(i);
                }
        }
    }
    return f;
}

// Even-odd: is p inside the outline? Counts the edges that a ray from p to
// the right crosses, in the buckets of p's row; an edge filed in several of them
// counts in the one where the ray meets it.
bool inside(const flat_outline& f, vec p) {
    if (p.y < f.y0 || p.y > f.y0 + f.rows * f.bucket) return false;
    const int r = bucket_row(f, p.y), c0 = bucket_column(f, p.x);
    bool in = false;
    for (int c = c0; c < f.columns; c++)
        for_each_filed(f, c, r, [&](int i) {
            const edge& e = f.edges[i];
            if ((e.a.y > p.y) == (e.b.y > p.y)) return;
            const double x = e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
            if (x > p.x && bucket_column(f, x) == c) in = !in;
        });
    return in;
}

// +1 when the filled side of contour c lies left of its direction of travel
// (the left normal (-dy, dx) of an edge points into the area), else -1.
double filled_side(const flat_outline& f, size_t c) {
    const std::vector<edge>& edges = f.contours[c];
    const edge* longest = nullptr;
    for (const edge& e : edges)
        if (!longest || length(e.b - e.a) > length(longest->b - longest->a)) longest = &e;
    if (!longest || length(longest->b - longest->a) <= SAME) return 1;
    const vec mid = (longest->a + longest->b) * 0.5;
    return inside(f, mid + unit(left_normal(longest->b - longest->a)) * SIDE_STEP) ? 1 : -1;
}

// Distance from p along the unit direction u to the first flattened edge, at
// most reach.
double ray_length(const flat_outline& f, vec p, vec u, double reach) {
    if (length(u) == 0) return reach;
    const vec q = p + u * reach;
    const int c0 = bucket_column(f, std::min(p.x, q.x)), c1 = bucket_column(f, std::max(p.x, q.x));
    const int r0 = bucket_row(f, std::min(p.y, q.y)), r1 = bucket_row(f, std::max(p.y, q.y));
    double best = reach;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            for_each_filed(f, c, r, [&](int i) {
                const edge& e = f.edges[i];
                const vec d = e.b - e.a;
                const double den = cross(u, d);
                if (std::fabs(den) < 1e-12) return;
                const double t = cross(e.a - p, d) / den;
                const double s = cross(e.a - p, u) / den;
                if (t > 1e-6 && t < best && s >= 0 && s <= 1) best = t;
            });
    return best;
}

// One point of a contour's control polygon, with where its width is measured.
struct polygon_point {
    grid_point* at;  // the point in the outline
    vec probe;       // where the rays start
    vec normal;      // for a control point: the curve's inward normal at probe
    bool on_curve;
    int segment;     // the segment that leads to it (-1: the contour's start)
};

// The normals (towards side `side`) of the edges into and out of point j of
// the first n points of a closed polygon, skipping neighbours that coincide
// with it; false where it has no distinct neighbour or turns too sharply.
bool corner_normals(const std::vector<polygon_point>& pts, size_t n, size_t j, double side, vec* n_in,
                    vec* n_out) {
    const vec p = from(*pts[j].at);
    size_t back = (j + n - 1) % n, ahead = (j + 1) % n;
    while (back != j && length(p - from(*pts[back].at)) <= SAME) back = (back + n - 1) % n;
    while (ahead != j && length(from(*pts[ahead].at) - p) <= SAME) ahead = (ahead + 1) % n;
    if (back == j || ahead == j) return false;
    *n_in = unit(left_normal(p - from(*pts[back].at))) * side;
    *n_out = unit(left_normal(from(*pts[ahead].at) - p)) * side;
    return 1 + dot(*n_in, *n_out) >= SHARPEST;
}

struct inset_job {
    const flat_outline& flat;
    double amount;
    double reach;     // ray length beyond which the full amount applies
    bool push_seams;  // move seams outwards instead of leaving them where they are
    bool pushed;      // some seam was moved
};

double allowed(const inset_job& job, double width) { return std::clamp((width - INSET_KEEP) / 2, 0.0, job.amount); }

// A segment with filled area along all its outer side (within SEAM_GAP, looked
// for at SEAM_SAMPLES points, the middle first): contours that touch there, and
// no edge of the filled area. A segment that another contour touches only in
// part (the side of a stroke that another one ends on) is no seam.
bool is_seam(const flat_outline& f, vec p0, const outline_segment& s, double side) {
    static const double SEAM_SAMPLES[] = {0.5, 0.1, 0.9, 0.3, 0.7};
    const vec p3 = from(s.to);
    for (double t : SEAM_SAMPLES) {
        vec at = p0 + (p3 - p0) * t, tangent = p3 - p0;
        if (s.curve) {
            at = cubic_at(p0, from(s.c1), from(s.c2), p3, t);
            tangent = cubic_tangent(p0, from(s.c1), from(s.c2), p3, t);
        }
        const vec inward = unit(left_normal(tangent)) * side;
        if (length(inward) == 0 || !inside(f, at - inward * SEAM_GAP)) return false;
    }
    return true;
}

// A point of the outline that other filled area nearly touches from outside
// (looked for along the bisector: beside a concave corner the normal of
// one edge points into the filled area of the other).
bool touches(const flat_outline& f, vec p, vec n_in, vec n_out) {
    const vec outward = unit(n_in + n_out) * -1;
    return length(outward) > 0 && inside(f, p + outward * SEAM_GAP);
}

// The move of a point whose incoming edge (inward normal n_in) is to move by
// o_in and its outgoing edge by o_out: onto the crossing of both moved edges.
vec corner_move(vec n_in, vec n_out, double o_in, double o_out) {
    const double det = cross(n_in, n_out), den = 1 + dot(n_in, n_out);
    vec move;
    if (std::fabs(det) < 0.1 || o_in == o_out)
        move = (n_in + n_out) * ((o_in + o_out) / 2 / den);
    else
        move = {(o_in * n_out.y - o_out * n_in.y) / det, (n_in.x * o_out - n_out.x * o_in) / det};
    const double longest = MITER_LIMIT * std::max(std::fabs(o_in), std::fabs(o_out));
    return length(move) > longest ? unit(move) * longest : move;
}

void inset_contour(inset_job& job, outline_contour& c, double side) {
    std::vector<polygon_point> pts;
    std::vector<bool> seams;
    pts.push_back({&c.start, from(c.start), {0, 0}, true, -1});
    for (outline_segment& s : c.segments) {
        const int k = static_cast<int>(seams.size());
        const vec p0 = from(*pts.back().at);
        seams.push_back(is_seam(job.flat, p0, s, side));
        if (s.curve) {
            const vec c1 = from(s.c1), c2 = from(s.c2), p3 = from(s.to);
            for (int j = 1; j <= 2; j++) {
                const double t = j / 3.0;
                const vec n = unit(left_normal(cubic_tangent(p0, c1, c2, p3, t))) * side;
                pts.push_back({j == 1 ? &s.c1 : &s.c2, cubic_at(p0, c1, c2, p3, t), n, false, k});
            }
        }
        pts.push_back({&s.to, from(s.to), {0, 0}, true, k});
    }
    // The closing line back to the start, when there is one.
    const bool closed = pts.size() > 1 && length(from(*pts.back().at) - from(c.start)) <= SAME;
    const size_t n = closed ? pts.size() - 1 : pts.size();
    if (!closed) {
        outline_segment closing{false, {}, {}, c.start};
        seams.push_back(is_seam(job.flat, from(*pts.back().at), closing, side));
    }
    // The segment of the edge from point j - 1 to point j (the start: the last one).
    auto seam_before = [&](size_t j) {
        const int k = j == 0 ? static_cast<int>(seams.size()) - 1 : pts[j].segment;
        return k >= 0 && k < static_cast<int>(seams.size()) && seams[static_cast<size_t>(k)];
    };
    const double push = job.push_seams ? -(job.amount + SEAM_GAP) : 0;
    std::vector<vec> moves(n, {0, 0});
    for (size_t j = 0; j < n; j++) {
        const vec p = from(*pts[j].at);
        vec n_in, n_out;
        if (!corner_normals(pts, n, j, side, &n_in, &n_out)) continue;
        double width;
        if (pts[j].on_curve)
            width = std::min(ray_length(job.flat, p, n_in, job.reach), ray_length(job.flat, p, n_out, job.reach));
        else
            width = ray_length(job.flat, pts[j].probe, pts[j].normal, job.reach);
        const double a = allowed(job, width);
        bool seam_in = seam_before(j), seam_out = seam_before((j + 1) % n);
        if (pts[j].on_curve && touches(job.flat, p, n_in, n_out)) seam_in = seam_out = true;
        job.pushed |= job.push_seams && (seam_in || seam_out);
        moves[j] = corner_move(n_in, n_out, seam_in ? push : a, seam_out ? push : a);
    }
    for (size_t j = 0; j < pts.size(); j++) {
        const vec m = moves[j < n ? j : 0];
        pts[j].at->x += m.x;
        pts[j].at->y += m.y;
    }
}

// The outward move of every point of contour c (filled side `side`), by amount
// at most and by less where another edge lies within 2 * amount + EMBOLDEN_KEEP
// outside: each of two facing edges takes half of what exceeds EMBOLDEN_KEEP.
void embolden_contour(const flat_outline& flat, outline_contour& c, double side, double amount) {
    std::vector<polygon_point> pts;
    pts.push_back({&c.start, from(c.start), {0, 0}, true, -1});
    for (outline_segment& s : c.segments) {
        const vec p0 = from(*pts.back().at);
        if (s.curve) {
            const vec c1 = from(s.c1), c2 = from(s.c2), p3 = from(s.to);
            for (int j = 1; j <= 2; j++) {
                const double t = j / 3.0;
                const vec n = unit(left_normal(cubic_tangent(p0, c1, c2, p3, t))) * side;
                pts.push_back({j == 1 ? &s.c1 : &s.c2, cubic_at(p0, c1, c2, p3, t), n, false, 0});
            }
        }
        pts.push_back({&s.to, from(s.to), {0, 0}, true, 0});
    }
    const bool closed = pts.size() > 1 && length(from(*pts.back().at) - from(c.start)) <= SAME;
    const size_t n = closed ? pts.size() - 1 : pts.size();
    const double reach = 2 * amount + EMBOLDEN_KEEP;
    auto room = [&](double gap) { return std::clamp((gap - EMBOLDEN_KEEP) / 2, 0.0, amount); };
    std::vector<vec> moves(n, {0, 0});
    for (size_t j = 0; j < n; j++) {
        const vec p = from(*pts[j].at);
        vec n_in, n_out;
        if (!corner_normals(pts, n, j, side, &n_in, &n_out)) continue;
        double gap;
        if (pts[j].on_curve) {
            // Along both outward normals and the outward bisector: a corner
            // pointing at a neighbour meets it first along the bisector.
            gap = std::min(ray_length(flat, p, n_in * -1, reach), ray_length(flat, p, n_out * -1, reach));
            const vec bisector = unit(n_in + n_out) * -1;
            const double miter = std::max(0.5, std::sqrt((1 + dot(n_in, n_out)) / 2));
            gap = std::min(gap, ray_length(flat, p, bisector, reach / miter) * miter);
        } else {
            gap = ray_length(flat, pts[j].probe, pts[j].normal * -1, reach);
        }
        const double a = room(gap);
        moves[j] = corner_move(n_in, n_out, -a, -a);
    }
    for (size_t j = 0; j < pts.size(); j++) {
        const vec m = moves[j < n ? j : 0];
        pts[j].at->x += m.x;
        pts[j].at->y += m.y;
    }
}

}  // namespace

void embolden_outline(outline& shape, double amount) {
    if (!(amount > 0) || shape.empty()) return;
    const flat_outline flat = flatten(shape);
    if (flat.edges.empty()) return;
    std::vector<double> sides(shape.size());
    for (size_t c = 0; c < shape.size(); c++) sides[c] = filled_side(flat, c);
    for (size_t c = 0; c < shape.size(); c++) embolden_contour(flat, shape[c], sides[c], amount);
}

bool inset_outline(outline& shape, double amount, bool push_seams) {
    if (!(amount > 0) || shape.empty()) return false;
    const flat_outline flat = flatten(shape);
    if (flat.edges.empty()) return false;
    inset_job job{flat, amount, 2 * amount + INSET_KEEP, push_seams, false};
    std::vector<double> sides(shape.size());
    for (size_t c = 0; c < shape.size(); c++) sides[c] = filled_side(flat, c);
    for (size_t c = 0; c < shape.size(); c++) inset_contour(job, shape[c], sides[c]);
    return job.pushed;
}
