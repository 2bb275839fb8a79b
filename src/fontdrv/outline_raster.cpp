// outline_raster: scan conversion of outline characters by the even-odd rule.
//
// Points come from the decoder on the working grid, curves cut into steps on
// demand (curve.cpp); each point is scaled to the box, clamped into it, turned
// (service 4) and transposed, so every point lies inside the bitmap. Nothing of
// the outline is stored.
//
// The contour walk visits every vertex V once, knowing the row change dy_in of
// the edge that enters it and dy_out of the edge that leaves it:
//
//      dy_in  dy_out   V is              crossing on V's row
//        0      0      inside a run      -
//        0     !=0     end of a run      one, if the run is left upwards
//       !=0     0      start of a run    one, if the run is entered downwards
//       same sign      on a side         one
//       opposite sign  top or bottom     none; a short span of pixels instead
//
// so a horizontal run counts once where the outline passes through it, twice at
// the bottom of a dip and never at the top of a hump. Each edge adds one crossing
// on every row strictly between its ends (draw_edge, a remainder stepper) and,
// when shallow, the pixels that join its crossings on the upper row. Crossings
// go into fixed lists, one per bitmap row, of P words each (count included),
// cut from the caller's work area. They are laid out by place rather than by
// row, so that the rows an edge steps through, and the few crossings a row
// usually has, lie close together:
//
//      work area:  | c0 c1 c2 ... (counts) | x0 x1 x2 ... (1st) | x0 x1 ... (2nd) | ...
//                    one word per row        one word per row
//
// A full list is ST_WORK_FULL. The fill sorts each row's crossings and sets the
// pixels from the 1st to the 2nd, the 3rd to the 4th, and so on. With a row
// window only its rows are stored and drawn; edges are clipped to one row above
// and below it so that their crossings inside it come out as in the full bitmap.
#include "outline_raster.h"

#include <algorithm>
#include <cstring>

#include "curve.h"
#include "fontdrv.h"
#include "outline_decode.h"
#include "pz_file.h"

namespace {

// A point of the bitmap.
struct pixel {
    int col;
    int row;
};

// State of one outline unpack.
struct raster {
    driver_state* d;        // the driver state (request values, decoder, status)
    uint8_t* bitmap;        // first window row of the bitmap
    uint32_t row_bytes;     // bytes per bitmap row
    int columns;            // bitmap columns
    int rows;               // bitmap rows held: those of the window
    int first_row;          // first character row of the window
    int last;               // last character row of the window
    bool windowed;          // the window leaves rows out
    uint8_t* lists;         // the crossing lists, one per window row
    uint32_t list_words;    // P: 16-bit words per list, count included
    size_t place_bytes;     // bytes from one place of the lists to the next: 2 x rows
    curve_cut curve;        // the curve being cut into steps
    int curve_k;            // its next step; beyond curve.n when no curve is under way
    bool at_pen;            // the last point delivered is the decoder's current point
};

// What next_point delivers.
enum : int { PT_POINT, PT_END, PT_FAIL };

}  // namespace


static inline uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

static inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

static inline int64_t clamp64(int64_t v, int64_t size)
{
    return v < 0 ? 0 : v >= size ? size - 1 : v;
}

// A turned point of the box (col, row) on the bitmap, before the transpose.
static void turn(const driver_state& d, int64_t& col, int64_t& row)
{
    int64_t X = 2 * col - d.box_width, Y = 2 * row - d.box_height;
    int64_t u = (X * d.cosine + Y * d.sine) / 32767;
    int64_t v = (Y * d.cosine - X * d.sine) / 32767;
    col = clamp64((u + d.rot_width) / 2, d.req_width);
    row = clamp64((v + d.rot_height) / 2, d.req_height);
}

// Working grid to bitmap: scale to the box, clamp, turn, transpose.
static inline pixel convert(const raster& R, const grid_point& g)
{
    const driver_state& d = *R.d;
    int64_t col = clamp64(scale_by(d.grid_to_box_x, g.x), d.box_width);
    int64_t row = clamp64(scale_by(d.grid_to_box_y, g.y), d.box_height);
    if (d.rotation_on)
        turn(d, col, row);
    pixel p;
    if (d.transpose) {
        p.col = static_cast<int>(row);
        p.row = static_cast<int>(col);
    } else {
        p.col = static_cast<int>(col);
        p.row = static_cast<int>(row);
    }
    return p;
}

