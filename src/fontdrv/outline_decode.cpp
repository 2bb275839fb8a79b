// outline_decode: byte sources and drawing elements of outline characters.
//
// Byte sources. Versions 1 and 2 descramble every byte with two constant tables
// whose positions run on from byte to byte (pos_a down through 17 values, pos_b
// up through 19). The pair repeats after 17 x 19 = 323 bytes; it is kept as one
// place q in that cycle, with pos_a = -q mod 17 and pos_b = q mod 19, and a
// table per q holds what the byte needs (run on for one chunk past the cycle's
// end, so that a chunk never wraps). Version 3 walks the file's code table from
// node 1 for every byte, one input bit (most significant first) per step, until
// a node gives a leaf. Each source byte counts down data_left; a character may
// not read beyond its own data (its index length, or its version-2 record), nor
// beyond the end of the file: running out sets ST_BAD_DATA and the outline ends
// there, so that no stream, however malformed, makes the decoder read on. A
// code-table walk of more steps than the table has nodes can only be a cycle,
// and ends the same way.
//
// The walk is sped up by a lookup of the next 8 input bits, made at open: where
// they begin with a whole code, its byte and length come from the lookup and
// the bits are taken at once; longer codes, and bits beyond the data or the
// block held, take the walk itself, so both ways read exactly the same bytes.
// Decoding a chunk ahead (below) first looks up the next 12 bits, which give
// up to two whole codes at once when the first is no longer than 12 bits;
// four such lookups follow each refill of its 64-bit window.
//
// Chunks. Bytes are descrambled or decoded a chunk at a time, as many as the
// held block, the character's data and the chunk allow, taken from the reader
// at once; the element decoder then takes them one by one. Where none is at
// hand (the block used up, the data at its end, a code that does not fit) a
// single byte goes the careful way through the reader, which refills the block
// or reports the end, so the reader sees the same reads in the same order as
// byte by byte, and the data left at the end check is what it would have been.
//
// Elements. A pair (dx, dy) moves the pen in design units with one wrap-around
// per axis; the pen maps to the working grid by x * grid_width / design_width.
#include "outline_decode.h"

#include <cstring>

#include "fontdrv.h"

namespace {

constexpr int KEY_CYCLE = 17 * 19;
constexpr int KEY_PLACES = KEY_CYCLE + PLAIN_CHUNK;  // q = 0 .. KEY_CYCLE - 1, then a chunk on

// Per position q of the key cycle: pos_a, pos_b and the two table bytes XORed.
struct key_cycle {
    uint8_t pos_a[KEY_PLACES];
    uint8_t pos_b[KEY_PLACES];
    uint8_t key[KEY_PLACES];
    uint16_t start[KEY_CYCLE];  // q for a character c: pos_a = c mod 17, pos_b = c mod 19

    constexpr key_cycle() : pos_a(), pos_b(), key(), start()
    {
        for (int i = 0; i < KEY_PLACES; i++) {
            int q = i % KEY_CYCLE;
            pos_a[i] = uint8_t((17 - q % 17) % 17);
            pos_b[i] = uint8_t(q % 19);
            key[i] = uint8_t(pz::key_table_a[pos_a[i]] ^ pz::key_table_b[pos_b[i]]);
        }
        for (int q = 0; q < KEY_CYCLE; q++)
            for (int c = pos_b[q]; c < KEY_CYCLE; c += 19)
                if (c % 17 == pos_a[q])
                    start[c] = uint16_t(q);
    }
};

}  // namespace

static constexpr key_cycle keys;

void start_outline_char(driver_state& d, uint32_t length)
{
    d.key_pos = keys.start[d.cur_char % KEY_CYCLE];
    d.plain_pos = 0;
    d.plain_end = 0;
    d.code_byte = 0;
    d.code_mask = 0;
    d.in_run = false;
    d.data_left = length;
    d.length_checked = d.font_version != 2;
    d.data_ended = false;
}

