// pk_encode: the run-length encoder of PK character rasters.
//
// How it works
//
//   1. A pass from the bottom row up counts, for each row, how many rows from
//      it on equal the row above them (all B bytes, spare bits included), one
//      after another. Rows are compared whole, in overlapping words, with no
//      early exit, whose branch would be as hard to predict as the answer.
//   2. One scan over the rows turns the pixels into a run list. Runs go on
//      across row ends. A row is read 64 pixels at a time as a big-endian word
//      w; w ^ (w >> 1), with the pixel before the word shifted in on top, has
//      a bit set wherever a pixel differs from the one on its left, so the
//      colour changes are taken one after the other, highest bit first,
//      however long the runs between them. The last word of a row is masked at
//      the row end, so spare bits and whatever follows the row never count;
//      the last rows, whose last word would reach past the bitmap, are first
//      copied to a zero-padded buffer. The run count is checked once a word.
//   3. The rows that follow a scanned row and equal it are not scanned but sent
//      as one repeat count, unless the row is of one colour throughout (no
//      change after its first pixel): rows equal to such a row are of one
//      colour too and are scanned as usual. The repeat entry goes into the
//      list while the run that ends the row is still open. It stands before
//      the last recorded run when that run and the open one both lie inside
//      the row, so it always comes after the run that completed the row above
//      and before the run that completes this row, which is where a PK reader
//      applies it.
//   4. A list entry is 2v for a run of v pixels and 2k + 1 for a repeat of k
//      rows. The packed length of value v under dyn_f d is
//
//        value v under dyn_f d      nybbles
//        v <= d                     1
//        v <= 208 - 15d             2
//        v <= 16^k + 192 - 15d      2k - 1   (k = 2..7)
//        larger                     15
//
//      Below 256 it steps up only after d, after 208 - 15d and, for d = 13,
//      after 253: 28 step values in all. So the scan just counts each value
//      below 256 in the bucket between two step values, and the costs of all
//      14 dyn_f values follow from the bucket counts at the end. Larger values
//      are kept aside and costed one by one. A repeat entry costs its value
//      (nothing for a repeat of one row) and its marker nybble (14, or 15
//      alone for one row), counted separately.
//   5. The list is written as packed numbers under the cheapest dyn_f (ties to
//      the smaller), unless the raw bitmap (dyn_f 14) is no longer. The
//      nybbles of a packed number spell v itself (one nybble), v + 15d + 15
//      (two), or v + 15d - 193 after leading 0s (three and more). A table
//      holds them, marker included, for every entry of a value below 254
//      under every dyn_f, one nybble a byte, so such an entry takes one
//      four-byte store into a nybble buffer; larger values are spelt out
//      digit by digit. The buffer is packed into the raster two nybbles a
//      byte, eight nybbles at a time, and nothing past the raster is written.
//
// Storage is fixed (the run list, the values kept aside, the repeat counts,
// one padded row and the nybble buffer); nothing is allocated.
#include "pk/pk_encode.h"

#include <cstring>

#include "base/molveran.h"

#if !defined(__BYTE_ORDER__) || !defined(__ORDER_LITTLE_ENDIAN__)
#error "pk_encode.cpp needs the byte order macros of GCC or Clang"
#endif
static constexpr bool LITTLE_ENDIAN_HOST = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

static constexpr int DYN_F_COUNT = 14;        // packed dyn_f values 0..13
static constexpr int RAW_DYN_F = 14;          // dyn_f of the raw bitmap form
static constexpr uint32_t SMALL_VALUES = 256; // values counted in buckets
static constexpr uint32_t CODED_VALUES = 254; // values whose entries the code table holds
static constexpr int WORD_BITS = 64;          // pixels scanned at a time
static constexpr int MAX_ROW_BYTES = (32767 + 7) / 8;
// The run count is checked once a word: one word adds at most 64 runs.
static constexpr int LIST_SLACK = WORD_BITS;
// Entries written at a time: their nybbles, at most 16 each, wait in the
// nybble buffer.
static constexpr int WRITE_CHUNK = 256;

static constexpr uint32_t run_entry(uint32_t v)
{
    return v << 1;
}

static constexpr uint32_t repeat_entry(uint32_t k)
{
    return k << 1 | 1;
}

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

// The integer that the nybbles of the packed number v under dyn_f d spell.
static constexpr uint32_t packed_code(uint32_t v, int d)
{
    uint32_t count = packed_cost(v, d);
    uint32_t ud = static_cast<uint32_t>(d);
    return count == 1 ? v : count == 2 ? v + 15 * ud + 15 : v + 15 * ud - 193;
}