// Step k (1..n) of the curve under way.
static inline pixel curve_pixel(raster& R, int k)
{
    return convert(R, k < R.curve.n ? curve_step(R.curve) : R.curve.p[3]);
}

// The next point from the decoder: a point, or the start of a curve with its
// steps to come. A curve starts at the decoder's current point, P0: when that
// is the point delivered last, the walk would drop it as a repeat, so it is
// left out and the curve's first step comes at once; otherwise (P0 opens a
// contour) P0 itself comes first. Everything it calls is inlined into it where
// the compiler sees it (the driver is built as one unit): it runs per element.
[[gnu::flatten]] static int next_element_point(raster& R, pixel& p)
{
    grid_point pts[4];
    int kind = next_element(*R.d, pts);
    if (kind == ELEM_END) {
        R.at_pen = false;
        return PT_END;
    }
    if (kind == ELEM_FAIL)
        return PT_FAIL;
    if (kind == ELEM_CURVE) {
        const driver_state& d = *R.d;
        int n = curve_steps(pts, d.grid_to_box_x, d.grid_to_box_y);
        if (n == 1) {  // one straight step: only the ends are needed
            R.curve.p[3] = pts[3];
            R.curve.n = 1;
        } else {
            start_curve(R.curve, pts, n);
        }
        R.curve_k = 1;
        if (R.at_pen) {
            R.curve_k = 2;
            p = curve_pixel(R, 1);
            return PT_POINT;
        }
    }
    R.at_pen = true;
    p = convert(R, pts[0]);
    return PT_POINT;
}

static inline int next_point(raster& R, pixel& p)
{
    if (R.curve_k <= R.curve.n) {
        p = curve_pixel(R, R.curve_k++);
        return PT_POINT;
    }
    return next_element_point(R, p);
}

// Bitmap row of character row `row`, or -1 outside the window.
static inline int window_row(const raster& R, int row)
{
    if (!R.windowed)
        return row;
    return row < R.first_row || row > R.last ? -1 : row - R.first_row;
}

static inline uint64_t byte_swap(uint64_t v) { return __builtin_bswap64(v); }
static inline uint32_t byte_swap(uint32_t v) { return __builtin_bswap32(v); }

// Pixels a..b of a row of row_bytes >= sizeof(W) bytes set in one word W, the
// row's last where the span lies near its end; false when they do not fit one
// word. Bit 0 of the mask built here is the window's last pixel; the byte swap
// puts the window's first byte lowest, as a little-endian word lies in memory.
// The word's other bytes are written back unchanged.
template <typename W>
static inline bool span_word(uint8_t* line, uint32_t row_bytes, int a, int b)
{
    constexpr int BITS = 8 * sizeof(W);
    int start = std::min(a >> 3, static_cast<int>(row_bytes - sizeof(W)));
    int lo = a - 8 * start, hi = b - 8 * start;
    if (hi >= BITS)
        return false;
    W mask = static_cast<W>((W(~W(0)) >> lo) & (W(~W(0)) << (BITS - 1 - hi)));
    W word;
    std::memcpy(&word, line + start, sizeof(W));
    word |= byte_swap(mask);
    std::memcpy(line + start, &word, sizeof(W));
    return true;
}

// Pixels a..b (a <= b, both inside the row) of a bitmap row of row_bytes bytes
// become black: within 64 pixels in one 8-byte word (rows of 32 to 63 pixels: 32
// in one 4-byte word) on little-endian hosts, else byte by byte.
static inline void span(uint8_t* line, uint32_t row_bytes, int a, int b)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (row_bytes >= 8 ? span_word<uint64_t>(line, row_bytes, a, b)
                       : row_bytes >= 4 && span_word<uint32_t>(line, row_bytes, a, b))
        return;
#else
    (void)row_bytes;
#endif
    int ba = a >> 3, bb = b >> 3;
    uint8_t head = bit_masks[8 - (a & 7)];
    uint8_t tail = static_cast<uint8_t>(~bit_masks[7 - (b & 7)]);
    if (ba == bb) {
        line[ba] |= head & tail;
        return;
    }
    line[ba] |= head;
    if (bb - ba > 16)
        std::memset(line + ba + 1, 0xFF, static_cast<size_t>(bb - ba - 1));
    else
        for (int i = ba + 1; i < bb; i++)
            line[i] = 0xFF;
    line[bb] |= tail;
}

