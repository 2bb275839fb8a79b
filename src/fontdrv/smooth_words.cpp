// smooth_words: the smoothing enlargement of one render pass, with the list
// decoded once into a table and the lines drawn as 64-bit words.
//
// The list's records are decoded in list order into a table (row records
// with their runs, repeat records with their count), each record once; the
// walk over the source rows then names records by their place in that order:
//
//     record k      the current row
//     record k + 1  the record after it: its repeat record, or the next row
//     record k + 2  the next row of a last copy (after the repeat record)
//
// and the overlap tests of every run against the next row, the row after it
// and the look-back row scan the table with the run each left off at, so that
// a row's runs cost one sweep over its neighbours' runs. A row of at most 63
// pixels whose runs lie apart also keeps its pixels as a mask, from which a
// test takes the first and last overlapping run without a scan. The table is
// filled only as far as the walk asks: a record after the list's closing word
// is decoded only when a test needs it, as the general path reads it.
//
// A line is `words` words, pixel x the bit 63 - x % 64 of word x / 64, so a
// run is set with two masks and a word is eight bitmap bytes in order. The
// lines become the bitmap's rows, or under transpose its columns, turned over
// 64 x 64 pixels at a time (64 words of a block of lines give 64 bitmap rows
// of 64 pixels).
//
// The results are those of smooth_enlarge in bitmap_scale.cpp for every list:
// the records, runs (clipped as next_run clips them), overlap scans and edge
// rules are the same; a pass whose lines or records do not fit the tables is
// left to it.
#include "smooth_words.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fontdrv.h"

namespace {

constexpr int32_t LINE_WORDS = 1024;    // words of all lines of a pass (up to 256 x 256 pixels)
constexpr int32_t TABLE_RECORDS = 512;  // records of the list decoded in one pass
constexpr int32_t TABLE_RUNS = 2048;    // runs of those records

// One record of the list, in list order.
struct list_record {
    int32_t repeat;  // r for a repeat record -r; 0 for a row record or past the list
    int32_t first;   // its first run in the run table
    int32_t count;   // its runs; none for a repeat record or past the list
    uint64_t mask;   // rows of at most 63 pixels: its pixels, pixel x the bit x
    bool by_mask;    // the overlap tests may use mask: the row is narrow, and each run
                     // starts past the end of the one before (so the runs are mask's)
};

// The records decoded so far, and the lines being drawn.
struct word_pass {
    scale_pass* p;                     // the pass
    list_record rec[TABLE_RECORDS];    // records 0 .. records - 1
    int16_t s[TABLE_RUNS];             // run starts, source pixels
    int16_t e[TABLE_RUNS];             // run ends (exclusive), <= src_cols
    int32_t records;                   // records decoded [0]
    int32_t runs;                      // runs in s, e [0]
    size_t pos;                        // offset of record `records` in the list [0]
    bool full;                         // a record did not fit: the pass goes to the general path
    int32_t words;                     // words per line: (line_px + 63) / 64
    uint64_t line[LINE_WORDS];         // lines x words, pixels as above
};

// A record's runs as the overlap tests of one source row scan them.
struct overlap_scan {
    const list_record* r;  // the record; nullptr: none (an empty row)
    int32_t skip;          // its first `skip` runs end at or before skip_a
    int32_t skip_a;        // (the tests of a row ask for [a, b) with a growing)
};

// The neighbours of one source row that is smoothed.
struct row_neighbours {
    overlap_scan next;        // the record after the row (after its repeat record, for a last copy)
    overlap_scan after_next;  // the record after `next`, once asked for
    overlap_scan look;        // the look-back row, or none
    int32_t after_next_k;     // the place of after_next in the list order
    bool after_next_read;     // after_next is decoded
};

}  // namespace

// ---- The record table ----

