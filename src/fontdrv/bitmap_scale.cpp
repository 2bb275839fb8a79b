// Bitmap character scaling: draws a decoded version-0 character (its row_runs
// list in the work area) into the caller's bitmap at the requested size.
//
// A render pass maps a source of G columns x H rows onto `lines` output lines
// of W pixels. A line is a bitmap row, or under transpose a bitmap column
// (pixel p of line i is bit 7 - i%8 of byte i/8 of bitmap row p). Source runs
// [a, b) map onto pixels first..last by map_run:
//
//     W = G   a .. b-1
//     W < G   a*W/G .. (b-1)*W/G            (every run keeps a pixel)
//     W > G   f .. f + (b-a)*W/G - 1,  f = a*W/G
//
// plain_scale: line i takes the source rows j .. (i+1)*H/lines - 1 ORed
// together; a line no row falls to copies line i-1 (white while i-1 is none).
//
// smooth_enlarge (lines > H): row i owns the n lines i*lines/H ..
// (i+1)*lines/H - 1. Each run gets target edges [ts, te) from the overlapping
// runs of the next row and the row after it, or extrapolated from the row
// above (the look-back row), and its edges slide toward them line by line:
//
//     source row i     ..####..        line 0   ..####..
//     source row i+1   ...####.   ->   line 1   ...####.   (k/n of the way)
//
// Two-step enlargement (smoothing bit 2, both sizes grow): a transposed
// smooth_enlarge of the columns into the bitmap (design_width rows of
// height pixels), runs_from_bitmap re-encodes it into the work area, and a
// second smooth_enlarge of the rows draws the final bitmap over it.
//
// A smoothing pass whose lines fit its word lines is drawn by smooth_words.cpp,
// from a table of the list's records, into 64-bit words; smooth_enlarge here
// draws the others, with the same results.
//
// The list is read through bounded readers: a word or run_number that would
// lie past the work area reads as the list's end (empty rows), a negative
// count as an empty row, runs are clipped to the source width. So any byte
// content is safe, and every pixel written lies inside the pass's bitmap.
#include "bitmap_scale.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bitmap_pass.h"
#include "driver_state.h"
#include "fontdrv.h"
#include "ratio.h"
#include "smooth_words.h"

// Look-back row "none"; like every offset at or past the list's end it reads
// as an empty row.
static const size_t NO_ROW = SIZE_MAX;

constexpr int CACHED_RUNS = 128;  // runs of a row kept decoded; rows with more are read anew
constexpr int CACHED_ROWS = 6;    // rows kept: the row drawn, the look-back row, the two
                                  // below, and the rows a repeat record stands between

// A row record's runs, decoded once for drawing it and for the overlap tests
// of its neighbours.
struct cached_row {
    size_t rec;                                // the record
    size_t end;                                // offset just past it (not its repeat record),
                                               // when count >= 0
    int32_t count;                             // its runs; -1: more than CACHED_RUNS
    int32_t s[CACHED_RUNS], e[CACHED_RUNS];    // as next_run gives them
};

struct row_cache {
    cached_row rows[CACHED_ROWS];
    int next_slot;                             // the slot to fill next
    cached_row empty;                          // any record that lies past the list
};

namespace {

constexpr uint32_t ROWS_SCRATCH = 8192;  // bytes of a transposed pass drawn as rows first

// A record the overlap tests of one source row look at, found once for all its runs.
struct row_ref {
    size_t rec;                // the record
    bool repeat;               // it is a repeat record
    const cached_row* row;     // its runs in the cache once asked for (found anew if the
                               // slot was refilled); nullptr before
    int32_t skip;              // its first `skip` runs end at or before skip_a
    int32_t skip_a;            // (the runs' order asks for [a, b) with a growing)
};

// The neighbours a run of the current row is smoothed against.
struct neighbours {
    row_ref next;        // record after the current row (after its repeat record, for a last copy)
    row_ref after_next;  // record after `next`
    row_ref look;        // look-back row record, or NO_ROW
};

// Walk over the source rows, copies of repeated rows counted one by one.
struct row_walk {
    size_t cur;       // offset of the current row record
    size_t after;     // offset just past it: where its repeat record would stand
    int32_t pending;  // copies of it still to take after the one being drawn
};

// Bounded writer of the re-encoded intermediate.
struct list_writer {
    uint8_t* at;   // next byte to write
    uint8_t* end;  // one past the work area
    bool full;     // an item did not fit; nothing more is written
};

enum { OV_NONE, OV_RUNS, OV_REPEAT };

}  // namespace