// The next byte of the character's data in the file; -1 when it runs out or
// the reader fails.
static inline int file_byte(driver_state& d)
{
    if (d.data_left == 0) {
        d.status |= ST_BAD_DATA;
        return -1;
    }
    d.data_left--;
    return reader_byte(d.reader, d.status);
}

static inline uint8_t descramble(unsigned b, unsigned q)
{
    return static_cast<uint8_t>(((b - keys.pos_b[q]) ^ keys.key[q]) + keys.pos_a[q]);
}

// A chunk of n bytes (n > 0) now in plain: its first byte, the rest to follow.
static inline int chunk_ready(driver_state& d, uint32_t n)
{
    d.plain_pos = 1;
    d.plain_end = static_cast<uint16_t>(n);
    return d.plain[0];
}

// The next chunk: descrambles what the held block and the data allow, and
// returns its first byte; or one byte the ordinary way when there is none.
[[gnu::noinline]] static int next_chunk(driver_state& d)
{
    block_reader& r = d.reader;
    unsigned q = d.key_pos;
    uint32_t n = r.pos < r.valid ? uint32_t(r.valid - r.pos) : 0;
    if (n > d.data_left)
        n = d.data_left;
    if (n > PLAIN_CHUNK)
        n = PLAIN_CHUNK;
    if (n == 0) {
        int b = file_byte(d);
        if (b < 0)
            return -1;
        d.key_pos = static_cast<uint16_t>(q + 1 == KEY_CYCLE ? 0 : q + 1);
        return descramble(unsigned(b), q);
    }
    const uint8_t* in = r.buffer + r.pos;
    for (uint32_t i = 0; i < n; i++)
        d.plain[i] = descramble(in[i], q + i);
    r.pos = static_cast<uint16_t>(r.pos + n);
    d.data_left -= n;
    q += n;
    d.key_pos = static_cast<uint16_t>(q % KEY_CYCLE);
    return chunk_ready(d, n);
}

// The code table walked bit by bit, from `node` after `steps` steps (node 1
// and 0 for a whole byte).
static int walked_byte(driver_state& d, int node, int steps)
{
    for (; steps <= pz::MAX_CODE_NODES; steps++) {
        if (node > d.code_nodes)
            break;
        if (d.code_mask == 0) {
            int b = file_byte(d);
            if (b < 0)
                return -1;
            d.code_byte = static_cast<uint8_t>(b);
            d.code_mask = 0x80;
        }
        int bit = (d.code_byte & d.code_mask) != 0;
        d.code_mask >>= 1;
        const uint8_t* n = d.code_table + 4 * node;
        int child = n[2 + bit];
        if (child == 0)
            return n[bit];
        node = child;
    }
    d.status |= ST_BAD_DATA;  // a node beyond the table, or a cycle
    return -1;
}

void prepare_code_table(driver_state& d)
{
    for (int w = 0; w < 256; w++) {
        int node = 1;
        d.code_fast_bits[w] = 0;
        d.code_fast_node[w] = 0;
        int i = 0;
        for (; i < 8 && node <= d.code_nodes; i++) {
            int bit = w >> (7 - i) & 1;
            const uint8_t* n = d.code_table + 4 * node;
            int child = n[2 + bit];
            if (child == 0) {
                d.code_fast_bits[w] = static_cast<uint8_t>(i + 1);
                d.code_fast_byte[w] = n[bit];
                break;
            }
            node = child;
        }
        if (i == 8 && node <= d.code_nodes)
            d.code_fast_node[w] = static_cast<uint8_t>(node);
    }
    // The pairs: the first code from the 8-bit lookup, or for a longer one
    // walked on from its node through the bits after the first 8; a second
    // code from the 8-bit lookup of the bits after the first (padded with
    // zeros), when its length leaves it inside the 12 bits.
    constexpr uint32_t pairs = 1u << CODE_PAIR_BITS;
    for (uint32_t w = 0; w < pairs; w++) {
        uint32_t first = w >> (CODE_PAIR_BITS - 8);
        uint32_t len1 = d.code_fast_bits[first], byte1 = d.code_fast_byte[first];
        if (len1 == 0 && d.code_fast_node[first] != 0) {
            int node = d.code_fast_node[first];
            for (uint32_t i = 8; i < CODE_PAIR_BITS && node <= d.code_nodes; i++) {
                uint32_t bit = w >> (CODE_PAIR_BITS - 1 - i) & 1;
                const uint8_t* nd = d.code_table + 4 * node;
                if (nd[2 + bit] == 0) {
                    len1 = i + 1;
                    byte1 = nd[bit];
                    break;
                }
                node = nd[2 + bit];
            }
        }
        uint32_t t = 0;
        if (len1 != 0) {
            uint32_t second = ((w << len1) & (pairs - 1)) >> (CODE_PAIR_BITS - 8);
            uint32_t len2 = d.code_fast_bits[second];
            if (len2 == 0 || len1 + len2 > CODE_PAIR_BITS)
                t = len1 | len1 << 4 | byte1 << 8 | 1u << 24;
            else
                t = (len1 + len2) | len1 << 4 | byte1 << 8 | uint32_t(d.code_fast_byte[second]) << 16 |
                    2u << 24;
        }
        d.code_pairs[w] = t;
    }
}

