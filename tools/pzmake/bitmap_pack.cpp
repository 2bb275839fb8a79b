// bitmap_pack. The pixels are read row after row as one stream of alternating
// runs; a run may go on over row ends. A row that is followed by equal rows gets
// a repeat count and the equal rows are left out of the stream. The decoder
// applies a repeat count to the row it completes next, and reads nothing while
// it finishes a run carried over from the previous row: so the count is placed
// right before the first run that starts in its row. A row of one colour has no
// such run of its own when the run before it goes on through it; such rows never
// take a repeat count, their pixels simply lengthen that run.
//
// Packed numbers follow the PK rule for dyn_f d: 1..d in one nibble, up to
// (13 - d) * 16 + d in two, larger values as k - 1 zero nibbles and the k hex
// digits of value - (13 - d) * 16 - d + 15. Repeat count 1 is the nibble 15, any
// other count the nibble 14 and the count as a packed number.
#include "bitmap_pack.h"

#include <cstddef>

namespace {

struct pk_token {
    bool repeat;     // a repeat count; else a run count
    uint32_t value;  // the count
};

bool row_is_solid(const mono_bitmap& bm, int y) {
    for (int x = 1; x < bm.width; x++)
        if (bm.at(x, y) != bm.at(0, y)) return false;
    return true;
}

bool rows_equal(const mono_bitmap& bm, int a, int b) {
    for (int x = 0; x < bm.width; x++)
        if (bm.at(x, a) != bm.at(x, b)) return false;
    return true;
}

// repeats[y]: equal rows following row y that row y's repeat count covers, or -1
// for a row left out as such a copy.
std::vector<int> find_repeats(const mono_bitmap& bm) {
    std::vector<int> repeats(bm.height, 0);
    for (int y = 0; y < bm.height;) {
        int copies = 0;
        if (!row_is_solid(bm, y))
            while (y + copies + 1 < bm.height && rows_equal(bm, y, y + copies + 1)) copies++;
        repeats[y] = copies;
        for (int k = 1; k <= copies; k++) repeats[y + k] = -1;
        y += copies + 1;
    }
    return repeats;
}

std::vector<pk_token> run_tokens(const mono_bitmap& bm, bool& first_black) {
    const std::vector<int> repeats = find_repeats(bm);
    std::vector<pk_token> tokens;
    first_black = bm.at(0, 0) != 0;
    int colour = bm.at(0, 0);
    uint32_t run = 0;
    for (int y = 0; y < bm.height; y++) {
        if (repeats[y] < 0) continue;
        bool counted = repeats[y] == 0;  // the row's repeat count is written (or none is due)
        for (int x = 0; x < bm.width; x++) {
            if (bm.at(x, y) != colour) {
                tokens.push_back({false, run});
                colour = bm.at(x, y);
                run = 0;
            }
            if (!counted && (run == 0)) {  // a run starts in this row
                tokens.push_back({true, static_cast<uint32_t>(repeats[y])});
                counted = true;
            }
            run++;
        }
    }
    tokens.push_back({false, run});
    return tokens;
}

int hex_digits(uint32_t v) {
    int k = 1;
    while (v >= 16) {
        v >>= 4;
        k++;
    }
    return k;
}

int number_nibbles(uint32_t value, int dyn_f) {
    const uint32_t two_limit = static_cast<uint32_t>((13 - dyn_f) * 16 + dyn_f);
    if (value >= 1 && value <= static_cast<uint32_t>(dyn_f)) return 1;
    if (value <= two_limit) return 2;
    return 2 * hex_digits(value - two_limit + 15) - 1;
}

int token_nibbles(const pk_token& t, int dyn_f) {
    if (t.repeat) return t.value == 1 ? 1 : 1 + number_nibbles(t.value, dyn_f);
    return number_nibbles(t.value, dyn_f);
}

struct nibble_writer {
    std::vector<uint8_t> bytes;
    bool high = true;
    void put(unsigned nibble) {
        if (high) bytes.push_back(static_cast<uint8_t>(nibble << 4));
        else bytes.back() |= static_cast<uint8_t>(nibble);
        high = !high;
    }
};

void put_number(nibble_writer& w, uint32_t value, int dyn_f) {
    const uint32_t two_limit = static_cast<uint32_t>((13 - dyn_f) * 16 + dyn_f);
    if (value >= 1 && value <= static_cast<uint32_t>(dyn_f)) {
        w.put(value);
    } else if (value <= two_limit) {
        const uint32_t v = value - dyn_f - 1;
        w.put(v / 16 + dyn_f + 1);
        w.put(v % 16);
    } else {
        const uint32_t v = value - two_limit + 15;
        const int k = hex_digits(v);
        for (int i = 1; i < k; i++) w.put(0);
        for (int i = k - 1; i >= 0; i--) w.put((v >> (4 * i)) & 15);
    }
}

std::vector<uint8_t> raw_bits(const mono_bitmap& bm) {
    std::vector<uint8_t> out((static_cast<size_t>(bm.width) * bm.height + 7) / 8, 0);
    size_t bit = 0;
    for (unsigned char p : bm.pixels) {
        if (p) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        bit++;
    }
    return out;
}

int run_number_bytes(int v) { return v < 128 ? 1 : 2; }

}  // namespace

packed_bitmap pack_bitmap(const mono_bitmap& bm) {
    packed_bitmap best;
    const std::vector<pk_token> tokens = run_tokens(bm, best.first_black);
    int best_nibbles = -1;
    for (int d = 0; d <= 13; d++) {
        int nibbles = 0;
        for (const pk_token& t : tokens) nibbles += token_nibbles(t, d);
        if (best_nibbles < 0 || nibbles < best_nibbles) {
            best_nibbles = nibbles;
            best.dyn_f = d;
        }
    }
    const size_t raw_size = (static_cast<size_t>(bm.width) * bm.height + 7) / 8;
    if (raw_size < static_cast<size_t>(best_nibbles + 1) / 2) {
        best.dyn_f = 14;
        best.first_black = false;
        best.data = raw_bits(bm);
        return best;
    }
    nibble_writer w;
    for (const pk_token& t : tokens) {
        if (!t.repeat) {
            put_number(w, t.value, best.dyn_f);
        } else if (t.value == 1) {
            w.put(15);
        } else {
            w.put(14);
            put_number(w, t.value, best.dyn_f);
        }
    }
    best.data = std::move(w.bytes);
    return best;
}

int row_run_bytes(const mono_bitmap& bm, const packed_bitmap& packed) {
    const std::vector<int> repeats =
        packed.dyn_f < 14 ? find_repeats(bm) : std::vector<int>(bm.height, 0);
    int bytes = 2;  // closing word
    for (int y = 0; y < bm.height; y++) {
        if (repeats[y] < 0) continue;
        bytes += 2 + (repeats[y] > 0 ? 2 : 0);
        for (int x = 0; x < bm.width;) {
            if (!bm.at(x, y)) {
                x++;
                continue;
            }
            const int start = x;
            while (x < bm.width && bm.at(x, y)) x++;
            bytes += run_number_bytes(start) + run_number_bytes(x - start - 1);
        }
    }
    return bytes;
}