// ---- Reading row_runs ----

// Decodes record rec into the cache slot filled longest ago: the rows are
// asked for in the order of the list, so that slot is no longer needed.
[[gnu::noinline]] static const cached_row& decode_row(const scale_pass& p, size_t rec) {
    row_cache& c = *p.cache;
    cached_row& r = c.rows[c.next_slot];
    c.next_slot = (c.next_slot + 1) % CACHED_ROWS;
    r.rec = rec;
    r.count = 0;
    run_iter it = open_row(p, rec);
    int32_t s, e;
    while (next_run(p, &it, &s, &e)) {
        if (r.count == CACHED_RUNS) {
            r.count = -1;  // too many to keep: read anew when asked for
            return r;
        }
        r.s[r.count] = s;
        r.e[r.count] = e;
        r.count++;
    }
    r.end = it.pos;
    return r;
}

// The decoded runs of record rec, from the cache or decoded into it.
static inline const cached_row& row_runs_of(const scale_pass& p, size_t rec) {
    const row_cache& c = *p.cache;
    if (rec >= p.list_size || p.list_size - rec < 2) return c.empty;
    for (const cached_row& r : c.rows)
        if (r.rec == rec) return r;
    return decode_row(p, rec);
}

// Offset just past the row record at rec (its repeat record not included).
static size_t after_row(const scale_pass& p, size_t rec) {
    const cached_row& r = row_runs_of(p, rec);
    if (r.count >= 0) return r.end;
    run_iter it = open_row(p, rec);
    int32_t s, e;
    while (next_run(p, &it, &s, &e)) {
    }
    return it.pos;
}

// Overlap of record rec with [a, b): the first start and last end of the runs
// that overlap it (OV_RUNS), OV_NONE, or OV_REPEAT for a repeat record. The
// smoothing asks this of the same few rows for every run of a row, so their
// runs are taken from the cache, unless a row has too many to keep.
static bool overlap_run(int32_t s, int32_t e, int32_t a, int32_t b, int* found, int32_t* first,
                        int32_t* last) {
    if (e <= a) return true;
    if (s >= b) return false;  // this run and the rest lie past [a, b)
    if (*found == OV_NONE) *first = s;
    *last = e;
    *found = OV_RUNS;
    return true;
}

static row_ref ref_of(const scale_pass& p, size_t rec) {
    bool repeat = repeat_at(p, rec) > 0;
    return {rec, repeat, nullptr, 0, INT32_MIN};
}

[[gnu::always_inline]] static inline int overlap(const scale_pass& p, row_ref& ref, int32_t a, int32_t b,
                                                 int32_t* first, int32_t* last) {
    if (ref.repeat) return OV_REPEAT;
    int found = OV_NONE;
    size_t rec = ref.rec;
    // Decoded when first asked: a record past the list's closing word may be
    // stale bytes of any length, and is read only when the smoothing needs it.
    if (!ref.row || (ref.row->rec != rec && ref.row != &p.cache->empty)) ref.row = &row_runs_of(p, rec);
    const cached_row& r = *ref.row;
    if (r.count >= 0) {
        // The leading runs that end at or before a are skipped as the scan would.
        int32_t i = a >= ref.skip_a ? ref.skip : 0;
        while (i < r.count && r.e[i] <= a) i++;
        ref.skip = i;
        ref.skip_a = a;
        for (; i < r.count && overlap_run(r.s[i], r.e[i], a, b, &found, first, last); i++) {
        }
        return found;
    }
    run_iter it = open_row(p, rec);
    int32_t s, e;
    while (next_run(p, &it, &s, &e) && overlap_run(s, e, a, b, &found, first, last)) {
    }
    return found;
}

