// pk_encode: the run-length encoder of PK character rasters.
//
// How it works
//
//   1. One scan over the rows turns the pixels into a run list. Runs go on
//      across row ends. A row is read 64 pixels at a time as a big-endian word
//      w; w ^ (w >> 1), with the pixel before the word shifted in on top, has a
//      bit set wherever a pixel differs from the one on its left, so the colour
//      changes of the word are found one after the other by counting leading
//      zeros, however long the runs between them. The last word of a row is
//      masked at the row end, so spare bits and whatever follows the row never
//      count; the last rows, whose last word would reach past the bitmap, are
//      first copied to a padded buffer.
//   2. Rows that equal the row just scanned (all B bytes, spare bits included)
//      are not scanned but sent as a repeat count, unless that row is of one
//      colour throughout (no change after its first pixel). Rows equal to a
//      one-colour row are one-colour too, so they are scanned as usual.
//   3. The repeat entry goes into the list while the run that ends the row is
//      still open. It stands before the last recorded run when that run and
//      the open one both lie inside the row, so it always comes after the run
//      that completed the row above and before the run that completes this
//      row, which is where a PK reader applies it.
//   4. Every entry adds its packed-number length, in nybbles, to the costs of
//      all 14 dyn_f values at once: the costs are 16-bit lanes, four to a
//      64-bit word, and a value below 256 adds its table row in four additions.
//      A lane cannot overflow: 4096 entries of at most 15 nybbles are 61440.
//      Choosing dyn_f and packed against raw needs no second pass:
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
//      the smaller), unless the raw bitmap (dyn_f 14) is no longer. A packed
//      number is the integer its nybbles spell: v itself (one nybble),
//      v + 15d + 15 (two), or v + 15d - 193 after 0 nybbles (three and more).
//      The nybbles go into a 64-bit accumulator that stores four bytes at a
//      time, so no byte past the raster is touched.
//
// Storage is fixed (the run list and one padded row); nothing is allocated.
#include "pk/pk_encode.h"

#include <cstring>

#include "app/molveran.h"

static constexpr uint32_t REPEAT_BIT = 0x80000000u; // run-list entry is a repeat count
static constexpr int DYN_F_COUNT = 14;              // packed dyn_f values 0..13
static constexpr int RAW_DYN_F = 14;                // dyn_f of the raw bitmap form
static constexpr int COST_WORDS = 4;                // 64-bit words of 16-bit cost lanes
static constexpr uint32_t TABLE_VALUES = 256;       // values with a precomputed cost row
static constexpr int WORD_BITS = 64;                // pixels scanned at a time
static constexpr int MAX_ROW_BYTES = (32767 + 7) / 8;
// The run count is checked once a word: one word adds at most 64 runs.
static constexpr int LIST_SLACK = WORD_BITS;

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

// Costs of the 14 dyn_f values: lane d is bits 16 (d % 4) up of word d / 4;
// lanes 14 and 15 stay zero.
struct pk_costs {
    uint64_t w[COST_WORDS];
};

static constexpr uint32_t lane(const pk_costs& c, int d)
{
    return static_cast<uint32_t>(c.w[d / 4] >> (16 * (d % 4))) & 0xFFFFu;
}

struct pk_cost_table {
    pk_costs row[TABLE_VALUES]; // [v]: nybbles of v under each dyn_f
};

static constexpr pk_cost_table make_cost_table()
{
    pk_cost_table t{};
    for (uint32_t v = 0; v < TABLE_VALUES; v++)
        for (int d = 0; d < DYN_F_COUNT; d++)
            t.row[v].w[d / 4] |= static_cast<uint64_t>(packed_cost(v, d)) << (16 * (d % 4));
    return t;
}

static constexpr pk_cost_table small_costs = make_cost_table();

// Masks with the n low bits set.
static constexpr uint8_t low_bits[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// Encoder working storage; every field is set afresh by each call.
struct pk_encoder_state {
    uint32_t list[PK_MAX_RUNS + LIST_SLACK]; // run counts, and repeat counts with REPEAT_BIT set
    uint8_t pad[MAX_ROW_BYTES + 8];           // a last row, zero-padded to whole words
};

static pk_encoder_state enc;

static inline uint64_t load_be64(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return w;
}

static inline void store_be32(uint8_t* p, uint32_t v)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, sizeof v);
}