// Pixels a..b of a character row become black; rows outside the window, and
// columns outside the bitmap, are left alone.
static void set_pixels(raster& R, int row, int a, int b)
{
    int r = window_row(R, row);
    if (r < 0 || r >= R.rows || a > b)
        return;
    if (a < 0)
        a = 0;
    if (b >= R.columns)
        b = R.columns - 1;
    span(R.bitmap + static_cast<size_t>(r) * R.row_bytes, R.row_bytes, a, b);
}

// Adds a crossing to the list whose count word is at `count_word`.
static inline bool push_crossing(raster& R, uint8_t* count_word, int col)
{
    uint32_t count = load16(count_word) + 1u;
    if (count >= R.list_words) {
        R.d->status |= ST_WORK_FULL;
        return false;
    }
    store16(count_word + count * R.place_bytes, static_cast<uint16_t>(col));
    store16(count_word, static_cast<uint16_t>(count));
    return true;
}

// The i-th column (from 1) of the list whose count word is at `count_word`.
static inline uint16_t crossing(const raster& R, const uint8_t* count_word, uint32_t i)
{
    return load16(count_word + i * R.place_bytes);
}

static bool add_crossing(raster& R, int row, int col)
{
    int r = window_row(R, row);
    return r < 0 || push_crossing(R, R.lists + 2 * size_t(r), col);
}

// Steps the edge from (x, y) down n rows and d columns: a crossing on each
// row strictly between its ends, and where it moves two columns or more from
// one row to the next, the pixels between on the upper row.
static bool step_edge(raster& R, int x, int y, int n, int d)
{
    int ad = d < 0 ? -d : d, step = d < 0 ? -1 : 1;
    if (n < 2 && ad < 2)
        return true;  // no row between the ends, nothing to join
    // Rows y + 1 .. y + n - 1 lie inside the window (the ends were clipped to one
    // row beyond it), so their lists follow one another from here.
    uint8_t* list = R.lists + 2 * size_t(y + 1 - (R.windowed ? R.first_row : 0));
    int e = n / 2;
    if (ad < n) {
        // Steep: at most one column per row, so nothing to join; each row adds
        // |d| to e and moves x one column whenever e reaches n.
        for (int k = 1; k < n; k++) {
            e += ad;
            int carry = e >= n;
            e -= n & -carry;
            x += step & -carry;
            if (!push_crossing(R, list, x))
                return false;
            list += 2;
        }
        return true;
    }
    // Each row adds |d| to e and moves x by e / n: whole = |d| / n columns, and
    // one more whenever the remainders add up to n.
    int whole = ad / n, part = ad - whole * n;
    for (int k = 1; k <= n; k++) {
        e += part;
        int carry = e >= n;
        e -= n & -carry;
        int moved = whole + carry;
        if (moved >= 2) {
            int nx = x + step * moved;
            if (step > 0)
                set_pixels(R, y + k - 1, x + 1, nx - 1);
            else
                set_pixels(R, y + k - 1, nx + 1, x - 1);
        }
        x += step * moved;
        if (k == n)
            break;
        if (!push_crossing(R, list, x))
            return false;
        list += 2;
    }
    return true;
}

// The edge from vertex V to W (rows differ), with a window: edges are clipped
// to one row above and below it, so that their crossings inside come out as
// in the full bitmap.
static bool draw_clipped_edge(raster& R, pixel V, pixel W)
{
    pixel top = V.row < W.row ? V : W, bottom = V.row < W.row ? W : V;
    int64_t x0 = top.col, y0 = top.row, x1 = bottom.col, y1 = bottom.row;
    int64_t dx = x1 - x0, dy = y1 - y0;
    if (y1 <= R.first_row || y0 >= R.last)
        return true;
    if (y0 < R.first_row - 1) {
        x0 += (R.first_row - 1 - y0) * dx / dy;
        y0 = R.first_row - 1;
    }
    if (y1 > R.last + 1) {
        x1 = V.col + (R.last + 1 - V.row) * dx / dy;
        y1 = R.last + 1;
    }
    return step_edge(R, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(y1 - y0),
                     static_cast<int>(x1 - x0));
}