// ---- Pixels ----

// Pixels a..b of bitmap row `row`: partial end bytes ORed, whole bytes FF.
static inline void set_row_pixels(const scale_pass& p, int32_t row, int32_t a, int32_t b) {
    uint8_t* r = p.bitmap + size_t(row) * p.row_bytes;
    int32_t first = a / 8, last = b / 8;
    uint8_t head = bit_masks[8 - a % 8];                // pixels a%8 .. 7 of byte `first`
    uint8_t tail = uint8_t(~bit_masks[7 - b % 8]);      // pixels 0 .. b%8 of byte `last`
    if (first == last) {
        r[first] |= uint8_t(head & tail);
        return;
    }
    r[first] |= head;
    for (int32_t x = first + 1; x < last; x++) r[x] = 0xFF;
    r[last] |= tail;
}

// Pixels a..b of bitmap column `col`.
static void set_column_pixels(const scale_pass& p, int32_t col, int32_t a, int32_t b) {
    uint8_t bit = uint8_t(0x80 >> (col % 8));
    for (int32_t y = a; y <= b; y++) p.bitmap[size_t(y) * p.row_bytes + size_t(col / 8)] |= bit;
}

// Pixels a..b of output line `line`, clipped to the line.
[[gnu::always_inline]] static inline void set_line_pixels(const scale_pass& p, int32_t line, int32_t a,
                                                          int32_t b) {
    if (a < 0) a = 0;
    if (b >= p.line_px) b = p.line_px - 1;
    if (a > b || line < 0 || line >= p.lines) return;
    if (p.transpose)
        set_column_pixels(p, line, a, b);
    else
        set_row_pixels(p, line, a, b);
}

// ORs output line `from` into line `to`.
static void copy_line(const scale_pass& p, int32_t from, int32_t to) {
    if (!p.transpose) {
        const uint8_t* src = p.bitmap + size_t(from) * p.row_bytes;
        uint8_t* dst = p.bitmap + size_t(to) * p.row_bytes;
        for (uint32_t x = 0; x < p.row_bytes; x++) dst[x] |= src[x];
        return;
    }
    uint8_t from_bit = uint8_t(0x80 >> (from % 8)), to_bit = uint8_t(0x80 >> (to % 8));
    for (int32_t y = 0; y < p.line_px; y++) {
        uint8_t* r = p.bitmap + size_t(y) * p.row_bytes;
        if (r[from / 8] & from_bit) r[to / 8] |= to_bit;
    }
}

// ---- plain_scale ----

// ORs the runs of record rec into output line `line`.
static void draw_row_plain(const scale_pass& p, size_t rec, int32_t line) {
    run_iter it = open_row(p, rec);
    int32_t s, e, first, last;
    while (next_run(p, &it, &s, &e)) {
        map_run(p, s, e, &first, &last);
        set_line_pixels(p, line, first, last);
    }
}

static row_walk start_walk(const scale_pass& p) {
    return {0, after_row(p, 0), 0};
}

static void move_to(const scale_pass& p, row_walk* w, size_t rec) {
    w->cur = rec;
    w->after = after_row(p, rec);
}

// Takes one source row, a copy of the current record: its first copy notes
// the repeat record after it as pending copies, its last copy moves past that.
static void take_row(const scale_pass& p, row_walk* w) {
    if (w->pending == 0) {
        w->pending = repeat_at(p, w->after);
        if (w->pending == 0) move_to(p, w, w->after);
    } else if (--w->pending == 0) {
        move_to(p, w, w->after + 2);
    }
}