// Bits left in code_byte, from code_mask (0x80: 8, ... 0x01: 1, 0: none).
static inline int bits_left(uint8_t mask)
{
    return 31 - __builtin_clz(unsigned(mask) << 1 | 1);
}

// Takes `bits` (1..8) input bits, of which k are left in code_byte and the rest
// come from `next`, the following data byte. Without a branch: which way it
// goes depends on the data.
static inline void take_bits(driver_state& d, int bits, int k, unsigned next)
{
    unsigned cross = bits > k, all = 0u - cross;  // all: every bit set when crossing
    d.reader.pos = static_cast<uint16_t>(d.reader.pos + cross);
    d.data_left -= cross;
    unsigned byte = d.code_byte, stay = unsigned(d.code_mask) >> bits;
    unsigned go_on = 0x80u >> ((bits - k) & 7);
    d.code_byte = static_cast<uint8_t>(byte ^ ((byte ^ next) & all));
    d.code_mask = static_cast<uint8_t>(stay ^ ((stay ^ go_on) & all));
}

static inline int table_byte(driver_state& d)
{
    int k = bits_left(d.code_mask);
    if (k == 0) {
        int b = file_byte(d);
        if (b < 0)
            return -1;
        d.code_byte = static_cast<uint8_t>(b);
        d.code_mask = 0x80;
        k = 8;
    }
    block_reader& r = d.reader;
    unsigned next = 0;  // the following data byte, when needed and at hand
    unsigned w = d.code_byte;
    if (k < 8) {
        if (d.data_left == 0 || r.pos >= r.valid)
            return walked_byte(d, 1, 0);
        next = r.buffer[r.pos];
        w = (unsigned(d.code_byte) << (8 - k) | next >> k) & 0xFF;
    }
    int bits = d.code_fast_bits[w];
    if (bits != 0) {
        take_bits(d, bits, k, next);
        return d.code_fast_byte[w];
    }
    int node = d.code_fast_node[w];
    if (node == 0)
        return walked_byte(d, 1, 0);
    take_bits(d, 8, k, next);  // a longer code: its first 8 bits at once
    return walked_byte(d, node, 8);
}

// Bytes fetched after `used` bits, of which `k` were left in code_byte.
static inline uint32_t bytes_fetched(uint32_t used, uint32_t k)
{
    return used > k ? (used - k + 7) / 8 : 0;
}

