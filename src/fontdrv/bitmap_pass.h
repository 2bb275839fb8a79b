// bitmap_pass: one render pass of the bitmap scaling (bitmap_scale.cpp,
// smooth_words.cpp), and the bounded reading of its row_runs list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ratio.h"

struct row_cache;  // bitmap_scale.cpp: decoded rows of the general smoothing

// One render pass: the list it reads, its geometry and its result.
struct scale_pass {
    const uint8_t* list;  // row_runs; bytes at list + list_size and beyond are never read
    size_t list_size;     // bytes from list to the end of the work area
    int32_t src_cols;     // G: source pixels per row, > 0
    int32_t src_rows;     // H: source rows, > 0
    int32_t line_px;      // W: pixels per output line, > 0
    int32_t lines;        // output lines, > 0
    int transpose;        // non-zero: lines are bitmap columns
    int smoothing;        // non-zero: smooth_enlarge when lines > src_rows
    bool general_only;    // smooth_enlarge by the general path, never smooth_words
    uint8_t* bitmap;      // holds at least pass_bytes() bytes
    uint32_t row_bytes;   // bytes per bitmap row; set by render
    int32_t threshold;    // edge_threshold in source pixels: (G + 8) / 16; set by render
    uint16_t status;      // ST_BAD_DATA when a repeat is left pending; 0 at start
    row_cache* cache;     // decoded neighbour rows of this pass's list; set by render
    ratio px_per_col;     // W / G, for map_run; set by render (every size is below 2^15)
    ratio lines_per_row;  // lines / H, for smooth_enlarge; set by render
    ratio rows_per_line;  // H / lines, for plain_scale; set by render
};

// Reading position inside one row record.
struct run_iter {
    size_t pos;    // offset of the next run_number
    int32_t left;  // runs not yet read
};

// The word at offset pos, machine order, unaligned; false past the list.
inline bool read_word(const scale_pass& p, size_t pos, int16_t* w) {
    if (pos >= p.list_size || p.list_size - pos < 2) return false;
    std::memcpy(w, p.list + pos, 2);
    return true;
}

// r when a repeat record -r stands at pos, else 0.
inline int32_t repeat_at(const scale_pass& p, size_t pos) {
    int16_t w;
    if (!read_word(p, pos, &w) || w >= 0) return 0;
    return -int32_t(w);
}

// v < 128 is one byte; else 0x80 + (v - 128) % 128, then (v - 128) / 128.
inline bool read_run_number(const scale_pass& p, size_t* pos, int32_t* v) {
    if (*pos >= p.list_size) return false;
    int32_t b0 = p.list[*pos];
    if (b0 < 128) {
        *v = b0;
        *pos += 1;
        return true;
    }
    if (p.list_size - *pos < 2) return false;
    *v = 128 + (b0 - 128) + 128 * int32_t(p.list[*pos + 1]);
    *pos += 2;
    return true;
}

inline run_iter open_row(const scale_pass& p, size_t rec) {
    int16_t n;
    if (!read_word(p, rec, &n)) return {p.list_size, 0};
    return {rec + 2, n > 0 ? int32_t(n) : 0};
}

// The next run of the row as [s, e), clipped to the source width (runs wholly
// outside are skipped); false at the row's end or the list's end.
inline bool next_run(const scale_pass& p, run_iter* it, int32_t* s, int32_t* e) {
    while (it->left > 0) {
        int32_t start, len1;
        it->left--;
        if (!read_run_number(p, &it->pos, &start) || !read_run_number(p, &it->pos, &len1)) {
            it->left = 0;
            it->pos = p.list_size;
            return false;
        }
        *s = start;
        *e = start + len1 + 1 < p.src_cols ? start + len1 + 1 : p.src_cols;
        if (*s < *e) return true;
    }
    return false;
}