static void plain_scale(scale_pass& p) {
    row_walk w = start_walk(p);
    int64_t taken = 0;  // source rows taken, copies counted one by one
    for (int32_t i = 0; i < p.lines; i++) {
        int64_t t = scale_by(p.rows_per_line, i + 1);
        if (t == taken) {
            if (t > 0) copy_line(p, i - 1, i);
            continue;
        }
        size_t drawn = NO_ROW;  // a repeated row's copies are drawn once per line
        for (; taken < t; taken++) {
            if (w.cur != drawn) draw_row_plain(p, w.cur, i);
            drawn = w.cur;
            take_row(p, &w);
        }
    }
    if (w.pending > 0) p.status |= ST_BAD_DATA;
}

// ---- smooth_enlarge ----

// Step 3: edges that keep their slope over the next two rows take the next row's.
static void take_steady(const scale_pass& p, row_ref& after_next, int32_t s1, int32_t e1,
                        run_edges* r) {
    int32_t s2 = 0, e2 = 0;
    if (overlap(p, after_next, s1, e1, &s2, &e2) != OV_RUNS) return;
    if (!r->adj_s && steady(s1 - r->s, s2 - s1)) {
        r->ts = s1;
        r->adj_s = true;
    }
    if (!r->adj_e && steady(e1 - r->e, e2 - e1)) {
        r->te = e1;
        r->adj_e = true;
    }
}

// Step 4: edges from the look-back row; `below` says the next row overlaps at (s1, e1).
static void look_back(const scale_pass& p, row_ref& look, bool below, int32_t s1, int32_t e1,
                      run_edges* r) {
    int32_t sp = 0, ep = 0;
    if (overlap(p, look, r->s, r->e, &sp, &ep) != OV_RUNS) return;
    if (!below) {  // the stroke ends at this row: continue the slope from above
        if (std::abs(r->s - sp) / 2 <= p.threshold) r->ts = 2 * r->s - sp;
        if (std::abs(r->e - ep) / 2 <= p.threshold) r->te = 2 * r->e - ep;
        return;
    }
    if (!r->adj_s) r->ts = between(r->s, s1, sp, r->ts);
    if (!r->adj_e) r->te = between(r->e, e1, ep, r->te);
}

// Target edges of one run (steps 1 to 4).
[[gnu::always_inline]] static inline void target_edges(const scale_pass& p, neighbours& nb, run_edges* r) {
    int32_t s1 = 0, e1 = 0;
    int next = overlap(p, nb.next, r->s, r->e, &s1, &e1);
    if (next == OV_REPEAT) return;
    bool below = next == OV_RUNS;
    if (below) {
        take_near(p, s1, e1, r);
        if (r->adj_s && r->adj_e) return;
        take_steady(p, nb.after_next, s1, e1, r);
        if (r->adj_s && r->adj_e) return;
    }
    look_back(p, nb.look, below, s1, e1, r);
}

// Step 6: draws the run on line `line` and moves its edges on to the next line.
[[gnu::always_inline]] static inline void draw_run_line(const scale_pass& p, int32_t line, int32_t n,
                                                        run_lines* l) {
    set_line_pixels(p, line, l->first, l->last);
    step_edge(&l->first, &l->c_first, l->d_first, n);
    step_edge(&l->last, &l->c_last, l->d_last, n);
}

// Target edges of a run [s, e) of the current row, unless it is drawn unchanged.
static run_edges edges_of(const scale_pass& p, neighbours& nb, bool unchanged, int32_t s,
                          int32_t e) {
    run_edges r{s, e, s, e, false, false};
    if (!unchanged) target_edges(p, nb, &r);
    return r;
}