// Decodes the record at the list offset w.pos into the table.
static void decode_record(word_pass& w) {
    const scale_pass& p = *w.p;
    if (w.records == TABLE_RECORDS) {
        w.full = true;
        return;
    }
    list_record& r = w.rec[w.records];
    r.repeat = 0;
    r.first = w.runs;
    r.count = 0;
    r.mask = 0;
    r.by_mask = p.src_cols <= 63;
    int16_t word;
    if (!read_word(p, w.pos, &word)) {  // past the list: an empty row, and so is all after it
        w.pos = p.list_size;
    } else if (word < 0) {
        r.repeat = -int32_t(word);
        w.pos += 2;
    } else {
        run_iter it = open_row(p, w.pos);
        int32_t s, e;
        while (next_run(p, &it, &s, &e)) {
            if (w.runs == TABLE_RUNS) {
                w.full = true;
                return;
            }
            if (r.by_mask) {
                if (w.runs > r.first && s <= w.e[w.runs - 1]) r.by_mask = false;
                r.mask |= (uint64_t(1) << e) - (uint64_t(1) << s);
            }
            w.s[w.runs] = int16_t(s);
            w.e[w.runs] = int16_t(e);
            w.runs++;
        }
        r.count = w.runs - r.first;
        w.pos = it.pos;
    }
    w.records++;
}

// Record k, decoded with all records before it; nullptr when the table is full.
static const list_record* record(word_pass& w, int32_t k) {
    while (w.records <= k && !w.full) decode_record(w);
    return w.full ? nullptr : &w.rec[k];
}

// ---- Overlap tests ----

static overlap_scan scan_of(const list_record* r) {
    return {r, 0, INT32_MIN};
}

// Overlap of the scanned record with [a, b): the first start and last end of
// the runs that overlap it. The runs that end at or before a are skipped, the
// scan stops at the first run that starts at or after b.
[[gnu::always_inline]] static inline bool overlap(const word_pass& w, overlap_scan& o, int32_t a,
                                                  int32_t b, int32_t* first, int32_t* last) {
    if (!o.r) return false;
    if (o.r->by_mask) {
        // The runs that overlap [a, b) are the mask's that hold a pixel of it:
        // from the start of the one holding the first such pixel to the end of
        // the one holding the last (bit 63 is always white).
        uint64_t m = o.r->mask;
        uint64_t in = m & ((uint64_t(1) << b) - (uint64_t(1) << a));
        if (in == 0) return false;
        int lo = __builtin_ctzll(in), hi = 63 - __builtin_clzll(in);
        uint64_t white_below = ~m & ((uint64_t(1) << lo) - 1);
        *first = white_below ? 64 - __builtin_clzll(white_below) : 0;
        *last = __builtin_ctzll(~m & (~uint64_t(0) << hi));
        return true;
    }
    const int16_t* s = w.s + o.r->first;
    const int16_t* e = w.e + o.r->first;
    int32_t n = o.r->count, i = a >= o.skip_a ? o.skip : 0;
    while (i < n && e[i] <= a) i++;
    o.skip = i;
    o.skip_a = a;
    bool found = false;
    for (; i < n; i++) {
        if (e[i] <= a) continue;
        if (s[i] >= b) break;
        if (!found) *first = s[i];
        *last = e[i];
        found = true;
    }
    return found;
}

// Target edges of run r (ts, te as s, e on entry); false when the table is full.
[[gnu::always_inline]] static inline bool target_edges(word_pass& w, row_neighbours& nb,
                                                       run_edges* r) {
    const scale_pass& p = *w.p;
    if (nb.next.r->repeat > 0) return true;  // drawn unchanged
    int32_t s1 = 0, e1 = 0;
    bool below = overlap(w, nb.next, r->s, r->e, &s1, &e1);
    if (below) {
        take_near(p, s1, e1, r);
        if (r->adj_s && r->adj_e) return true;
        if (!nb.after_next_read) {
            nb.after_next = scan_of(record(w, nb.after_next_k));
            if (w.full) return false;
            nb.after_next_read = true;
        }
        int32_t s2 = 0, e2 = 0;
        if (overlap(w, nb.after_next, s1, e1, &s2, &e2)) {
            if (!r->adj_s && steady(s1 - r->s, s2 - s1)) {
                r->ts = s1;
                r->adj_s = true;
            }
            if (!r->adj_e && steady(e1 - r->e, e2 - e1)) {
                r->te = e1;
                r->adj_e = true;
            }
            if (r->adj_s && r->adj_e) return true;
        }
    }
    int32_t sp = 0, ep = 0;
    if (!overlap(w, nb.look, r->s, r->e, &sp, &ep)) return true;
    if (!below) {  // the stroke ends at this row: continue the slope from above
        if (std::abs(r->s - sp) / 2 <= p.threshold) r->ts = 2 * r->s - sp;
        if (std::abs(r->e - ep) / 2 <= p.threshold) r->te = 2 * r->e - ep;
        return true;
    }
    if (!r->adj_s) r->ts = between(r->s, s1, sp, r->ts);
    if (!r->adj_e) r->te = between(r->e, e1, ep, r->te);
    return true;
}