// The next chunk of version 3: decodes ahead, from the bits left in code_byte
// and the bytes of the held block that lie inside the data, every code whose
// bits are all there, while at least 8 bits remain (so that each takes the
// 8-bit lookup, as table_byte would); a longer code goes on bit by bit from
// the lookup's node. It stops before the first code it cannot finish (too few
// bits, a node beyond the table, a cycle), which table_byte then takes the
// careful way. The state it leaves is the one table_byte would have reached:
// after c bits beyond those left in code_byte, ceil(c / 8) bytes were fetched,
// the last of them is code_byte; the bits taken up to each byte are kept, so
// that the end check sees the data left after the last byte used.
[[gnu::noinline]] static int next_coded_chunk(driver_state& d)
{
    const block_reader& r = d.reader;
    const int k = bits_left(d.code_mask);
    uint32_t avail = r.pos < r.valid ? uint32_t(r.valid - r.pos) : 0;
    if (avail > d.data_left)
        avail = d.data_left;
    const uint8_t* in = r.buffer + r.pos;
    const uint8_t* in_end = in + avail;
    // The bits not yet taken, the next one highest; `have` of them are valid.
    uint64_t acc = k ? uint64_t(d.code_byte & bit_masks[k]) << (64 - k) : 0;
    int have = k;
    uint32_t used = 0;  // bits taken, those of code_byte first
    int n = 0;
    // Eight bytes may be loaded where eight lie in the block buffer; only the
    // whole bytes that fit the window, and lie inside the data, are counted.
    const uint8_t* load_end = r.buffer + r.size - 8;
    // One or two codes from the 12-bit lookup t (t != 0); a second byte past
    // those taken is never used.
    auto take_pair = [&](uint32_t t) {
        uint32_t total = t & 15;
        d.plain[n] = static_cast<uint8_t>(t >> 8);
        d.plain[n + 1] = static_cast<uint8_t>(t >> 16);
        d.plain_used[n] = static_cast<uint16_t>(used + (t >> 4 & 15));
        used += total;
        d.plain_used[n + 1] = static_cast<uint16_t>(used);
        n += int(t >> 24);
        acc <<= total;
        have -= int(total);
    };
    for (;;) {
        // Where eight bytes can be loaded, a window of at least 56 bits serves
        // four lookups of 12 bits; the first code they do not give (a longer
        // one) goes the way below.
        while (n <= PLAIN_CHUNK - 8 && in <= load_end && in_end - in >= 8) {
            uint64_t v;
            std::memcpy(&v, in, 8);
            acc |= __builtin_bswap64(v) >> have;
            in += (63 - have) >> 3;
            have |= 56;
            uint32_t t = d.code_pairs[acc >> (64 - CODE_PAIR_BITS)];
            if (t == 0)
                break;
            take_pair(t);
            t = d.code_pairs[acc >> (64 - CODE_PAIR_BITS)];
            if (t == 0)
                break;
            take_pair(t);
            t = d.code_pairs[acc >> (64 - CODE_PAIR_BITS)];
            if (t == 0)
                break;
            take_pair(t);
            t = d.code_pairs[acc >> (64 - CODE_PAIR_BITS)];
            if (t == 0)
                break;
            take_pair(t);
        }
        if (n == PLAIN_CHUNK)
            break;
        if (have < 16) {
            if (in <= load_end && in_end - in >= 8) {
                uint64_t v;
                std::memcpy(&v, in, 8);
                acc |= __builtin_bswap64(v) >> have;
                in += (63 - have) >> 3;
                have |= 56;
            } else {
                while (have <= 56 && in < in_end) {
                    acc |= uint64_t(*in++) << (56 - have);
                    have += 8;
                }
            }
            if (have < 8)
                break;
        }
        if (have >= CODE_PAIR_BITS && n <= PLAIN_CHUNK - 2) {
            uint32_t t = d.code_pairs[acc >> (64 - CODE_PAIR_BITS)];
            if (t != 0) {
                take_pair(t);
                if (n == PLAIN_CHUNK)
                    break;
                continue;
            }
        }
        unsigned w = unsigned(acc >> 56);
        int bits = d.code_fast_bits[w];
        int out = d.code_fast_byte[w];
        if (bits != 0) {
            acc <<= bits;
            have -= bits;
        } else {  // a longer code
            int node = d.code_fast_node[w];
            if (node == 0)
                break;
            while (have <= 56 && in < in_end) {
                acc |= uint64_t(*in++) << (56 - have);
                have += 8;
            }
            uint64_t a = acc << 8;
            int h = have - 8;
            out = -1;
            for (int steps = 8; steps <= pz::MAX_CODE_NODES && node <= d.code_nodes && h > 0; steps++) {
                int bit = int(a >> 63);
                a <<= 1;
                h--;
                const uint8_t* nd = d.code_table + 4 * node;
                if (nd[2 + bit] == 0) {
                    out = nd[bit];
                    break;
                }
                node = nd[2 + bit];
            }
            if (out < 0)
                break;
            bits = have - h;  // up to all 64 bits of the window: taken bit by bit above
            acc = a;
            have = h;
        }
        used += uint32_t(bits);
        d.plain[n] = static_cast<uint8_t>(out);
        d.plain_used[n] = static_cast<uint16_t>(used);
        if (++n == PLAIN_CHUNK)
            break;
    }
    if (n == 0)
        return table_byte(d);
    d.chunk_left = d.data_left;
    d.chunk_bits = static_cast<uint8_t>(k);
    uint32_t fetched = bytes_fetched(used, uint32_t(k));
    uint32_t rest = used > uint32_t(k) ? 8 * fetched - (used - uint32_t(k)) : uint32_t(k) - used;
    if (fetched > 0) {
        d.reader.pos = static_cast<uint16_t>(r.pos + fetched);
        d.data_left -= fetched;
        d.code_byte = r.buffer[d.reader.pos - 1];
    }
    d.code_mask = static_cast<uint8_t>(rest ? 1u << (rest - 1) : 0);
    return chunk_ready(d, uint32_t(n));
}