// All runs of record cur over its n lines; `unchanged` draws them as they are.
// The lines are drawn one after the other, all runs on each.
static void smooth_row(const scale_pass& p, size_t cur, neighbours& nb, int32_t line0,
                       int32_t n, bool unchanged) {
    const cached_row& row = row_runs_of(p, cur);
    if (row.count < 0) {  // too many runs to keep: each run over all lines in turn
        run_iter it = open_row(p, cur);
        int32_t s, e;
        while (next_run(p, &it, &s, &e)) {
            run_lines l = start_run(p, n, edges_of(p, nb, unchanged, s, e));
            for (int32_t k = 0; k < n; k++) draw_run_line(p, line0 + k, n, &l);
        }
        return;
    }
    int32_t count = row.count, s[CACHED_RUNS], e[CACHED_RUNS];
    std::memcpy(s, row.s, sizeof(int32_t) * size_t(count));  // the slot may be refilled below
    std::memcpy(e, row.e, sizeof(int32_t) * size_t(count));
    run_lines runs[CACHED_RUNS];
    for (int32_t j = 0; j < count; j++) runs[j] = start_run(p, n, edges_of(p, nb, unchanged, s[j], e[j]));
    for (int32_t k = 0; k < n; k++)
        for (int32_t j = 0; j < count; j++) draw_run_line(p, line0 + k, n, &runs[j]);
}

static void smooth_enlarge(scale_pass& p) {
    row_walk w = start_walk(p);
    size_t look = NO_ROW;
    for (int32_t i = 0; i < p.src_rows; i++) {
        int32_t line0 = int32_t(scale_by(p.lines_per_row, i));
        int32_t n = int32_t(scale_by(p.lines_per_row, i + 1)) - line0;
        int32_t r = repeat_at(p, w.after);
        // Copies of a repeated row are drawn as they are, but for the last.
        bool unchanged = w.pending == 0 ? r > 0 : w.pending > 1;
        neighbours nb{};
        if (!unchanged) {
            nb.next = ref_of(p, w.pending == 0 ? w.after : w.after + 2);
            nb.after_next = ref_of(p, after_row(p, nb.next.rec));
            nb.look = ref_of(p, look);
        }
        smooth_row(p, w.cur, nb, line0, n, unchanged);
        size_t drawn = w.cur;
        int32_t was_pending = w.pending;
        take_row(p, &w);
        if (was_pending == 0)
            look = r > 0 ? look : drawn;  // a repeat begins: the look-back row stays
        else
            look = w.pending > 0 ? NO_ROW : drawn;
    }
    if (w.pending > 0) p.status |= ST_BAD_DATA;
}

// ---- Render pass ----

// Bitmap bytes of a pass: lines of line_px pixels as rows, or as columns under transpose.
static uint64_t pass_bytes(int32_t line_px, int32_t lines, int transpose) {
    uint64_t cols = uint64_t(transpose ? lines : line_px);
    uint64_t rows = uint64_t(transpose ? line_px : lines);
    return (cols + 7) / 8 * rows;
}

// 8 x 8 pixels turned over their diagonal: byte 0 (the top row) is the most
// significant, bit 7 of a byte its leftmost pixel.
static uint64_t transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Writes the pass's lines, drawn as the rows of `rows` (row_bytes apart), into
// its bitmap as columns: line i, pixel y becomes bitmap row y, column i.
static void transpose_rows(const scale_pass& p, const uint8_t* rows, uint32_t row_bytes) {
    for (int32_t line0 = 0; line0 < p.lines; line0 += 8) {
        int32_t in_block = p.lines - line0 < 8 ? p.lines - line0 : 8;
        uint8_t* out_col = p.bitmap + size_t(line0 / 8);
        for (uint32_t yb = 0; yb < row_bytes; yb++) {
            uint64_t x = 0;
            for (int32_t k = 0; k < in_block; k++)
                x |= uint64_t(rows[size_t(line0 + k) * row_bytes + yb]) << (56 - 8 * k);
            if (x == 0) continue;  // the bitmap is clear already
            x = transpose8(x);
            int32_t y0 = int32_t(yb * 8);
            int32_t in_rows = p.line_px - y0 < 8 ? p.line_px - y0 : 8;
            for (int32_t j = 0; j < in_rows; j++)
                out_col[size_t(y0 + j) * p.row_bytes] = uint8_t(x >> (56 - 8 * j));
        }
    }
}

