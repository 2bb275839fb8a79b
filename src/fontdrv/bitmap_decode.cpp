// bitmap_decode: PK-style run counts, or raw pixels, into row_runs.
//
// row_runs, written from the work area's start (16-bit words in machine order,
// possibly unaligned):
//
//      row record:     n, then n runs (start column, length - 1), 2 run_numbers each
//      repeat record:  -r after a row record: that row r more times below it
//      end:            a 0 word after the last row
//
// A run_number v < 128 is one byte v; larger values are 0x80 + (v - 128) % 128,
// then (v - 128) / 128.
//
// Packed form (dyn_f 0..13): a nibble stream of run counts in alternating colours,
// each a packed number (1..dyn_f in one nibble, two-nibble values up to
// (13 - dyn_f) * 16 + dyn_f, a zero-prefixed long form beyond), with 14 (a packed
// repeat count follows) and 15 (repeat once) applying to the row completed next.
// Runs wrap from one row into the next. Raw form (dyn_f 14, 15): the pixels row
// after row, 8 to a byte, rows not byte-aligned; runs are found a whole stretch
// of equal bits at a time.
//
// The decoder never reads beyond the character's data or the file: data that
// runs out sets ST_BAD_DATA, and the list is closed with the missing rows empty,
// so what was decoded can still be drawn.
#include "bitmap_decode.h"

#include <cstring>

#include "fontdrv.h"
#include "pz_format.h"

namespace {

// Output cursor over the work area.
struct run_writer {
    uint8_t* p;        // next free byte
    uint8_t* end;      // one past the work area
    uint8_t* row;      // count word of the row record under way
    uint16_t count;    // runs in it so far
};

// Input over the character's data.
struct data_in {
    block_reader* r;   // the file
    uint16_t* status;  // the request's status word
    uint32_t left;     // bytes of data still to take
    int byte;          // current byte (packed form)
    bool low_next;     // its low nibble is still to come
};

}  // namespace

static bool work_full(uint16_t& status)
{
    status |= ST_WORK_FULL;
    return false;
}

static bool put_word(run_writer& w, int16_t v, uint16_t& status)
{
    if (w.end - w.p < 2)
        return work_full(status);
    std::memcpy(w.p, &v, 2);
    w.p += 2;
    return true;
}

static bool begin_row(run_writer& w, uint16_t& status)
{
    w.row = w.p;
    w.count = 0;
    return put_word(w, 0, status);
}

// Encodes v as a run_number at b; returns its length in bytes.
static int run_number(uint8_t* b, uint32_t v)
{
    if (v < 128) {
        b[0] = static_cast<uint8_t>(v);
        return 1;
    }
    b[0] = static_cast<uint8_t>(0x80 + (v - 128) % 128);
    b[1] = static_cast<uint8_t>((v - 128) / 128);
    return 2;
}

static bool put_run(run_writer& w, uint32_t start, uint32_t length, uint16_t& status)
{
    uint8_t b[4];
    int k = run_number(b, start);
    k += run_number(b + k, length - 1);
    if (w.end - w.p < k)
        return work_full(status);
    std::memcpy(w.p, b, static_cast<size_t>(k));
    w.p += k;
    w.count++;
    std::memcpy(w.row, &w.count, 2);
    return true;
}

// Closes a list whose data ran out: the row under way stays as far as it got,
// the rows_after rows below it are empty.
static void close_early(run_writer& w, int32_t rows_after, uint16_t& status)
{
    status |= ST_BAD_DATA;
    if (rows_after >= 1 && !put_word(w, 0, status))
        return;
    if (rows_after >= 2 && !put_word(w, static_cast<int16_t>(-(rows_after - 1)), status))
        return;
    put_word(w, 0, status);
}

// The next data byte, -1 when the data or the file runs out or the reader fails.
static int next_byte(data_in& in)
{
    if (in.left == 0) {
        *in.status |= ST_BAD_DATA;
        return -1;
    }
    in.left--;
    return reader_byte(*in.r, *in.status);
}

static int next_nibble(data_in& in)
{
    if (in.low_next) {
        in.low_next = false;
        return in.byte & 15;
    }
    in.byte = next_byte(in);
    if (in.byte < 0)
        return -1;
    in.low_next = true;
    return in.byte >> 4;
}

// The packed number whose first nibble is i; -1 when the data runs out.
static int64_t packed_number(data_in& in, int i, int dyn_f)
{
    if (i != 0 && i <= dyn_f)
        return i;
    if (i != 0) {
        int k = next_nibble(in);
        if (k < 0)
            return -1;
        return (i - dyn_f - 1) * 16 + k + dyn_f + 1;
    }
    uint32_t zeros = 1;
    int j;
    while ((j = next_nibble(in)) == 0)
        zeros++;
    if (j < 0)
        return -1;
    uint32_t v = static_cast<uint32_t>(j);
    for (uint32_t z = 0; z < zeros; z++) {
        int k = next_nibble(in);
        if (k < 0)
            return -1;
        v = v * 16 + static_cast<uint32_t>(k);
    }
    return v + static_cast<uint32_t>(193 - 15 * dyn_f);  // v - 15 + (13 - dyn_f) * 16 + dyn_f
}

