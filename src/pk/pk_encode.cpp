// pk_encode: the run-length encoder of PK character rasters.
//
// How it works
//
//   1. Rows that equal the row above them (all B bytes, spare bits included)
//      and are not of one colour throughout are flagged in `rep`; they are not
//      scanned but sent as repeat counts.
//   2. One scan over the remaining rows turns the pixels into a run list. Runs
//      go on across row ends. Within a row the scan jumps from one colour change
//      to the next: it XORs each byte with the colour of the open run, so a
//      byte of that colour (zero after the XOR) is passed over eight pixels at
//      a time and a change is found by a leading-zero look-up.
//   3. After a scanned row that is followed by flagged rows, a repeat entry
//      for them goes into the list while the run that ends the row is still
//      open. It stands before the last recorded run when that run and the open
//      one both lie inside the row, so it always comes after the run that
//      completed the row above and before the run that completes this row,
//      which is where a PK reader applies it.
//   4. Every entry adds its packed-number length, in nybbles, to the costs of
//      all 14 dyn_f values at once (one table row for values below 256), so
//      choosing dyn_f and packed against raw needs no second pass:
//
//        value v under dyn_f d      nybbles
//        v <= d                     1
//        v <= 208 - 15d             2
//        v <= 16^k + 192 - 15d      2k - 1   (k = 2..7)
//        larger                     15
//
//      A repeat entry also costs its marker nybble (14, or 15 alone for a
//      repeat of one row), counted separately.
//   5. The list is written as packed numbers under the cheapest dyn_f (ties to
//      the smaller), unless the raw bitmap (dyn_f 14) is no longer.
//
// Storage is fixed (4096 list entries, 512 bytes of flags); nothing is allocated.
#include "pk/pk_encode.h"

#include <cstring>

#include "app/molveran.h"

static constexpr uint32_t REPEAT_BIT = 0x80000000u; // run-list entry is a repeat count
static constexpr int DYN_F_COUNT = 14;              // packed dyn_f values 0..13
static constexpr int RAW_DYN_F = 14;                // dyn_f of the raw bitmap form
static constexpr int COST_LANES = 16;               // cost vectors padded for vector adds
static constexpr uint32_t TABLE_VALUES = 256;       // values with a precomputed cost row

// Largest value of size class k under dyn_f d (k = 0..7).
static constexpr uint32_t class_limit(int d, int k)
{
    if (k == 0)
        return static_cast<uint32_t>(d);
    if (k == 1)
        return static_cast<uint32_t>(208 - 15 * d);
    return (1u << (4 * k)) + 192u - 15u * static_cast<uint32_t>(d);
}

// Nybbles of the packed number v under dyn_f d.
static constexpr uint32_t packed_cost(uint32_t v, int d)
{
    for (int k = 0; k < 8; k++)
        if (class_limit(d, k) >= v)
            return k < 2 ? static_cast<uint32_t>(k + 1) : static_cast<uint32_t>(2 * k - 1);
    return 15;
}

struct pk_cost_table {
    uint8_t cost[TABLE_VALUES][COST_LANES]; // [v][d]: nybbles of v under d, lanes 14, 15 zero
};

static constexpr pk_cost_table make_cost_table()
{
    pk_cost_table t{};
    for (uint32_t v = 0; v < TABLE_VALUES; v++)
        for (int d = 0; d < DYN_F_COUNT; d++)
            t.cost[v][d] = static_cast<uint8_t>(packed_cost(v, d));
    return t;
}

static constexpr pk_cost_table small_costs = make_cost_table();

struct pk_clz_table {
    uint8_t n[256]; // leading zero bits of a byte, 8 for 0
};

static constexpr pk_clz_table make_leading_zero_table()
{
    pk_clz_table t{};
    for (int b = 0; b < 256; b++) {
        int n = 0;
        while (n < 8 && !(b & (0x80 >> n)))
            n++;
        t.n[b] = static_cast<uint8_t>(n);
    }
    return t;
}

static constexpr pk_clz_table leading_zeros = make_leading_zero_table();