// Clears the pass's bitmap and draws the list into it.
static uint16_t render(scale_pass& p) {
    row_cache cache;
    for (cached_row& r : cache.rows) {  // nothing kept yet
        r.rec = NO_ROW;
        r.count = 0;
    }
    cache.next_slot = 0;
    cache.empty.rec = NO_ROW;
    cache.empty.end = p.list_size;
    cache.empty.count = 0;
    p.cache = &cache;
    p.row_bytes = uint32_t(((p.transpose ? p.lines : p.line_px) + 7) / 8);
    p.threshold = (p.src_cols + 8) / 16;
    p.px_per_col = make_ratio(uint32_t(p.line_px), uint32_t(p.src_cols));
    p.lines_per_row = make_ratio(uint32_t(p.lines), uint32_t(p.src_rows));
    p.rows_per_line = make_ratio(uint32_t(p.src_rows), uint32_t(p.lines));
    p.status = 0;
    if (p.smoothing != 0 && p.lines > p.src_rows && !p.general_only && smooth_words(p)) return p.status;
    std::memset(p.bitmap, 0, size_t(pass_bytes(p.line_px, p.lines, p.transpose)));
    // A transposed pass that fits the scratch is drawn as rows there, which
    // takes whole bytes at a time, and then turned into the bitmap.
    uint32_t scratch_row_bytes = uint32_t((p.line_px + 7) / 8);
    uint8_t scratch[ROWS_SCRATCH];
    bool as_rows = p.transpose && uint64_t(scratch_row_bytes) * uint64_t(p.lines) <= ROWS_SCRATCH;
    scale_pass q = p;
    if (as_rows) {
        q.bitmap = scratch;
        q.transpose = 0;
        q.row_bytes = scratch_row_bytes;
        std::memset(scratch, 0, size_t(scratch_row_bytes) * size_t(p.lines));
    }
    if (q.smoothing != 0 && q.lines > q.src_rows)
        smooth_enlarge(q);
    else
        plain_scale(q);
    if (as_rows) transpose_rows(p, scratch, scratch_row_bytes);
    return q.status;
}

// The request's own pass: source design size, target width x height.
static scale_pass request_pass(const scale_job& job) {
    scale_pass p{};
    p.list = job.runs;
    p.list_size = size_t(job.work_end - job.runs);
    p.src_cols = job.design_width;
    p.src_rows = job.design_height;
    p.line_px = job.width;
    p.lines = job.height;
    p.transpose = job.transpose;
    p.smoothing = job.smoothing;
    p.general_only = job.general_only;
    p.bitmap = job.bitmap;
    return p;
}

// ---- runs_from_bitmap ----

static void put_bytes(list_writer* w, const void* bytes, size_t n) {
    if (w->full || size_t(w->end - w->at) < n) {
        w->full = true;
        return;
    }
    std::memcpy(w->at, bytes, n);
    w->at += n;
}

static void put_run_number(list_writer* w, int32_t v) {
    uint8_t b[2] = {uint8_t(v), 0};
    if (v < 128) {
        put_bytes(w, b, 1);
        return;
    }
    b[0] = uint8_t(0x80 + (v - 128) % 128);
    b[1] = uint8_t((v - 128) / 128);
    put_bytes(w, b, 2);
}

// The black stretch [start, end) as a run.
static void put_run(list_writer* w, int32_t start, int32_t end) {
    put_run_number(w, start);
    put_run_number(w, end - start - 1);
}