// ---- Lines ----

// Pixels a..b of line `line`, clipped to the line.
[[gnu::always_inline]] static inline void set_pixels(word_pass& w, int32_t line, int32_t a,
                                                     int32_t b) {
    if (a < 0) a = 0;
    if (b >= w.p->line_px) b = w.p->line_px - 1;
    if (a > b) return;
    uint64_t* l = w.line + size_t(line) * size_t(w.words);
    int32_t wa = a >> 6, wb = b >> 6;
    uint64_t head = ~uint64_t(0) >> (a & 63);
    uint64_t tail = ~uint64_t(0) << (63 - (b & 63));
    if (wa == wb) {
        l[wa] |= head & tail;
        return;
    }
    l[wa] |= head;
    for (int32_t x = wa + 1; x < wb; x++) l[x] = ~uint64_t(0);
    l[wb] |= tail;
}

// The run over the n lines from line0, its edges moving toward its targets.
[[gnu::always_inline]] static inline void draw_run(word_pass& w, int32_t line0, int32_t n,
                                                   const run_edges& r) {
    run_lines l = start_run(*w.p, n, r);
    for (int32_t k = 0; k < n; k++) {
        set_pixels(w, line0 + k, l.first, l.last);
        step_edge(&l.first, &l.c_first, l.d_first, n);
        step_edge(&l.last, &l.c_last, l.d_last, n);
    }
}

// All runs of record `row` over its n lines; nb null: drawn unchanged.
// False when the table is full.
static bool draw_row(word_pass& w, const list_record& row, row_neighbours* nb, int32_t line0,
                     int32_t n) {
    for (int32_t j = row.first; j < row.first + row.count; j++) {
        run_edges r{w.s[j], w.e[j], w.s[j], w.e[j], false, false};
        if (nb && !target_edges(w, *nb, &r)) return false;
        draw_run(w, line0, n, r);
    }
    return true;
}

// The walk over the source rows (copies of repeated rows one by one), as
// smooth_enlarge walks them; false when the table is full.
static bool draw_lines(word_pass& w) {
    const scale_pass& p = *w.p;
    int32_t cur = 0;      // the current row's record
    int32_t pending = 0;  // copies of it still to take after the one being drawn
    int32_t look = -1;    // the look-back row's record, -1 none
    for (int32_t i = 0; i < p.src_rows; i++) {
        int32_t line0 = int32_t(scale_by(p.lines_per_row, i));
        int32_t n = int32_t(scale_by(p.lines_per_row, i + 1)) - line0;
        const list_record* row = record(w, cur);
        const list_record* after = record(w, cur + 1);
        if (!after) return false;
        int32_t r = after->repeat;
        // Copies of a repeated row are drawn as they are, but for the last.
        bool unchanged = pending == 0 ? r > 0 : pending > 1;
        row_neighbours nb;
        if (!unchanged) {
            int32_t next = pending == 0 ? cur + 1 : cur + 2;
            const list_record* next_rec = record(w, next);
            if (!next_rec) return false;
            nb.next = scan_of(next_rec);
            nb.after_next_k = next + 1;
            nb.after_next_read = false;
            nb.look = scan_of(look >= 0 ? &w.rec[look] : nullptr);
        }
        if (!draw_row(w, *row, unchanged ? nullptr : &nb, line0, n)) return false;
        int32_t drawn = cur, was_pending = pending;
        if (pending == 0) {
            pending = r;
            if (pending == 0) cur++;
        } else if (--pending == 0) {
            cur += 2;
        }
        if (was_pending == 0)
            look = r > 0 ? look : drawn;  // a repeat begins: the look-back row stays
        else
            look = pending > 0 ? -1 : drawn;
    }
    if (pending > 0) w.p->status |= ST_BAD_DATA;
    return true;
}