// The next byte the careful way: from the chunk, else from the next chunk of
// the file's version (CODED: version 3).
template <bool CODED>
static inline int chunk_byte(driver_state& d)
{
    if (d.plain_pos < d.plain_end)
        return d.plain[d.plain_pos++];
    return CODED ? next_coded_chunk(d) : next_chunk(d);
}

// Byte sources of the element decoder. checked_source takes each byte the
// careful way (chunk_byte: the chunk, the block, the end of the data); it
// returns -1 when the data runs out. chunk_source is used
// where the chunk holds every byte one decoding step can take (STEP_BYTES),
// so it only reads on in it; it never fails.
template <bool CODED>
struct checked_source {
    driver_state& d;
    int byte() { return chunk_byte<CODED>(d); }
    void done() {}
};

struct chunk_source {
    driver_state& d;
    const uint8_t* p;
    explicit chunk_source(driver_state& s) : d(s), p(s.plain + s.plain_pos) {}
    int byte() { return *p++; }
    void done() { d.plain_pos = static_cast<uint16_t>(p - d.plain); }
};

// Most bytes one decoding step takes: a closing pair, a code and three pairs.
constexpr int STEP_BYTES = 2 + 1 + 6;
static_assert(STEP_BYTES <= PLAIN_CHUNK, "a step fits a chunk");

// What a decoding step delivers besides the ELEM_ kinds: go on with another step.
constexpr int ELEM_AGAIN = -1;

// One pen coordinate moved by a pair byte, with one wrap-around.
static inline uint32_t pen_step(uint32_t pen, uint32_t delta, uint32_t design)
{
    uint32_t p = pen + delta;
    return static_cast<uint16_t>(p >= design ? p - design : p);
}

// The pen of one decoding step, held in locals and written back at its end.
struct pen {
    uint32_t x, y;            // design units
    uint32_t width, height;   // design_width, design_height
};

// The pen on the working grid (the identity where it is the design grid).
static inline grid_point on_grid(const driver_state& d, const pen& p)
{
    grid_point g;
    g.x = scale_by(d.design_to_grid_x, p.x);
    g.y = scale_by(d.design_to_grid_y, p.y);
    return g;
}

// Takes a pair and moves the pen. Returns 1, 0 when both bytes were 0, -1 on failure.
template <typename S>
[[gnu::always_inline]] static inline int take_pair(S& src, pen& p, grid_point& g)
{
    int dx = src.byte();
    if (dx < 0)
        return -1;
    int dy = src.byte();
    if (dy < 0)
        return -1;
    p.x = pen_step(p.x, uint32_t(dx), p.width);
    p.y = pen_step(p.y, uint32_t(dy), p.height);
    g = on_grid(src.d, p);
    return (dx | dy) != 0;
}

