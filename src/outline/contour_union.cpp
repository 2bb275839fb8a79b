// contour_union: the union of a glyph's contours under the nonzero rule.
//
// How it works. The contours are flattened into straight edges (curves into
// pieces no more than FLATNESS off the curve), each edge remembering its source
// segment and the parameter range it covers there. All pairs of edges whose
// boxes meet are intersected (a sweep over x keeps this near linear); a crossing
// gives a vertex shared by both edges, a touch at an end point splits the other
// edge at that end point, coinciding end points are merged. With no crossing and
// no touch at all, each contour lies on one side of every other: it is kept or
// dropped whole, judged by the winding numbers just left and right of it. When
// contours touch or cross but no winding number exceeds 1 anywhere, the even-odd
// rule already fills the same and the outline is kept as it is.
//
// Otherwise every edge is cut at its split points, and each piece is kept when
// exactly one of its two sides has winding number 0: that piece is on the
// boundary of the filled area. Kept pieces are turned so that the filled side
// lies on their left, and chained into closed contours at the shared vertices
// (each vertex has as many pieces leaving as arriving). Consecutive pieces of
// one source segment with adjacent parameter ranges are joined again, and a
// curve's part from t0 to t1 is written as that part of the original cubic, so
// the curves survive. When the pieces do not chain up (numerical trouble), or
// the edges cross more often than any glyph's do (the search stops there), the
// outline is left as it was.
#include "contour_union.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

constexpr double FLATNESS = 0.1;    // grid units a flattened piece may lie off its curve
constexpr double TOUCH = 1e-7;      // grid units within which points count as one
constexpr double SIDE_STEP = 1e-5;  // grid units from a piece at which its sides are sampled
constexpr double MAX_BANDS = 4096;  // bands of the winding index (of one unit each on a font's grid)
// Cut points beyond which the union is not tried (UNION_FAILED): crossings by
// the thousand per contour edge come from no glyph, and each piece they make
// is judged against every edge of its band.
constexpr size_t MAX_SPLITS_PER_EDGE = 8;
constexpr size_t MAX_SPLITS_ANYWAY = 4096;

struct source_segment {
    grid_point p0, c1, c2, p3;  // a line uses p0 and p3 only
    bool curve;
};

struct flat_edge {
    int a, b;        // vertex numbers
    int source;      // source segment
    double t0, t1;   // parameters on the source at a and at b
};

struct split_point {
    double u;    // position along the edge, 0..1
    int vertex;
};

struct piece {
    int from, to;          // representative vertices
    int source;
    double t_from, t_to;   // parameters on the source at from and at to
    bool used;
};

struct arrangement {
    std::vector<grid_point> vertices;
    std::vector<int> parent;                     // union-find over vertices
    std::vector<source_segment> sources;
    std::vector<flat_edge> edges;
    std::vector<std::vector<int>> contour_edges; // edges of each input contour
    std::vector<std::vector<split_point>> splits;
    std::vector<double> lengths;                 // of each edge
    bool touched = false;                        // any crossing, touch or merge
    size_t split_count = 0;                      // entries of splits
};