// The edge from vertex V to W (rows differ): crossings on the rows strictly
// between its ends, and the pixels that join them where it is shallow.
static inline bool draw_edge(raster& R, pixel V, pixel W)
{
    if (R.windowed)
        return draw_clipped_edge(R, V, W);
    if (V.row < W.row)
        return step_edge(R, V.col, V.row, W.row - V.row, W.col - V.col);
    return step_edge(R, W.col, W.row, V.row - W.row, V.col - W.col);
}

namespace {

// Contour-walk state.
struct walk {
    pixel U;    // previous vertex
    pixel V;    // vertex being processed
    int dy_in;  // row change of the edge U -> V
    int lo;     // leftmost column of the horizontal run under way
    int hi;     // rightmost column
};

}  // namespace

static bool process_vertex(raster& R, walk& w, pixel W)
{
    pixel V = w.V;
    int dy_out = W.row - V.row;
    if (w.dy_in == 0) {
        if (V.col < w.lo)
            w.lo = V.col;
        if (V.col > w.hi)
            w.hi = V.col;
        if (dy_out == 0)
            return true;
        set_pixels(R, V.row, w.lo, w.hi);
        if (!draw_edge(R, V, W))
            return false;
        return dy_out > 0 || add_crossing(R, V.row, V.col);
    }
    if (dy_out == 0) {
        w.lo = w.hi = V.col;
        return w.dy_in < 0 || add_crossing(R, V.row, V.col);
    }
    if ((w.dy_in ^ dy_out) >= 0)  // both are non-zero here: the same sign
        return add_crossing(R, V.row, V.col) && draw_edge(R, V, W);
    // A top or bottom point: a span reaching half a column step toward each neighbour.
    if (!draw_edge(R, V, W))
        return false;
    int ain = w.dy_in < 0 ? -w.dy_in : w.dy_in, aout = dy_out < 0 ? -dy_out : dy_out;
    int l = w.U.col < V.col ? V.col - ((V.col - w.U.col) / ain + 1) / 2 : V.col;
    int r = W.col > V.col ? V.col + ((W.col - V.col) / aout + 1) / 2 : V.col;
    set_pixels(R, V.row, l, r);
    return true;
}

static inline bool same(pixel a, pixel b) { return a.col == b.col && a.row == b.row; }

// One contour from its first point F. Returns PT_END when it was closed normally.
static int walk_contour(raster& R, pixel F)
{
    pixel S;
    int got;
    do {
        got = next_point(R, S);
        if (got == PT_FAIL)
            return PT_FAIL;
        if (got == PT_END) {  // a single point
            set_pixels(R, F.row, F.col, F.col);
            return PT_END;
        }
    } while (same(S, F));
    walk w{F, S, S.row - F.row, S.col, S.col};
    int closing = 0;  // 1: W = F taken, 2: W = S taken
    while (closing < 2) {
        pixel W;
        if (closing == 0) {
            do
                got = next_point(R, W);
            while (got == PT_POINT && same(W, w.V));
            if (got == PT_FAIL)
                return PT_FAIL;
            if (got == PT_END) {
                closing = 1;
                W = F;
            }
        } else {
            closing = 2;
            W = S;
        }
        if (!process_vertex(R, w, W))
            return PT_FAIL;
        w.dy_in = W.row - w.V.row;
        w.U = w.V;
        w.V = W;
    }
    if (w.dy_in == 0)
        set_pixels(R, w.V.row, w.lo < w.V.col ? w.lo : w.V.col, w.hi > w.V.col ? w.hi : w.V.col);
    return PT_END;
}

// The n columns of a list, ascending, in place, by Shell's gaps n/2, n/4, ... 1
// (for rows of many crossings).
static void shell_sort(const raster& R, uint8_t* count_word, uint32_t n)
{
    auto at = [&](uint32_t i) { return count_word + (i + 1) * R.place_bytes; };
    for (uint32_t gap = n / 2; gap > 0; gap /= 2)
        for (uint32_t i = gap; i < n; i++) {
            uint16_t v = load16(at(i));
            uint32_t j = i;
            for (; j >= gap && load16(at(j - gap)) > v; j -= gap)
                store16(at(j), load16(at(j - gap)));
            store16(at(j), v);
        }
}