// ---- Into the bitmap ----

// One stage of transpose64: the J x J blocks off the diagonal of every
// 2J x 2J block exchanged (m: the low J bits of every 2J).
template <int J>
[[gnu::always_inline]] static inline void swap_blocks(uint64_t a[64], uint64_t m) {
#pragma GCC unroll 32
    for (int k = 0; k < 64; k = (k + J + 1) & ~J) {
        uint64_t t = (a[k] ^ (a[k + J] >> J)) & m;
        a[k] ^= t;
        a[k + J] ^= t << J;
    }
}

// A 64 x 64 bit matrix turned over its diagonal: bit 63 - j of a[i] becomes
// bit 63 - i of a[j].
static void transpose64(uint64_t a[64]) {
    swap_blocks<32>(a, 0x00000000FFFFFFFFull);
    swap_blocks<16>(a, 0x0000FFFF0000FFFFull);
    swap_blocks<8>(a, 0x00FF00FF00FF00FFull);
    swap_blocks<4>(a, 0x0F0F0F0F0F0F0F0Full);
    swap_blocks<2>(a, 0x3333333333333333ull);
    swap_blocks<1>(a, 0x5555555555555555ull);
}

// Stores the pixels of word v (the first the highest bit) as `bytes` bitmap bytes at out.
static void store_word(uint8_t* out, uint64_t v, uint32_t bytes) {
    v = __builtin_bswap64(v);
    std::memcpy(out, &v, bytes < 8 ? bytes : 8);
}

// The lines as bitmap rows.
static void write_rows(const word_pass& w) {
    const scale_pass& p = *w.p;
    for (int32_t i = 0; i < p.lines; i++) {
        uint8_t* out = p.bitmap + size_t(i) * p.row_bytes;
        const uint64_t* l = w.line + size_t(i) * size_t(w.words);
        for (int32_t x = 0; x < w.words; x++)
            store_word(out + 8 * x, l[x], p.row_bytes - 8 * uint32_t(x));
    }
}

// The lines as bitmap columns: line i, pixel y becomes bitmap row y, column i.
static void write_columns(const word_pass& w) {
    const scale_pass& p = *w.p;
    std::memset(p.bitmap, 0, size_t(p.row_bytes) * size_t(p.line_px));
    uint64_t block[64];
    for (int32_t line0 = 0; line0 < p.lines; line0 += 64) {
        int32_t in_lines = p.lines - line0 < 64 ? p.lines - line0 : 64;
        uint32_t bytes = p.row_bytes - uint32_t(line0 / 8);
        for (int32_t x = 0; x < w.words; x++) {
            uint64_t any = 0;
            for (int32_t k = 0; k < in_lines; k++) {
                block[k] = w.line[size_t(line0 + k) * size_t(w.words) + size_t(x)];
                any |= block[k];
            }
            if (any == 0) continue;  // the bitmap is clear already
            for (int32_t k = in_lines; k < 64; k++) block[k] = 0;
            transpose64(block);
            int32_t y0 = 64 * x;
            int32_t in_rows = p.line_px - y0 < 64 ? p.line_px - y0 : 64;
            for (int32_t j = 0; j < in_rows; j++)
                store_word(p.bitmap + size_t(y0 + j) * p.row_bytes + size_t(line0 / 8), block[j], bytes);
        }
    }
}

bool smooth_words(scale_pass& p) {
    int32_t words = (p.line_px + 63) / 64;
    if (int64_t(words) * p.lines > LINE_WORDS) return false;
    word_pass w;
    w.p = &p;
    w.records = 0;
    w.runs = 0;
    w.pos = 0;
    w.full = false;
    w.words = words;
    std::memset(w.line, 0, sizeof(uint64_t) * size_t(words) * size_t(p.lines));
    uint16_t status = p.status;
    if (!draw_lines(w)) {
        p.status = status;
        return false;
    }
    if (p.transpose)
        write_columns(w);
    else
        write_rows(w);
    return true;
}