// A source that ran out ends the outline; a reader failure ends the unpack.
static int stopped(driver_state& d)
{
    if (d.status & ST_IO_ERROR)
        return ELEM_FAIL;
    d.data_ended = true;
    return ELEM_END;
}

static inline int point_element(driver_state& d, grid_point* pts, const grid_point& g)
{
    d.cur_x = g.x;
    d.cur_y = g.y;
    pts[0] = g;
    return ELEM_POINT;
}

template <typename S>
[[gnu::always_inline]] static inline int curve_element(S& src, pen& p, grid_point* pts)
{
    driver_state& d = src.d;
    pts[0].x = d.cur_x;
    pts[0].y = d.cur_y;
    for (int j = 1; j <= 3; j++)
        if (take_pair(src, p, pts[j]) < 0)
            return stopped(d);
    d.cur_x = pts[3].x;
    d.cur_y = pts[3].y;
    return ELEM_CURVE;
}

// One decoding step with the pen p: an element, or ELEM_AGAIN after a run was
// opened or closed.
template <typename S>
[[gnu::always_inline]] static inline int element_step(S& src, pen& p, grid_point* pts)
{
    driver_state& d = src.d;
    grid_point g;
    if (d.in_run) {
        int r = take_pair(src, p, g);
        if (r < 0)
            return stopped(d);
        if (r > 0)
            return point_element(d, pts, g);
        d.in_run = false;  // the closing pair 00 00 gives no point
        d.cur_x = g.x;
        d.cur_y = g.y;
    }
    int code = src.byte();
    if (code < 0)
        return stopped(d);
    if (code >= 0xFE)
        return ELEM_END;
    if (code == pz::EL_RUN) {
        d.in_run = true;
        return ELEM_AGAIN;
    }
    if (code >= pz::EL_CURVE_FIRST && code <= pz::EL_CURVE_LAST)
        return curve_element(src, p, pts);
    if (code != pz::EL_RELATIVE) {  // EL_ABSOLUTE: 00 and 80..FD
        p.x = 0;
        p.y = 0;
    }
    if (take_pair(src, p, g) < 0)
        return stopped(d);
    return point_element(d, pts, g);
}

template <typename S>
static inline int run_step(driver_state& d, grid_point* pts)
{
    S src{d};
    pen p{d.design_x, d.design_y, uint32_t(d.design_width), uint32_t(d.design_height)};
    int r = element_step(src, p, pts);
    d.design_x = static_cast<uint16_t>(p.x);
    d.design_y = static_cast<uint16_t>(p.y);
    src.done();
    return r;
}

template <bool CODED>
static int elements(driver_state& d, grid_point* pts)
{
    for (;;) {
        int r = d.plain_end - d.plain_pos >= STEP_BYTES
                    ? run_step<chunk_source>(d, pts)
                    : run_step<checked_source<CODED>>(d, pts);
        if (r != ELEM_AGAIN)
            return r;
    }
}

int next_element(driver_state& d, grid_point* pts)
{
    if (d.data_ended)
        return ELEM_END;
    return d.font_version == 3 ? elements<true>(d, pts) : elements<false>(d, pts);
}

uint32_t outline_data_left(const driver_state& d)
{
    // Bytes descrambled ahead but not used are still part of the data left;
    // for bytes decoded ahead, the data left after the last one used counts.
    if (d.font_version != 3)
        return d.data_left + uint32_t(d.plain_end - d.plain_pos);
    if (d.plain_pos >= d.plain_end)
        return d.data_left;
    return d.chunk_left - bytes_fetched(d.plain_used[d.plain_pos - 1], d.chunk_bits);
}

void outline_end_check(driver_state& d)
{
    if (d.length_checked && outline_data_left(d) != 0)
        d.status |= ST_BAD_DATA;
}