// Pixels base .. base + 63 of a row of px pixels (px > base), the first the
// highest bit; pixels past px are 0. Only the row's own bytes are read.
static uint64_t row_bits(const uint8_t* row, int32_t px, int32_t base) {
    const uint8_t* at = row + base / 8;
    int32_t bytes = (px - base + 7) / 8;
    uint64_t v = 0;
    if (bytes >= 8) {
        std::memcpy(&v, at, 8);
        v = __builtin_bswap64(v);
    } else {
        for (int32_t i = 0; i < bytes; i++) v |= uint64_t(at[i]) << (56 - 8 * i);
    }
    if (px - base < 64) v &= ~uint64_t(0) << (64 - (px - base));
    return v;
}

// One bitmap row of px pixels as a row record of its maximal black stretches,
// found 64 pixels at a time.
static void encode_row(list_writer* w, const uint8_t* row, int32_t px) {
    uint8_t* count_at = w->at;
    int16_t count = 0;
    put_bytes(w, &count, 2);
    int32_t start = -1;  // start of the black stretch under way, -1 outside one
    for (int32_t base = 0; base < px; base += 64) {
        uint64_t v = row_bits(row, px, base);
        int32_t valid = px - base < 64 ? px - base : 64;
        for (int32_t pos = 0; pos < valid;) {
            // The next pixel of the other colour from pos on; none: the
            // stretch (or the white) goes on into the next 64 pixels.
            uint64_t m = (start < 0 ? v : ~v) << pos;
            if (m == 0) break;
            pos += __builtin_clzll(m);
            if (start < 0) {
                start = base + pos;
            } else {
                put_run(w, start, base + pos);
                count++;
                start = -1;
            }
        }
    }
    if (start >= 0) {
        put_run(w, start, px);
        count++;
    }
    if (!w->full) std::memcpy(count_at, &count, 2);
}

// Re-encodes the intermediate (design_width rows of height pixels) into the
// work area; false when it does not fit.
static bool runs_from_bitmap(const scale_job& job) {
    if (!job.work || job.work_end < job.work) return false;
    list_writer w{job.work, job.work_end, false};
    uint32_t row_bytes = uint32_t((job.height + 7) / 8);
    for (int32_t c = 0; c < job.design_width && !w.full; c++)
        encode_row(&w, job.bitmap + size_t(c) * row_bytes, job.height);
    int16_t end_word = 0;
    put_bytes(&w, &end_word, 2);
    return !w.full;
}

// ---- Entry ----

static uint16_t two_step(const scale_job& job) {
    scale_pass columns = request_pass(job);  // source columns enlarged to `height` pixels
    columns.line_px = job.design_width;
    columns.transpose = 1;
    uint16_t status = render(columns);
    if (!runs_from_bitmap(job)) return uint16_t(status | ST_WORK_FULL);
    scale_pass rows = request_pass(job);     // intermediate rows enlarged to `width` lines
    rows.list = job.work;
    rows.list_size = size_t(job.work_end - job.work);
    rows.src_cols = job.height;
    rows.src_rows = job.design_width;
    rows.line_px = job.height;
    rows.lines = job.width;
    rows.transpose = !job.transpose;
    return uint16_t(status | render(rows));
}

uint16_t scale_bitmap_char(const scale_job& job) {
    if (job.width <= 0 || job.height <= 0) return ST_BAD_SIZE;
    if (job.design_width <= 0 || job.design_height <= 0 || !job.runs || !job.work_end ||
        job.work_end < job.runs)
        return ST_BAD_DATA;
    if (!job.bitmap || pass_bytes(job.width, job.height, job.transpose) > job.bitmap_size)
        return ST_WORK_FULL;
    bool two = (job.smoothing & 4) && job.design_width < job.width &&
               job.design_height < job.height;
    // The intermediate may not fit the caller's bitmap: then one pass serves.
    if (two && pass_bytes(job.design_width, job.height, 1) <= job.bitmap_size)
        return two_step(job);
    scale_pass p = request_pass(job);
    return render(p);
}