// Masks with the n low bits set.
static constexpr uint8_t low_bits[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// Encoder working storage; every field is set afresh by each call.
struct pk_encoder_state {
    uint8_t rep[PK_MAX_ROWS / 8]; // row i repeats row i - 1: bit 0x80 >> (i % 8) of byte i / 8
    uint32_t list[PK_MAX_RUNS];   // run counts, and repeat counts with REPEAT_BIT set
    int list_len;                 // entries in list
    uint32_t repeat_entries;      // repeat entries in list (one marker nybble each)
    uint32_t cost[COST_LANES];    // [d]: nybbles of all packed numbers under dyn_f d
    uint8_t* out;                 // start of the caller's output
    uint32_t out_pos;             // bytes stored
    int pending;                  // high nybble waiting for its low half, -1 none
};

static pk_encoder_state enc;

static void add_cost(uint32_t v)
{
    if (v < TABLE_VALUES) {
        const uint8_t* row = small_costs.cost[v];
        for (int d = 0; d < COST_LANES; d++)
            enc.cost[d] += row[d];
        return;
    }
    for (int d = 0; d < DYN_F_COUNT; d++)
        enc.cost[d] += packed_cost(v, d);
}

static void append_entry(uint32_t entry)
{
    if (enc.list_len >= PK_MAX_RUNS)
        fatal("**Too many run counts found.");
    enc.list[enc.list_len++] = entry;
}

static void record_run(uint32_t n)
{
    append_entry(n);
    add_cost(n);
}

// Records a repeat of k rows for the row that the open run (open_len pixels) ends.
static void record_repeat(uint32_t k, uint32_t open_len, int width)
{
    append_entry(REPEAT_BIT | k);
    enc.repeat_entries++;
    if (k > 1)
        add_cost(k);
    int n = enc.list_len - 1;
    if (n == 0 || (enc.list[n - 1] & REPEAT_BIT))
        return;
    int32_t before = static_cast<int32_t>(enc.list[n - 1]);
    if (before + static_cast<int32_t>(open_len) < width) {
        enc.list[n] = enc.list[n - 1];
        enc.list[n - 1] = REPEAT_BIT | k;
    }
}

static bool row_flagged(int i)
{
    return enc.rep[i >> 3] & (0x80 >> (i & 7));
}

// One colour throughout (spare bits of the last byte aside).
static bool row_uniform(const uint8_t* row, int bytes, uint8_t last_mask)
{
    uint8_t f = (row[0] & 0x80) ? 0xFF : 0x00;
    for (int b = 0; b < bytes - 1; b++)
        if (row[b] != f)
            return false;
    return ((row[bytes - 1] ^ f) & last_mask) == 0;
}

static void flag_repeated_rows(const uint8_t* bitmap, int bytes, int height, uint8_t last_mask)
{
    std::memset(enc.rep, 0, static_cast<size_t>(height + 7) / 8);
    for (int i = 1; i < height; i++) {
        const uint8_t* row = bitmap + static_cast<size_t>(i) * bytes;
        if (std::memcmp(row, row - bytes, static_cast<size_t>(bytes)) == 0
            && !row_uniform(row, bytes, last_mask))
            enc.rep[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
    }
}

// Column of the first pixel at or after x whose colour differs from black
// (non-zero) or white, or width when the row holds none.
static int next_change(const uint8_t* row, int x, int width, int black)
{
    uint8_t flip = black ? 0xFF : 0x00;
    int b = x >> 3;
    int last = (width - 1) >> 3;
    unsigned bits = static_cast<uint8_t>(row[b] ^ flip) & (0xFFu >> (x & 7));
    while (bits == 0) {
        if (++b > last)
            return width;
        bits = static_cast<uint8_t>(row[b] ^ flip);
    }
    int pos = b * 8 + leading_zeros.n[bits];
    return pos < width ? pos : width;
}

// Builds the run list and the costs; returns first_black (128 or 0).
static int scan_runs(const uint8_t* bitmap, int width, int height, int bytes)
{
    int black = bitmap[0] & 0x80;
    int first_black = black ? 128 : 0;
    uint32_t open_len = 0;
    int r = 0;
    while (r < height) {
        const uint8_t* row = bitmap + static_cast<size_t>(r) * bytes;
        int x = 0;
        for (;;) {
            int next = next_change(row, x, width, black);
            open_len += static_cast<uint32_t>(next - x);
            if (next == width)
                break;
            record_run(open_len);
            open_len = 0;
            black = !black;
            x = next;
        }
        uint32_t skipped = 0;
        for (r++; r < height && row_flagged(r); r++)
            skipped++;
        if (skipped > 0)
            record_repeat(skipped, open_len, width);
    }
    record_run(open_len);
    return first_black;
}

static void put_nybble(unsigned v)
{
    if (enc.pending < 0) {
        enc.pending = static_cast<int>(v);
        return;
    }
    if (enc.out_pos >= PK_OUT_SIZE)
        fatal("Insufficient buffer size!");
    enc.out[enc.out_pos++] = static_cast<uint8_t>((enc.pending << 4) | v);
    enc.pending = -1;
}

static void put_packed(uint32_t n, int d)
{
    uint32_t ud = static_cast<uint32_t>(d);
    if (n <= ud) {
        put_nybble(n);
    } else if (n <= (13 - ud) * 16 + ud) {
        put_nybble((n - ud - 1) / 16 + ud + 1);
        put_nybble((n - ud - 1) & 15);
    } else {
        uint32_t v = n - (13 - ud) * 16 - ud + 15;
        int digits = 1;
        while (digits < 8 && (v >> (4 * digits)) != 0)
            digits++;
        for (int i = 1; i < digits; i++)
            put_nybble(0);
        for (int i = digits - 1; i >= 0; i--)
            put_nybble((v >> (4 * i)) & 15);
    }
}

static uint32_t write_packed(uint8_t* out, int d)
{
    enc.out = out;
    enc.out_pos = 0;
    enc.pending = -1;
    for (int i = 0; i < enc.list_len; i++) {
        uint32_t e = enc.list[i];
        if (!(e & REPEAT_BIT)) {
            put_packed(e, d);
        } else if ((e & ~REPEAT_BIT) == 1) {
            put_nybble(15);
        } else {
            put_nybble(14);
            put_packed(e & ~REPEAT_BIT, d);
        }
    }
    if (enc.pending >= 0)
        put_nybble(0);
    return enc.out_pos;
}

// All rows' pixels back to back, most significant bit first, spare bits dropped.
static void write_raw(const uint8_t* bitmap, uint8_t* out, int width, int height, int bytes)
{
    if ((width & 7) == 0) {
        std::memcpy(out, bitmap, static_cast<size_t>(bytes) * static_cast<size_t>(height));
        return;
    }
    int tail = width & 7; // pixels in the last byte of a row
    uint32_t acc = 0;     // pending bits, the oldest highest
    int acc_bits = 0;     // how many, always below 8 between bytes
    for (int r = 0; r < height; r++) {
        const uint8_t* row = bitmap + static_cast<size_t>(r) * bytes;
        for (int b = 0; b < bytes - 1; b++) {
            acc = (acc << 8) | row[b];
            *out++ = static_cast<uint8_t>(acc >> acc_bits);
            acc &= low_bits[acc_bits];
        }
        acc = (acc << tail) | (row[bytes - 1] >> (8 - tail));
        acc_bits += tail;
        if (acc_bits >= 8) {
            acc_bits -= 8;
            *out++ = static_cast<uint8_t>(acc >> acc_bits);
            acc &= low_bits[acc_bits];
        }
    }
    if (acc_bits > 0)
        *out = static_cast<uint8_t>(acc << (8 - acc_bits));
}

uint32_t pkbitimage(const uint8_t* bitmap, uint8_t* out, int16_t width, int16_t height,
                    int* dyn_f, int* first_black)
{
    if (height > PK_MAX_ROWS)
        fatal("pkbitimage(): Insufficient size of rep[]!\n");
    if (width < 1 || height < 1)
        fatal("pkbitimage(): Invalid bitmap size!");
    int bytes = (width + 7) / 8;
    uint8_t last_mask = static_cast<uint8_t>(0xFF - low_bits[8 * bytes - width]);

    enc.list_len = 0;
    enc.repeat_entries = 0;
    std::memset(enc.cost, 0, sizeof enc.cost);
    flag_repeated_rows(bitmap, bytes, height, last_mask);
    *first_black = scan_runs(bitmap, width, height, bytes);

    int best = 0;
    for (int d = 1; d < DYN_F_COUNT; d++)
        if (enc.cost[d] < enc.cost[best])
            best = d;
    uint32_t packed_len = (enc.cost[best] + enc.repeat_entries + 1) / 2;
    uint32_t raw_len = (static_cast<uint32_t>(width) * static_cast<uint32_t>(height) + 7) / 8;
    if (packed_len < raw_len) {
        if (packed_len > PK_OUT_SIZE)
            fatal("Insufficient buffer size!");
        *dyn_f = best;
        return write_packed(out, best);
    }
    if (raw_len > PK_OUT_SIZE)
        fatal("Insufficient buffer size!");
    *dyn_f = RAW_DYN_F;
    write_raw(bitmap, out, width, height, bytes);
    return raw_len;
}