static inline void order(uint16_t& a, uint16_t& b)
{
    uint16_t lo = a < b ? a : b, hi = a < b ? b : a;
    a = lo;
    b = hi;
}

// Sorting networks (verified by the 0-1 principle) for 4, 6 and 8 places.
static constexpr uint8_t net4[5][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
static constexpr uint8_t net6[12][2] = {{0, 5}, {1, 3}, {2, 4}, {1, 2}, {3, 4}, {0, 3},
                                    {2, 5}, {0, 1}, {2, 3}, {4, 5}, {1, 2}, {3, 4}};
static constexpr uint8_t net8[19][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6},
                                    {5, 7}, {1, 2}, {5, 6}, {0, 4}, {3, 7}, {1, 5}, {2, 6},
                                    {1, 4}, {3, 6}, {2, 4}, {3, 5}, {3, 4}};

// Batcher's odd-even merge sort of 16 places (63 comparators), kept to the
// comparators within the first P places: the places from P on hold 0xFFFF, which
// none of the others ever moves, so the rest sort P places (32 comparators for
// 10, 42 for 12, 53 for 14).
template <size_t P>
struct batcher {
    // Calls f(i, j) for each comparator of the first P places, in order.
    template <typename F>
    static constexpr void each(F f)
    {
        for (size_t p = 1; p < 16; p <<= 1)
            for (size_t k = p; k >= 1; k >>= 1)
                for (size_t j = k % p; j + k < 16; j += 2 * k)
                    for (size_t i = 0; i < k && i < 16 - j - k; i++)
                        if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < P)
                            f(i + j, i + j + k);
    }
    static constexpr size_t count()
    {
        size_t c = 0;
        each([&c](size_t, size_t) { c++; });
        return c;
    }
    uint8_t pairs[count()][2];
    constexpr batcher() : pairs()
    {
        size_t c = 0;
        each([this, &c](size_t lo, size_t hi) {
            pairs[c][0] = uint8_t(lo);
            pairs[c][1] = uint8_t(hi);
            c++;
        });
    }
};
static constexpr batcher<10> net10;
static constexpr batcher<12> net12;
static constexpr batcher<14> net14;
static constexpr batcher<16> net16;
static_assert(sizeof net10.pairs == 2 * 32 && sizeof net12.pairs == 2 * 42 &&
                  sizeof net14.pairs == 2 * 53 && sizeof net16.pairs == 2 * 63,
              "comparators of the pruned networks");

template <size_t N>
static inline void run_network(uint16_t* out, const uint8_t (&net)[N][2])
{
#pragma GCC unroll 63
    for (size_t i = 0; i < N; i++)
        order(out[net[i][0]], out[net[i][1]]);
}

// The n columns of a list (n even), ascending into out: up to 16 by sorting
// networks, which have no data-dependent branches (a count below the network's
// size is padded with 0xFFFF, which sorts last); more by insertion.
static void sort_short(const raster& R, const uint8_t* count_word, uint32_t n, uint16_t* out)
{
    uint32_t places = n <= 4 ? 4 : n <= 6 ? 6 : n <= 8 ? 8 : n <= 16 ? n : 0;
    for (uint32_t i = 0; i < places; i++)
        out[i] = i < n ? crossing(R, count_word, i + 1) : 0xFFFF;
    if (places == 4)
        return run_network(out, net4);
    if (places == 6)
        return run_network(out, net6);
    if (places == 8)
        return run_network(out, net8);
    if (places == 10)
        return run_network(out, net10.pairs);
    if (places == 12)
        return run_network(out, net12.pairs);
    if (places == 14)
        return run_network(out, net14.pairs);
    if (places == 16)
        return run_network(out, net16.pairs);
    for (uint32_t i = 0; i < n; i++) {
        uint16_t v = crossing(R, count_word, i + 1);
        uint32_t j = i;
        for (; j > 0 && out[j - 1] > v; j--)
            out[j] = out[j - 1];
        out[j] = v;
    }
}

constexpr uint32_t SHORT_ROW = 64;  // crossings sorted in a local copy