// Output pixels first..last of the source run [a, b), a < b <= G.
inline void map_run(const scale_pass& p, int32_t a, int32_t b, int32_t* first, int32_t* last) {
    if (p.line_px == p.src_cols) {
        *first = a;
        *last = b - 1;
    } else if (p.line_px < p.src_cols) {
        *first = int32_t(scale_by(p.px_per_col, a));
        *last = int32_t(scale_by(p.px_per_col, b - 1));
    } else {
        *first = int32_t(scale_by(p.px_per_col, a));
        *last = *first + int32_t(scale_by(p.px_per_col, b - a)) - 1;
    }
}


// One run under smoothing.
struct run_edges {
    int32_t s, e;        // the run [s, e), source pixels
    int32_t ts, te;      // target edges, start as s and e
    bool adj_s, adj_e;   // target edge taken over from a row below
};

// ---- Edge rules of the smoothing ----

inline bool same_direction(int32_t d1, int32_t d2) {
    return (d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0);
}

// An edge moving by d1 to the next row and d2 to the row after keeps a steady slope.
inline bool steady(int32_t d1, int32_t d2) {
    if (!same_direction(d1, d2)) return false;
    int32_t a = std::abs(d1), b = std::abs(d2);
    return (2 * a >= b && 2 * b >= a) || (2 * a < b && b / 2 >= 2 * a);
}

// Target of edge x between the row above (edge xp) and the row below (edge xn).
inline int32_t between(int32_t x, int32_t xn, int32_t xp, int32_t target) {
    int32_t dn = xn - x, dp = x - xp;
    if (!same_direction(dn, dp)) return target;
    return std::abs(dn) / 2 > 2 * std::abs(dp) ? 2 * x - xp : xn;
}

// Step 2: edges within edge_threshold of the next row's (s1, e1) are taken over.
inline void take_near(const scale_pass& p, int32_t s1, int32_t e1, run_edges* r) {
    if (s1 != r->s && std::abs(s1 - r->s) <= p.threshold) {
        r->ts = s1;
        r->adj_s = true;
    }
    if (e1 != r->e && std::abs(e1 - r->e) <= p.threshold) {
        r->te = e1;
        r->adj_e = true;
    }
}

// Moves edge x by the whole pixels that the carry c (in 1/n) has gathered toward its target.
inline void step_edge(int32_t* x, int32_t* c, int32_t d, int32_t n) {
    if (d == 0) return;
    *c += std::abs(d);
    // c / n and c % n; an edge seldom moves a whole pixel per line, so the
    // quotient is mostly 0 or 1 and needs no division.
    int32_t q = *c < n ? 0 : *c < 2 * n ? 1 : *c / n;
    *c -= q * n;
    *x += d < 0 ? -q : q;
}

// A run being drawn over the lines of its source row: its pixels on the
// current line, and each edge's step toward its target with its carry.
struct run_lines {
    int32_t first, last;
    int32_t d_first, d_last;
    int32_t c_first, c_last;
};

// Step 6, set-up: the run's pixels on its first line and the steps toward [ts, te).
[[gnu::always_inline]] inline run_lines start_run(const scale_pass& p, int32_t n, const run_edges& r) {
    int32_t ts = r.ts < 0 ? 0 : r.ts >= p.src_cols ? p.src_cols - 1 : r.ts;
    int32_t te = r.te < 1 ? 1 : r.te > p.src_cols ? p.src_cols : r.te;
    if (te <= ts) {  // targets crossed: a one-pixel target inside the run
        int32_t m = (ts + te + 1) / 2;
        if (m <= r.s)
            m = r.s + 1;
        else if (m > r.e)
            m = r.e;
        ts = m - 1;
        te = m;
    }
    run_lines l;
    int32_t target_first, target_last;
    map_run(p, r.s, r.e, &l.first, &l.last);
    map_run(p, ts, te, &target_first, &target_last);
    l.d_first = target_first - l.first;
    l.d_last = target_last - l.last;
    l.c_first = l.c_last = (n + 1) / 2;
    return l;
}