// Nybbles of a value of at least 209 under dyn_f d: 2k - 1 for the k hex
// digits of v + 15d - 193 (at least 2 here), 15 past 7 digits.
static inline uint32_t large_cost(uint32_t v, int d)
{
    uint64_t sent = static_cast<uint64_t>(v) + 15u * static_cast<uint32_t>(d) - 193u;
    uint32_t digits = static_cast<uint32_t>(67 - __builtin_clzll(sent)) / 4;
    return digits >= 8 ? 15 : 2 * digits - 1;
}

// The values below 256 after which the packed length under some dyn_f steps
// up: 0..13 (d), 28, 43, ..., 208 (208 - 15d) and 253 (448 - 15 * 13).
static constexpr int STEP_COUNT = 28;
static constexpr int BUCKETS = STEP_COUNT + 1;

static constexpr uint32_t step_value(int j)
{
    if (j < 14)
        return static_cast<uint32_t>(j);
    return j < 27 ? static_cast<uint32_t>(28 + 15 * (j - 14)) : 253u;
}

struct pk_bucket_table {
    uint8_t of[SMALL_VALUES]; // [v]: how many step values lie below v; bucket 0 counts nothing
};

static constexpr pk_bucket_table make_bucket_table()
{
    pk_bucket_table t{};
    for (uint32_t v = 0; v < SMALL_VALUES; v++)
        for (int j = 0; j < STEP_COUNT; j++)
            if (step_value(j) < v)
                t.of[v]++;
    return t;
}

static constexpr pk_bucket_table buckets = make_bucket_table();

// The nybbles of each entry of a value below 254 under each dyn_f: at most
// four, one in the low half of each byte (in memory order), and their count
// in the high half of the first byte. A repeat entry starts with its marker
// 14, or is 15 alone for one row.
struct pk_code_table {
    uint32_t code[DYN_F_COUNT][2 * CODED_VALUES];
};

// The count low nybbles of code, the first in byte 0.
static constexpr uint32_t code_bytes(uint32_t code, uint32_t count)
{
    uint32_t w = count << 4;
    for (uint32_t i = 0; i < count; i++)
        w |= ((code >> (4 * (count - 1 - i))) & 15) << (8 * i);
    return LITTLE_ENDIAN_HOST ? w : __builtin_bswap32(w);
}

static constexpr pk_code_table make_code_table()
{
    pk_code_table t{};
    for (int d = 0; d < DYN_F_COUNT; d++)
        for (uint32_t v = 1; v < CODED_VALUES; v++) {
            uint32_t count = packed_cost(v, d);
            uint32_t code = packed_code(v, d);
            t.code[d][run_entry(v)] = code_bytes(code, count);
            t.code[d][repeat_entry(v)] =
                v == 1 ? code_bytes(15, 1) : code_bytes(14u << (4 * count) | code, count + 1);
        }
    return t;
}

static constexpr pk_code_table small_codes = make_code_table();