template <typename T>
static inline T load_raw(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Nybbles of a value of at least 256 under dyn_f d: 2k - 1 for the k hex digits
// of v + 15d - 193 (at least 2 here), 15 past 7 digits.
static inline uint32_t large_cost(uint32_t v, int d)
{
    uint64_t sent = static_cast<uint64_t>(v) + 15u * static_cast<uint32_t>(d) - 193u;
    uint32_t digits = static_cast<uint32_t>(67 - __builtin_clzll(sent)) / 4;
    return digits >= 8 ? 15 : 2 * digits - 1;
}

static inline void add_cost(pk_costs& cost, uint32_t v)
{
    if (v < TABLE_VALUES) {
        const pk_costs& row = small_costs.row[v];
        for (int i = 0; i < COST_WORDS; i++)
            cost.w[i] += row.w[i];
        return;
    }
    for (int d = 0; d < DYN_F_COUNT; d++)
        cost.w[d / 4] += static_cast<uint64_t>(large_cost(v, d)) << (16 * (d % 4));
}

// The two rows hold the same bytes, spare bits included (loads overlap at the
// end rather than reach past the row).
static inline bool rows_equal(const uint8_t* a, const uint8_t* b, int bytes)
{
    if (bytes >= 8) {
        int i = 0;
        for (; i + 8 < bytes; i += 8)
            if (load_raw<uint64_t>(a + i) != load_raw<uint64_t>(b + i))
                return false;
        return load_raw<uint64_t>(a + bytes - 8) == load_raw<uint64_t>(b + bytes - 8);
    }
    if (bytes >= 4)
        return load_raw<uint32_t>(a) == load_raw<uint32_t>(b)
               && load_raw<uint32_t>(a + bytes - 4) == load_raw<uint32_t>(b + bytes - 4);
    if (bytes >= 2)
        return load_raw<uint16_t>(a) == load_raw<uint16_t>(b)
               && load_raw<uint16_t>(a + bytes - 2) == load_raw<uint16_t>(b + bytes - 2);
    return a[0] == b[0];
}

static inline void check_list(int n)
{
    if (n > PK_MAX_RUNS)
        fatal("**Too many run counts found.");
}

// Builds the run list and the costs; returns the list length.
static int scan_runs(const uint8_t* bitmap, int width, int height, int bytes, pk_costs& cost,
                     uint32_t& repeat_entries)
{
    uint32_t* list = enc.list;
    int n = 0;
    int words = (bytes + 7) / 8;
    int last_base = WORD_BITS * (words - 1); // first pixel of a row's last word
    uint64_t last_mask = ~0ull << (WORD_BITS - (width - last_base));
    size_t total = static_cast<size_t>(bytes) * static_cast<size_t>(height);
    uint64_t colour = bitmap[0] >> 7; // of the open run, 1 black
    int32_t open_len = 0;
    int r = 0;
    while (r < height) {
        const uint8_t* row = bitmap + static_cast<size_t>(r) * bytes;
        const uint8_t* src = row;
        if (static_cast<size_t>(r) * bytes + 8u * static_cast<size_t>(words) > total) {
            std::memcpy(enc.pad, row, static_cast<size_t>(bytes));
            std::memset(enc.pad + bytes, 0, static_cast<size_t>(8 * words - bytes));
            src = enc.pad;
        }
        int32_t start = -open_len; // column where the open run began
        uint64_t left = colour;    // pixel left of the word
        for (int j = 0; j < words; j++) {
            uint64_t w = load_be64(src + 8 * j);
            uint64_t change = w ^ ((w >> 1) | (left << 63));
            left = w & 1;
            int base = WORD_BITS * j;
            if (base == last_base)
                change &= last_mask;
            while (change != 0) {
                int z = __builtin_clzll(change);
                change ^= (1ull << 63) >> z;
                int32_t p = base + z;
                uint32_t run = static_cast<uint32_t>(p - start);
                list[n++] = run;
                add_cost(cost, run);
                start = p;
            }
            check_list(n);
        }
        open_len = width - start;
        colour = (row[(width - 1) >> 3] >> (7 - ((width - 1) & 7))) & 1;
        r++;
        if (start <= 0)
            continue; // one colour throughout: rows equal to it are scanned too
        uint32_t skipped = 0;
        for (; r < height && rows_equal(row, bitmap + static_cast<size_t>(r) * bytes, bytes); r++)
            skipped++;
        if (skipped == 0)
            continue;
        // The row has a change after its first pixel, so the last entry is a
        // run that ends inside it.
        list[n++] = REPEAT_BIT | skipped;
        check_list(n);
        repeat_entries++;
        if (skipped > 1)
            add_cost(cost, skipped);
        int32_t before = static_cast<int32_t>(list[n - 2]);
        if (before + open_len < width) {
            list[n - 1] = list[n - 2];
            list[n - 2] = REPEAT_BIT | skipped;
        }
    }
    list[n++] = static_cast<uint32_t>(open_len);
    check_list(n);
    add_cost(cost, static_cast<uint32_t>(open_len));
    return n;
}

struct nybble_writer {
    uint8_t* out;  // next byte to store
    uint64_t acc;  // pending nybbles in the low `bits` bits, the oldest highest
    int bits;      // below 32 between calls
};

// Appends the count (at most 8) low nybbles of code.
static inline void put_nybbles(nybble_writer& wr, uint64_t code, int count)
{
    wr.acc = (wr.acc << (4 * count)) | code;
    wr.bits += 4 * count;
    if (wr.bits >= 32) {
        wr.bits -= 32;
        store_be32(wr.out, static_cast<uint32_t>(wr.acc >> wr.bits));
        wr.out += 4;
    }
}

static inline void put_packed(nybble_writer& wr, uint32_t n, int d)
{
    uint32_t ud = static_cast<uint32_t>(d);
    if (n < TABLE_VALUES) {
        int count = static_cast<int>(lane(small_costs.row[n], d));
        uint32_t code = n + (count >= 2 ? 15 * ud + 15 : 0) - (count >= 3 ? 208 : 0);
        put_nybbles(wr, code, count);
        return;
    }
    uint32_t v = n + 15 * ud - 193;
    int count = static_cast<int>(large_cost(n, d));
    int digits = (count + 1) / 2;
    if (count > 8) {
        put_nybbles(wr, 0, digits - 1);
        put_nybbles(wr, v, digits);
    } else {
        put_nybbles(wr, v, count);
    }
}

static uint32_t write_packed(uint8_t* out, int list_len, int d)
{
    nybble_writer wr{out, 0, 0};
    const uint32_t* list = enc.list;
    for (int i = 0; i < list_len; i++) {
        uint32_t e = list[i];
        if (!(e & REPEAT_BIT)) {
            put_packed(wr, e, d);
        } else if ((e & ~REPEAT_BIT) == 1) {
            put_nybbles(wr, 15, 1);
        } else {
            put_nybbles(wr, 14, 1);
            put_packed(wr, e & ~REPEAT_BIT, d);
        }
    }
    if (wr.bits & 4)
        put_nybbles(wr, 0, 1);
    for (; wr.bits > 0; wr.bits -= 8)
        *wr.out++ = static_cast<uint8_t>(wr.acc >> (wr.bits - 8));
    return static_cast<uint32_t>(wr.out - out);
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

    pk_costs cost{};
    uint32_t repeat_entries = 0; // repeat entries in the list (one marker nybble each)
    int list_len = scan_runs(bitmap, width, height, bytes, cost, repeat_entries);
    *first_black = (bitmap[0] & 0x80) ? 128 : 0;

    int best = 0;
    for (int d = 1; d < DYN_F_COUNT; d++)
        if (lane(cost, d) < lane(cost, best))
            best = d;
    uint32_t packed_len = (lane(cost, best) + repeat_entries + 1) / 2;
    uint32_t raw_len = (static_cast<uint32_t>(width) * static_cast<uint32_t>(height) + 7) / 8;
    if (packed_len < raw_len) {
        if (packed_len > PK_OUT_SIZE)
            fatal("Insufficient buffer size!");
        *dyn_f = best;
        return write_packed(out, list_len, best);
    }
    if (raw_len > PK_OUT_SIZE)
        fatal("Insufficient buffer size!");
    *dyn_f = RAW_DYN_F;
    write_raw(bitmap, out, width, height, bytes);
    return raw_len;
}