// Decoding state of the packed form.
struct packed_state {
    uint32_t col;        // column of the next run in the row under way
    int32_t rows_left;   // rows still to complete, the one under way included
    uint32_t repeat;     // pending repeat count, 0 none
    uint32_t carried;    // run length carried into the next row, 0 none
    bool black;          // colour of the last run
};

// The next run: length into n, colour into ps.black; false when the data runs out.
static bool next_run(data_in& in, packed_state& ps, int dyn_f, uint32_t& n, uint16_t& status)
{
    if (ps.carried) {
        n = ps.carried;
        ps.carried = 0;
        return true;
    }
    int i = next_nibble(in);
    while (i == 14 || i == 15) {
        int64_t count = 1;
        if (i == 14) {
            int j = next_nibble(in);
            count = j < 0 ? -1 : packed_number(in, j, dyn_f);
        }
        if (count < 0)
            return false;
        if (ps.repeat != 0)
            status |= ST_DOUBLE_REPEAT;
        ps.repeat = static_cast<uint32_t>(count);
        i = next_nibble(in);
    }
    int64_t v = i < 0 ? -1 : packed_number(in, i, dyn_f);
    if (v < 0)
        return false;
    n = static_cast<uint32_t>(v);
    ps.black = !ps.black;
    return true;
}

// Row complete: repeat record, rows count. Returns 1 go on, 0 list done, -1 full.
static int end_packed_row(run_writer& w, packed_state& ps, uint16_t& status)
{
    if (ps.repeat > 0) {
        if (ps.repeat >= static_cast<uint32_t>(ps.rows_left)) {
            status |= ST_BAD_DATA;
            uint32_t r = ps.repeat > 32767 ? 32767 : ps.repeat;  // still past the last row
            if (!put_word(w, static_cast<int16_t>(-static_cast<int32_t>(r)), status) ||
                !put_word(w, 0, status))
                return -1;
            return 0;
        }
        if (!put_word(w, static_cast<int16_t>(-static_cast<int32_t>(ps.repeat)), status))
            return -1;
        ps.rows_left -= static_cast<int32_t>(ps.repeat);
        ps.repeat = 0;
    }
    if (--ps.rows_left == 0)
        return 0;
    ps.col = 0;
    return begin_row(w, status) ? 1 : -1;
}

static void decode_packed(const bitmap_source& src, data_in& in, run_writer& w, uint16_t& status)
{
    uint32_t width = static_cast<uint32_t>(src.design_width);
    packed_state ps{0, src.design_height, 0, 0, !src.black_first};
    if (!begin_row(w, status))
        return;
    for (;;) {
        uint32_t n;
        if (!next_run(in, ps, src.dyn_f, n, status)) {
            if (!(status & ST_IO_ERROR))
                close_early(w, ps.rows_left - 1, status);
            return;
        }
        uint32_t room = width - ps.col;
        uint32_t part = n < room ? n : room;
        if (n > room)
            ps.carried = n - room;
        if (ps.black && part > 0 && !put_run(w, ps.col, part, status))
            return;
        ps.col += part;
        if (ps.col < width)
            continue;
        int go = end_packed_row(w, ps, status);
        if (go < 0)
            return;
        if (go == 0)
            break;
    }
    if (ps.rows_left == 0) {  // all rows done; else the list was closed after a repeat
        if (ps.carried || in.left != 0)
            status |= ST_BAD_DATA;
        put_word(w, 0, status);
    }
}

static void decode_raw(const bitmap_source& src, data_in& in, run_writer& w, uint16_t& status)
{
    uint32_t width = static_cast<uint32_t>(src.design_width);
    uint32_t bits = 0, byte = 0;  // unread bits of the current byte, lowest `bits` bits
    for (int32_t row = 0; row < src.design_height; row++) {
        if (!begin_row(w, status))
            return;
        uint32_t col = 0, start = 0;
        bool black = false;
        while (col < width) {
            if (bits == 0) {
                int b = next_byte(in);
                if (b < 0) {
                    if (black && !put_run(w, start, col - start, status))
                        return;
                    if (!(status & ST_IO_ERROR))
                        close_early(w, src.design_height - row - 1, status);
                    return;
                }
                byte = static_cast<uint32_t>(b);
                bits = 8;
            }
            uint32_t diff = (black ? ~byte : byte) & ((1u << bits) - 1);
            uint32_t same = diff ? bits - 1 - (31 - static_cast<uint32_t>(__builtin_clz(diff))) : bits;
            if (same == 0) {  // the colour changes at col
                if (black && !put_run(w, start, col - start, status))
                    return;
                start = col;
                black = !black;
                continue;
            }
            uint32_t take = same < width - col ? same : width - col;
            col += take;
            bits -= take;
        }
        if (black && !put_run(w, start, width - start, status))
            return;
    }
    if (put_word(w, 0, status) && in.left != 0)
        status |= ST_BAD_DATA;
}

void decode_bitmap_char(const bitmap_source& src, block_reader& r, uint16_t& status)
{
    data_in in{&r, &status, src.data_left, 0, false};
    run_writer w{src.work, src.work_end, src.work, 0};
    if (src.dyn_f >= pz::V0_RAW_DYNF)
        decode_raw(src, in, w, status);
    else
        decode_packed(src, in, w, status);
}