// Masks with the n low bits set.
static constexpr uint8_t low_bits[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// Encoder working storage; every field is set afresh by each call.
struct pk_encoder_state {
    // [i]: how many rows from row i on equal the row above them, one after
    // another; [height] is 0.
    uint16_t same[PK_MAX_ROWS + 1];
    uint32_t large[PK_MAX_RUNS + LIST_SLACK]; // the values of 256 and more in the list
    uint8_t pad[MAX_ROW_BYTES + 8];           // a last row, zero-padded to whole words
    uint8_t nyb[1 + 16 * WRITE_CHUNK + 4];    // nybbles waiting to be packed, one a byte
    uint32_t list[PK_MAX_RUNS + LIST_SLACK];  // the run list; last, so an overrun would show
};

static thread_local pk_encoder_state enc;  // one per thread that encodes

static inline uint64_t load_be64(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return LITTLE_ENDIAN_HOST ? __builtin_bswap64(w) : w;
}

static inline uint64_t load_le64(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return LITTLE_ENDIAN_HOST ? w : __builtin_bswap64(w);
}

static inline void store_le32(uint8_t* p, uint32_t v)
{
    v = LITTLE_ENDIAN_HOST ? v : __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

template <typename T>
static inline T load_raw(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Fills enc.same, from the bottom row up; differ(a, b) is non-zero when the
// rows at a and b differ.
template <typename Differ>
static inline void count_equal_rows(const uint8_t* bitmap, int bytes, int height, Differ differ)
{
    uint16_t* same = enc.same;
    same[height] = 0;
    const uint8_t* row = bitmap + static_cast<size_t>(height - 1) * bytes;
    for (int i = height - 1; i > 0; i--, row -= bytes)
        same[i] = static_cast<uint16_t>((same[i + 1] + 1) & (0u - (differ(row - bytes, row) == 0)));
    same[0] = 0;
}

// Fills enc.same for the bitmap. The loads of a row overlap at its end
// rather than reach past it.
static void mark_equal_rows(const uint8_t* bitmap, int bytes, int height)
{
    int end = bytes - 8;
    if (bytes > 24) {
        count_equal_rows(bitmap, bytes, height, [end](const uint8_t* a, const uint8_t* b) {
            uint64_t diff = load_raw<uint64_t>(a + end) ^ load_raw<uint64_t>(b + end);
            for (int k = 0; k < end; k += 8)
                diff |= load_raw<uint64_t>(a + k) ^ load_raw<uint64_t>(b + k);
            return diff;
        });
    } else if (bytes > 16) {
        count_equal_rows(bitmap, bytes, height, [end](const uint8_t* a, const uint8_t* b) {
            return (load_raw<uint64_t>(a) ^ load_raw<uint64_t>(b))
                   | (load_raw<uint64_t>(a + 8) ^ load_raw<uint64_t>(b + 8))
                   | (load_raw<uint64_t>(a + end) ^ load_raw<uint64_t>(b + end));
        });
    } else if (bytes >= 8) {
        count_equal_rows(bitmap, bytes, height, [end](const uint8_t* a, const uint8_t* b) {
            return (load_raw<uint64_t>(a) ^ load_raw<uint64_t>(b))
                   | (load_raw<uint64_t>(a + end) ^ load_raw<uint64_t>(b + end));
        });
    } else if (bytes >= 4) {
        count_equal_rows(bitmap, bytes, height, [bytes](const uint8_t* a, const uint8_t* b) {
            return (load_raw<uint32_t>(a) ^ load_raw<uint32_t>(b))
                   | (load_raw<uint32_t>(a + bytes - 4) ^ load_raw<uint32_t>(b + bytes - 4));
        });
    } else if (bytes >= 2) {
        count_equal_rows(bitmap, bytes, height, [bytes](const uint8_t* a, const uint8_t* b) {
            return static_cast<uint32_t>(
                (load_raw<uint16_t>(a) ^ load_raw<uint16_t>(b))
                | (load_raw<uint16_t>(a + bytes - 2) ^ load_raw<uint16_t>(b + bytes - 2)));
        });
    } else {
        count_equal_rows(bitmap, bytes, height, [](const uint8_t* a, const uint8_t* b) {
            return static_cast<uint32_t>(a[0] ^ b[0]);
        });
    }
}

// The values of the entries: bucket counts of those below 256; the larger
// ones wait in enc.large.
struct pk_tally {
    uint32_t bucket[BUCKETS];
    int large_count;
};

static inline void tally(pk_tally& t, uint32_t v)
{
    if (v < SMALL_VALUES)
        t.bucket[buckets.of[v]]++;
    else
        enc.large[t.large_count++] = v;
}

// Records and tallies the runs that end at the colour changes flagged in
// `change`, whose top bit stands for column base.
static inline void record_changes(uint64_t change, int32_t base, int32_t& start, uint32_t* list,
                                  int& n, pk_tally& t)
{
    int32_t right = base + 63; // column of the word's bit 0
    while (change != 0) {
        int b = 63 ^ __builtin_clzll(change); // the highest bit set
        change ^= 1ull << b;
        int32_t p = right - b;
        uint32_t run = static_cast<uint32_t>(p - start);
        list[n++] = run_entry(run);
        tally(t, run);
        start = p;
    }
}

// Builds the run list in enc.list and tallies its values; returns its
// length, or -1 beyond PK_MAX_RUNS entries. With one_word, rows have at most
// 64 pixels.
template <bool one_word>
static int scan_rows(const uint8_t* bitmap, int width, int height, int bytes, pk_tally& t,
                     uint32_t& repeat_entries)
{
    uint32_t* list = enc.list;
    int n = 0;
    int words = (bytes + 7) / 8;
    int last_base = WORD_BITS * (words - 1);          // first pixel of a row's last word
    int last_shift = WORD_BITS - (width - last_base); // of the last pixel in the last word
    uint64_t last_mask = ~0ull << last_shift;
    // Rows from here on are scanned from a copy, as their last word would
    // reach past the bitmap.
    int copy_from = height - (8 * words - bytes + bytes - 1) / bytes;
    uint64_t colour = bitmap[0] >> 7; // of the open run, 1 black
    int32_t open_len = 0;
    int r = 0;
    while (r < height) {
        const uint8_t* src = bitmap + static_cast<size_t>(r) * bytes;
        if (r >= copy_from) {
            std::memcpy(enc.pad, src, static_cast<size_t>(bytes));
            std::memset(enc.pad + bytes, 0, static_cast<size_t>(8 * words - bytes));
            src = enc.pad;
        }
        int32_t start = -open_len; // column where the open run began
        uint64_t left = colour;    // pixel left of the word
        if (!one_word) {
            for (int j = 0; j < words - 1; j++) {
                uint64_t w = load_be64(src + 8 * j);
                record_changes(w ^ ((w >> 1) | (left << 63)), WORD_BITS * j, start, list, n, t);
                left = w & 1;
                if (n > PK_MAX_RUNS)
                    return -1;
            }
        }
        uint64_t w = load_be64(src + last_base / 8);
        record_changes((w ^ ((w >> 1) | (left << 63))) & last_mask, last_base, start, list, n, t);
        if (n > PK_MAX_RUNS)
            return -1;
        open_len = width - start;
        colour = (w >> last_shift) & 1;
        // A change after the first pixel leaves start above 0.
        uint32_t skipped = start > 0 ? enc.same[r + 1] : 0;
        if (skipped != 0) {
            uint32_t entry = repeat_entry(skipped);
            uint32_t last = list[n - 1]; // the run that ends at start
            if (static_cast<int32_t>(last >> 1) + open_len < width) {
                list[n - 1] = entry;
                list[n] = last;
            } else {
                list[n] = entry;
            }
            n++;
            if (n > PK_MAX_RUNS)
                return -1;
            repeat_entries++;
            if (skipped > 1)
                tally(t, skipped);
        }
        r += 1 + static_cast<int>(skipped);
    }
    list[n++] = run_entry(static_cast<uint32_t>(open_len));
    if (n > PK_MAX_RUNS)
        return -1;
    tally(t, static_cast<uint32_t>(open_len));
    return n;
}

static int scan_runs(const uint8_t* bitmap, int width, int height, int bytes, pk_tally& t,
                     uint32_t& repeat_entries)
{
    if (bytes <= 8)
        return scan_rows<true>(bitmap, width, height, bytes, t, repeat_entries);
    return scan_rows<false>(bitmap, width, height, bytes, t, repeat_entries);
}

// Adds the nybbles of a value of at least 256 under each dyn_f to the costs.
static void add_large_cost(uint32_t cost[DYN_F_COUNT], uint32_t v)
{
    // The length grows with d; mostly it is the same for all.
    uint32_t low = large_cost(v, 0);
    if (low == large_cost(v, DYN_F_COUNT - 1)) {
        for (int d = 0; d < DYN_F_COUNT; d++)
            cost[d] += low;
        return;
    }
    for (int d = 0; d < DYN_F_COUNT; d++)
        cost[d] += large_cost(v, d);
}

// Nybbles of the values of all the entries under each dyn_f.
static void entry_costs(const pk_tally& t, uint32_t cost[DYN_F_COUNT])
{
    uint32_t above[BUCKETS + 1]; // [j]: values in bucket j and up
    above[BUCKETS] = 0;
    for (int j = BUCKETS - 1; j >= 0; j--)
        above[j] = above[j + 1] + t.bucket[j];
    // One nybble for each value, one more past d, one more past 208 - 15d,
    // and two more past 253 for d = 13.
    for (int d = 0; d < DYN_F_COUNT; d++)
        cost[d] = above[1] + above[d + 1] + above[27 - d];
    cost[13] += 2 * above[28];
    for (int i = 0; i < t.large_count; i++)
        add_large_cost(cost, enc.large[i]);
}

// Puts the nybbles of entry e under dyn_f d at nyb, one a byte (the high
// halves of the bytes may hold other bits); returns how many.
static inline uint32_t put_entry(uint8_t* nyb, uint32_t e, const uint32_t* codes, int d)
{
    if (e < 2 * CODED_VALUES) {
        uint32_t c = codes[e];
        std::memcpy(nyb, &c, sizeof c);
        return (c >> (LITTLE_ENDIAN_HOST ? 4 : 28)) & 15;
    }
    // A value of 254 and more, after the marker 14 for a repeat: digits - 1
    // zeros, then the digits (two or more) of v + 15d - 193.
    uint32_t v = e >> 1;
    uint32_t n = 0;
    if (e & 1)
        nyb[n++] = 14;
    uint32_t digits = (large_cost(v, d) + 1) / 2;
    uint32_t sent = v + 15 * static_cast<uint32_t>(d) - 193;
    for (uint32_t k = 1; k < digits; k++)
        nyb[n++] = 0;
    for (uint32_t k = digits; k-- > 0;)
        nyb[n++] = static_cast<uint8_t>((sent >> (4 * k)) & 15);
    return n;
}

// Packs the n (even) nybbles in the low halves of the bytes at nyb into
// n / 2 bytes at out, eight at a time: byte j of the result is nybble 2j
// over nybble 2j + 1.
static void pack_nybbles(const uint8_t* nyb, uint32_t n, uint8_t* out)
{
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8, out += 4) {
        uint64_t x = load_le64(nyb + i) & 0x0F0F0F0F0F0F0F0Full;
        uint64_t y = ((x << 4) | (x >> 8)) & 0x00FF00FF00FF00FFull; // a byte in each 16 bits
        uint64_t z = y | (y >> 8);
        store_le32(out, static_cast<uint32_t>((z & 0xFFFF) | ((z >> 16) & 0xFFFF0000)));
    }
    for (; i < n; i += 2)
        *out++ = static_cast<uint8_t>((nyb[i] & 15) << 4 | (nyb[i + 1] & 15));
}

// Writes the entries as packed numbers under dyn_f d; returns the raster length.
static uint32_t write_packed(uint8_t* out, const uint32_t* list, int list_len, int d)
{
    const uint32_t* codes = small_codes.code[d];
    uint8_t* nyb = enc.nyb;
    uint8_t* o = out;
    uint32_t pos = 0; // nybbles in nyb
    for (int i = 0; i < list_len;) {
        int end = list_len - i > WRITE_CHUNK ? i + WRITE_CHUNK : list_len;
        for (; i < end; i++)
            pos += put_entry(nyb + pos, list[i], codes, d);
        if (i == list_len && (pos & 1))
            nyb[pos++] = 0; // the pad nybble
        uint32_t whole = pos & ~1u;
        pack_nybbles(nyb, whole, o);
        o += whole / 2;
        if (pos & 1)
            nyb[0] = nyb[pos - 1];
        pos &= 1;
    }
    return static_cast<uint32_t>(o - out);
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
    const char* error = nullptr;
    uint32_t length = pk_encode_bitmap(bitmap, out, width, height, dyn_f, first_black, &error);
    if (error != nullptr)
        fatal(error);
    return length;
}

uint32_t pk_encode_bitmap(const uint8_t* bitmap, uint8_t* out, int16_t width, int16_t height,
                          int* dyn_f, int* first_black, const char** error)
{
    if (height > PK_MAX_ROWS) {
        *error = "pkbitimage(): Insufficient size of rep[]!\n";
        return 0;
    }
    if (width < 1 || height < 1) {
        *error = "pkbitimage(): Invalid bitmap size!";
        return 0;
    }
    int bytes = (width + 7) / 8;

    uint32_t repeat_entries = 0; // repeat entries in the list (one marker nybble each)
    pk_tally t{};
    mark_equal_rows(bitmap, bytes, height);
    int list_len = scan_runs(bitmap, width, height, bytes, t, repeat_entries);
    if (list_len < 0) {
        *error = "**Too many run counts found.";
        return 0;
    }
    *first_black = (bitmap[0] & 0x80) ? 128 : 0;
    uint32_t cost[DYN_F_COUNT];
    entry_costs(t, cost);

    int best = 0;
    for (int d = 1; d < DYN_F_COUNT; d++)
        if (cost[d] < cost[best])
            best = d;
    uint32_t packed_len = (cost[best] + repeat_entries + 1) / 2;
    uint32_t raw_len = (static_cast<uint32_t>(width) * static_cast<uint32_t>(height) + 7) / 8;
    if (packed_len < raw_len) {
        if (packed_len > PK_OUT_SIZE) {
            *error = "Insufficient buffer size!";
            return 0;
        }
        *dyn_f = best;
        return write_packed(out, enc.list, list_len, best);
    }
    if (raw_len > PK_OUT_SIZE) {
        *error = "Insufficient buffer size!";
        return 0;
    }
    *dyn_f = RAW_DYN_F;
    write_raw(bitmap, out, width, height, bytes);
    return raw_len;
}