// Pixels between the 1st and 2nd crossing, the 3rd and 4th, ...; false at a row
// with an odd count.
static bool fill_rows(raster& R, int window_rows)
{
    uint16_t local[SHORT_ROW];
    for (int r = 0; r < window_rows; r++) {
        uint8_t* list = R.lists + 2 * size_t(r);
        uint32_t count = load16(list);
        if (count & 1) {
            R.d->status |= ST_ODD_CROSSINGS;
            return false;
        }
        if (count == 0)
            continue;
        // r is a bitmap row and crossings lie between vertex columns, so inside
        // the bitmap; the right end is still held to the last column.
        uint8_t* line = R.bitmap + static_cast<size_t>(r) * R.row_bytes;
        const int last_col = R.columns - 1;
        if (count == 2) {
            int a = crossing(R, list, 1), b = crossing(R, list, 2);
            span(line, R.row_bytes, a < b ? a : b, std::min(a < b ? b : a, last_col));
        } else if (count <= SHORT_ROW) {
            sort_short(R, list, count, local);
            for (uint32_t i = 0; i < count; i += 2)
                span(line, R.row_bytes, local[i], std::min(int(local[i + 1]), last_col));
        } else {
            shell_sort(R, list, count);
            for (uint32_t i = 1; i < count; i += 2)
                span(line, R.row_bytes, crossing(R, list, i), std::min(int(crossing(R, list, i + 1)), last_col));
        }
    }
    return true;
}

// Box and working grid of the unpack under way.
static void set_scale(driver_state& d)
{
    if (!d.rotation_on) {
        d.box_width = static_cast<uint16_t>(d.req_width);
        d.box_height = static_cast<uint16_t>(d.req_height);
    } else {
        d.box_width = d.rot_box_width;
        d.box_height = d.rot_box_height;
    }
    uint16_t dw = static_cast<uint16_t>(d.design_width), dh = static_cast<uint16_t>(d.design_height);
    if (d.grid_width != 0 && d.box_width == d.scaled_box_width && d.box_height == d.scaled_box_height &&
        dw == d.scaled_design_width && dh == d.scaled_design_height)
        return;  // the ratios of the last unpack still hold
    d.scaled_box_width = d.box_width;
    d.scaled_box_height = d.box_height;
    d.scaled_design_width = dw;
    d.scaled_design_height = dh;
    d.grid_width = d.box_width > dw ? d.box_width : dw;
    d.grid_height = d.box_height > dh ? d.box_height : dh;
    d.design_to_grid_x = make_ratio(d.grid_width, dw);
    d.design_to_grid_y = make_ratio(d.grid_height, dh);
    d.grid_to_box_x = make_ratio(d.box_width, d.grid_width);
    d.grid_to_box_y = make_ratio(d.box_height, d.grid_height);
}

void unpack_outline(driver_state& d)
{
    raster R{};
    R.d = &d;
    R.columns = d.transpose ? d.req_height : d.req_width;
    int rows = d.transpose ? d.req_width : d.req_height;
    if (d.first_row >= rows) {
        d.status |= ST_BAD_WINDOW;
        return;
    }
    R.first_row = d.first_row;
    R.last = d.last_row < rows - 1 ? d.last_row : rows - 1;
    int window_rows = R.last - R.first_row + 1;
    R.windowed = window_rows != rows;
    R.rows = window_rows;
    R.row_bytes = static_cast<uint32_t>(R.columns + 7) / 8;
    R.bitmap = d.bitmap;
    std::memset(d.bitmap, 0, static_cast<size_t>(window_rows) * R.row_bytes);

    char_location loc;
    if (!locate_char(d, d.cur_char, loc))
        return;
    start_outline_char(d, loc.length);
    set_scale(d);
    R.list_words = (d.work_size / 2u) / static_cast<uint32_t>(window_rows);
    if (R.list_words <= 2) {
        d.status |= ST_WORK_FULL;
        return;
    }
    R.place_bytes = 2 * size_t(window_rows);
    R.curve.n = 0;
    R.curve_k = 1;  // no curve under way
    R.at_pen = false;
    R.lists = d.work;
    std::memset(R.lists, 0, R.place_bytes);  // every count 0

    for (;;) {
        pixel F;
        int got = next_point(R, F);
        if (got == PT_FAIL)
            return;
        if (got == PT_END)
            break;
        if (walk_contour(R, F) == PT_FAIL)
            return;
    }
    if (fill_rows(R, window_rows))
        outline_end_check(d);
}