grid_point lerp(grid_point a, grid_point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double cross(grid_point o, grid_point a, grid_point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
double dist(grid_point a, grid_point b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
double norm(double x, double y) { return std::sqrt(x * x + y * y); }

grid_point cubic_at(const source_segment& s, double t) {
    const grid_point a = lerp(s.p0, s.c1, t), b = lerp(s.c1, s.c2, t), c = lerp(s.c2, s.p3, t);
    return lerp(lerp(a, b, t), lerp(b, c, t), t);
}

// The part of a cubic between parameters t0 < t1 (de Casteljau, twice).
source_segment sub_cubic(const source_segment& s, double t0, double t1) {
    source_segment left = s;
    if (t1 < 1) {
        const grid_point a = lerp(s.p0, s.c1, t1), b = lerp(s.c1, s.c2, t1), c = lerp(s.c2, s.p3, t1);
        const grid_point d = lerp(a, b, t1), e = lerp(b, c, t1);
        left = {s.p0, a, d, lerp(d, e, t1), true};
    }
    if (t0 <= 0) return left;
    const double t = t0 / t1;
    const grid_point a = lerp(left.p0, left.c1, t), b = lerp(left.c1, left.c2, t),
                     c = lerp(left.c2, left.p3, t);
    const grid_point d = lerp(a, b, t), e = lerp(b, c, t);
    return {lerp(d, e, t), e, c, left.p3, true};
}

int pieces_of(const source_segment& s) {
    const double bend = std::max(norm(s.p0.x - 2 * s.c1.x + s.c2.x, s.p0.y - 2 * s.c1.y + s.c2.y),
                                 norm(s.c1.x - 2 * s.c2.x + s.p3.x, s.c1.y - 2 * s.c2.y + s.p3.y));
    // A cubic cut into n equal steps lies within 3/4 bend / n^2 of its chords.
    return std::max(1, std::min(64, static_cast<int>(std::ceil(std::sqrt(0.75 * bend / FLATNESS)))));
}

int find(arrangement& ar, int v) {
    while (ar.parent[v] != v) v = ar.parent[v] = ar.parent[ar.parent[v]];
    return v;
}

void unite(arrangement& ar, int a, int b) {
    a = find(ar, a);
    b = find(ar, b);
    if (a != b) ar.parent[std::max(a, b)] = std::min(a, b);
    ar.touched = true;
}

int add_vertex(arrangement& ar, grid_point p) {
    ar.vertices.push_back(p);
    ar.parent.push_back(static_cast<int>(ar.parent.size()));
    return static_cast<int>(ar.vertices.size()) - 1;
}

// Adds one contour's edges. Pieces of no length are left out; the parameter
// ranges of the edges of one source stay adjacent all the same.
void flatten_contour(arrangement& ar, const outline_contour& contour) {
    std::vector<int> edges;
    const int first = add_vertex(ar, contour.start);
    int prev = first;
    grid_point pen = contour.start;
    std::vector<outline_segment> segments = contour.segments;
    if (segments.empty() || !(segments.back().to == contour.start))
        segments.push_back({false, {}, {}, contour.start});
    for (size_t k = 0; k < segments.size(); k++) {
        const outline_segment& seg = segments[k];
        const int source = static_cast<int>(ar.sources.size());
        ar.sources.push_back({pen, seg.c1, seg.c2, seg.to, seg.curve});
        const int n = seg.curve ? pieces_of(ar.sources.back()) : 1;
        double prev_t = 0;
        for (int j = 1; j <= n; j++) {
            const double t = j == n ? 1.0 : double(j) / n;
            const grid_point p = j == n ? seg.to : cubic_at(ar.sources.back(), t);
            const bool closing = j == n && k + 1 == segments.size();
            if (dist(p, ar.vertices[prev]) <= TOUCH) {
                if (closing && !edges.empty()) {  // end on the start itself
                    ar.edges[edges.back()].b = first;
                    if (ar.edges[edges.back()].a == first) {
                        ar.edges.pop_back();
                        edges.pop_back();
                    }
                }
                continue;
            }
            const int v = closing ? first : add_vertex(ar, p);
            edges.push_back(static_cast<int>(ar.edges.size()));
            ar.edges.push_back({prev, v, source, prev_t, t});
            prev = v;
            prev_t = t;
        }
        pen = seg.to;
    }
    ar.contour_edges.push_back(edges);
}

void add_split(arrangement& ar, int edge, double u, int vertex) {
    ar.splits[edge].push_back({u, vertex});
    ar.split_count++;
    ar.touched = true;
}

// Records where edges e and f meet.
void intersect(arrangement& ar, int e, int f) {
    const flat_edge& E = ar.edges[e];
    const flat_edge& F = ar.edges[f];
    const grid_point a = ar.vertices[E.a], b = ar.vertices[E.b];
    const grid_point c = ar.vertices[F.a], d = ar.vertices[F.b];
    const grid_point r{b.x - a.x, b.y - a.y}, s{d.x - c.x, d.y - c.y};
    const double lr = ar.lengths[e], ls = ar.lengths[f];
    const double den = r.x * s.y - r.y * s.x;
    const double eu = TOUCH / lr, ev = TOUCH / ls;
    if (std::fabs(den) > 1e-12 * lr * ls) {
        const double u = ((c.x - a.x) * s.y - (c.y - a.y) * s.x) / den;
        const double v = ((c.x - a.x) * r.y - (c.y - a.y) * r.x) / den;
        if (u < -eu || u > 1 + eu || v < -ev || v > 1 + ev) return;
        const int ue = u <= eu ? E.a : u >= 1 - eu ? E.b : -1;  // the end point u falls on
        const int ve = v <= ev ? F.a : v >= 1 - ev ? F.b : -1;
        if (ue >= 0 && ve >= 0) {
            if (find(ar, ue) != find(ar, ve)) unite(ar, ue, ve);
        } else if (ue >= 0) {
            add_split(ar, f, v, ue);
        } else if (ve >= 0) {
            add_split(ar, e, u, ve);
        } else {
            const int p = add_vertex(ar, lerp(a, b, u));
            add_split(ar, e, u, p);
            add_split(ar, f, v, p);
        }
        return;
    }
    if (std::fabs(cross(a, b, c)) / lr > TOUCH) return;  // parallel, apart
    // Collinear: each end point lying on the other edge splits it there.
    const auto on_edge = [&](int edge, grid_point p0, grid_point p1, double len, int end_vertex) {
        const double u = ((ar.vertices[end_vertex].x - p0.x) * (p1.x - p0.x) +
                          (ar.vertices[end_vertex].y - p0.y) * (p1.y - p0.y)) / (len * len);
        const double tol = TOUCH / len;
        const flat_edge& G = ar.edges[edge];
        if (u <= -tol || u >= 1 + tol) return;
        if (u <= tol) {
            if (find(ar, G.a) != find(ar, end_vertex)) unite(ar, G.a, end_vertex);
        } else if (u >= 1 - tol) {
            if (find(ar, G.b) != find(ar, end_vertex)) unite(ar, G.b, end_vertex);
        } else {
            add_split(ar, edge, u, end_vertex);
        }
    };
    on_edge(e, a, b, lr, F.a);
    on_edge(e, a, b, lr, F.b);
    on_edge(f, c, d, ls, E.a);
    on_edge(f, c, d, ls, E.b);
}

bool share_vertex(const flat_edge& e, const flat_edge& f) {
    return e.a == f.a || e.a == f.b || e.b == f.a || e.b == f.b;
}

struct edge_box {
    double lo_x, hi_x, lo_y, hi_y;  // widened by TOUCH
    int edge;
};

// False when the cut points outnumber `limit` (the search stops there).
bool find_intersections(arrangement& ar, size_t limit) {
    const int n = static_cast<int>(ar.edges.size());
    ar.lengths.resize(n);
    std::vector<edge_box> boxes(n);
    for (int i = 0; i < n; i++) {
        const grid_point a = ar.vertices[ar.edges[i].a], b = ar.vertices[ar.edges[i].b];
        ar.lengths[i] = dist(a, b);
        boxes[i] = {std::min(a.x, b.x) - TOUCH, std::max(a.x, b.x) + TOUCH, std::min(a.y, b.y) - TOUCH,
                    std::max(a.y, b.y) + TOUCH, i};
    }
    std::sort(boxes.begin(), boxes.end(), [](const edge_box& p, const edge_box& q) { return p.lo_x < q.lo_x; });
    for (int i = 0; i < n; i++) {
        const edge_box& e = boxes[i];
        for (int j = i + 1; j < n && boxes[j].lo_x <= e.hi_x; j++) {
            const edge_box& f = boxes[j];
            if (f.lo_y > e.hi_y || f.hi_y < e.lo_y) continue;
            if (share_vertex(ar.edges[e.edge], ar.edges[f.edge])) continue;
            intersect(ar, std::min(e.edge, f.edge), std::max(e.edge, f.edge));
        }
        if (ar.split_count > limit) return false;
    }
    return true;
}

// Winding numbers of the flattened input, looked up through bands of edges:
// the edges that reach into band k (counted from `top`, `height` units each:
// one unit, or more for outlines taller than MAX_BANDS units) are
// edges[first[k] .. first[k + 1] - 1]. Without bands every edge is looked at.
struct winding_index {
    double top = 0;
    double height = 1;
    std::vector<int> first;
    std::vector<int> edges;
};

void edge_bands(const arrangement& ar, size_t i, const winding_index& wi, size_t& r0, size_t& r1) {
    const double y0 = ar.vertices[ar.edges[i].a].y, y1 = ar.vertices[ar.edges[i].b].y;
    r0 = static_cast<size_t>((std::min(y0, y1) - wi.top) / wi.height);
    r1 = static_cast<size_t>((std::max(y0, y1) - wi.top) / wi.height);
}

winding_index index_edges(const arrangement& ar) {
    winding_index wi;
    double top = 1e300, bottom = -1e300;
    for (const grid_point& p : ar.vertices) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    wi.top = std::floor(top);
    wi.height = std::max(1.0, std::ceil((bottom - wi.top) / MAX_BANDS));
    const size_t bands = static_cast<size_t>((bottom - wi.top) / wi.height) + 2;
    wi.first.assign(bands + 1, 0);
    size_t r0, r1;
    for (size_t i = 0; i < ar.edges.size(); i++) {
        edge_bands(ar, i, wi, r0, r1);
        for (size_t r = r0; r <= r1; r++) wi.first[r + 1]++;
    }
    for (size_t r = 0; r < bands; r++) wi.first[r + 1] += wi.first[r];
    wi.edges.resize(wi.first[bands]);
    std::vector<int> fill(wi.first.begin(), wi.first.end() - 1);
    for (size_t i = 0; i < ar.edges.size(); i++) {
        edge_bands(ar, i, wi, r0, r1);
        for (size_t r = r0; r <= r1; r++) wi.edges[fill[r]++] = static_cast<int>(i);
    }
    return wi;
}

int edge_winding(const arrangement& ar, int i, grid_point p) {
    const grid_point a = ar.vertices[ar.edges[i].a], b = ar.vertices[ar.edges[i].b];
    if (a.y <= p.y) return b.y > p.y && cross(a, b, p) > 0 ? 1 : 0;
    return b.y <= p.y && cross(a, b, p) < 0 ? -1 : 0;
}

int winding_at(const arrangement& ar, const winding_index& wi, grid_point p) {
    int w = 0;
    if (wi.first.empty()) {
        for (size_t i = 0; i < ar.edges.size(); i++) w += edge_winding(ar, static_cast<int>(i), p);
        return w;
    }
    const double band = std::floor((p.y - wi.top) / wi.height);
    if (band < 0 || band + 1 >= static_cast<double>(wi.first.size())) return 0;
    const size_t k = static_cast<size_t>(band);
    for (int j = wi.first[k]; j < wi.first[k + 1]; j++) w += edge_winding(ar, wi.edges[j], p);
    return w;
}

// Winding numbers just to the left and to the right of the segment a -> b.
std::pair<int, int> side_windings(const arrangement& ar, const winding_index& wi, grid_point a, grid_point b) {
    const double len = dist(a, b);
    const grid_point m = lerp(a, b, 0.5);
    const grid_point n{-(b.y - a.y) / len * SIDE_STEP, (b.x - a.x) / len * SIDE_STEP};
    return {winding_at(ar, wi, {m.x + n.x, m.y + n.y}), winding_at(ar, wi, {m.x - n.x, m.y - n.y})};
}

bool is_boundary(std::pair<int, int> w) { return (w.first != 0) != (w.second != 0); }

// No crossings: keeps or drops whole contours. Returns whether any was dropped.
bool drop_buried_contours(const arrangement& ar, outline& shape) {
    const winding_index wi;  // a few samples: no bands needed
    outline kept;
    for (size_t c = 0; c < shape.size(); c++) {
        const std::vector<int>& edges = ar.contour_edges[c];
        if (edges.empty()) {
            kept.push_back(shape[c]);
            continue;
        }
        int longest = edges[0];
        for (int e : edges)
            if (dist(ar.vertices[ar.edges[e].a], ar.vertices[ar.edges[e].b]) >
                dist(ar.vertices[ar.edges[longest].a], ar.vertices[ar.edges[longest].b]))
                longest = e;
        const flat_edge& e = ar.edges[longest];
        if (is_boundary(side_windings(ar, wi, ar.vertices[e.a], ar.vertices[e.b]))) kept.push_back(shape[c]);
    }
    const bool dropped = kept.size() != shape.size();
    shape = std::move(kept);
    return dropped;
}

double param_at(const flat_edge& e, double u) { return u <= 0 ? e.t0 : u >= 1 ? e.t1 : e.t0 + u * (e.t1 - e.t0); }

// Each edge's cut points in order along it, its end points included. Cut points
// that fall together (one point reached through different pairs of edges) are
// merged into one vertex.
std::vector<std::vector<split_point>> ordered_cuts(arrangement& ar) {
    std::vector<std::vector<split_point>> all(ar.edges.size());
    for (size_t i = 0; i < ar.edges.size(); i++) {
        std::vector<split_point>& cuts = all[i];
        cuts = ar.splits[i];
        std::sort(cuts.begin(), cuts.end(), [](const split_point& p, const split_point& q) { return p.u < q.u; });
        cuts.insert(cuts.begin(), {0.0, ar.edges[i].a});
        cuts.push_back({1.0, ar.edges[i].b});
        for (size_t k = 0; k + 1 < cuts.size(); k++)
            if (dist(ar.vertices[cuts[k].vertex], ar.vertices[cuts[k + 1].vertex]) <= TOUCH &&
                find(ar, cuts[k].vertex) != find(ar, cuts[k + 1].vertex))
                unite(ar, cuts[k].vertex, cuts[k + 1].vertex);
    }
    return all;
}

// The boundary pieces, turned so that the filled side lies on their left.
// even_odd_same: no winding number beside any piece is below -1 or above 1, so
// the even-odd rule fills just what the nonzero rule fills.
std::vector<piece> boundary_pieces(arrangement& ar, bool& even_odd_same) {
    even_odd_same = true;
    const winding_index wi = index_edges(ar);
    const std::vector<std::vector<split_point>> all_cuts = ordered_cuts(ar);
    std::vector<piece> out;
    std::map<std::pair<int, int>, bool> seen;
    for (size_t i = 0; i < ar.edges.size(); i++) {
        const flat_edge& e = ar.edges[i];
        const std::vector<split_point>& cuts = all_cuts[i];
        for (size_t k = 0; k + 1 < cuts.size(); k++) {
            const int from = find(ar, cuts[k].vertex), to = find(ar, cuts[k + 1].vertex);
            if (from == to || dist(ar.vertices[from], ar.vertices[to]) <= TOUCH) continue;
            if (!seen.emplace(std::make_pair(std::min(from, to), std::max(from, to)), true).second) continue;
            const auto w = side_windings(ar, wi, ar.vertices[from], ar.vertices[to]);
            if (std::abs(w.first) > 1 || std::abs(w.second) > 1) even_odd_same = false;
            if (!is_boundary(w)) continue;
            piece p{from, to, e.source, param_at(e, cuts[k].u), param_at(e, cuts[k + 1].u), false};
            if (w.first == 0) {
                std::swap(p.from, p.to);
                std::swap(p.t_from, p.t_to);
            }
            out.push_back(p);
        }
    }
    return out;
}

// Chains the pieces into cycles of piece numbers; false when they do not close.
bool chain_pieces(std::vector<piece>& pieces, std::vector<std::vector<int>>& cycles) {
    std::map<int, std::vector<int>> leaving;
    std::map<int, int> balance;
    for (size_t i = 0; i < pieces.size(); i++) {
        leaving[pieces[i].from].push_back(static_cast<int>(i));
        balance[pieces[i].from]++;
        balance[pieces[i].to]--;
    }
    for (const auto& b : balance)
        if (b.second != 0) return false;
    for (size_t i = 0; i < pieces.size(); i++) {
        if (pieces[i].used) continue;
        std::vector<int> cycle;
        int cur = static_cast<int>(i);
        const int start = pieces[i].from;
        while (true) {
            pieces[cur].used = true;
            cycle.push_back(cur);
            if (pieces[cur].to == start) break;
            std::vector<int>& next = leaving[pieces[cur].to];
            while (!next.empty() && pieces[next.back()].used) next.pop_back();
            if (next.empty()) return false;
            cur = next.back();
        }
        cycles.push_back(cycle);
    }
    return true;
}

bool continues(const piece& p, const piece& q) {
    return p.source == q.source && p.t_to == q.t_from && (p.t_to - p.t_from > 0) == (q.t_to - q.t_from > 0);
}

// One cycle of pieces as a contour, pieces of one source joined again.
outline_contour rebuild_contour(const arrangement& ar, const std::vector<piece>& pieces, std::vector<int> cycle) {
    const size_t n = cycle.size();
    size_t first = 0;
    while (first < n && continues(pieces[cycle[(first + n - 1) % n]], pieces[cycle[first]])) first++;
    if (first == n) first = 0;
    std::rotate(cycle.begin(), cycle.begin() + static_cast<long>(first), cycle.end());
    outline_contour out{ar.vertices[pieces[cycle[0]].from], {}};
    for (size_t k = 0; k < n;) {
        size_t end = k;
        while (end + 1 < n && continues(pieces[cycle[end]], pieces[cycle[end + 1]])) end++;
        const piece& head = pieces[cycle[k]];
        const piece& tail = pieces[cycle[end]];
        const source_segment& src = ar.sources[head.source];
        const grid_point to = ar.vertices[tail.to];
        if (!src.curve) {
            out.segments.push_back({false, {}, {}, to});
        } else {
            const double ta = head.t_from, tb = tail.t_to;
            const source_segment part = sub_cubic(src, std::min(ta, tb), std::max(ta, tb));
            if (ta < tb) out.segments.push_back({true, part.c1, part.c2, to});
            else out.segments.push_back({true, part.c2, part.c1, to});
        }
        k = end + 1;
    }
    return out;
}

}  // namespace

union_result remove_overlaps(outline& shape) {
    arrangement ar;
    size_t points = 0;
    for (const outline_contour& contour : shape) points += 1 + contour.segments.size();
    ar.vertices.reserve(points * 8);
    ar.parent.reserve(points * 8);
    ar.edges.reserve(points * 8);
    ar.sources.reserve(points + shape.size());
    for (const outline_contour& contour : shape) flatten_contour(ar, contour);
    if (ar.edges.empty()) return UNION_UNCHANGED;
    ar.splits.resize(ar.edges.size());
    if (!find_intersections(ar, MAX_SPLITS_PER_EDGE * ar.edges.size() + MAX_SPLITS_ANYWAY)) return UNION_FAILED;
    if (!ar.touched) return drop_buried_contours(ar, shape) ? UNION_MERGED : UNION_UNCHANGED;
    bool even_odd_same = false;
    std::vector<piece> pieces = boundary_pieces(ar, even_odd_same);
    if (even_odd_same) return UNION_UNCHANGED;
    std::vector<std::vector<int>> cycles;
    if (!chain_pieces(pieces, cycles)) return UNION_FAILED;
    outline merged;
    for (const std::vector<int>& cycle : cycles) merged.push_back(rebuild_contour(ar, pieces, cycle));
    shape = std::move(merged);
    return UNION_MERGED;
}
