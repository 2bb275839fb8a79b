// pk_checksum: 64-bit FNV-1a over the values, each as little-endian bytes,
// folded to 32 bits; 0, which drivers take as "no checksum", becomes 1.
#include "dvi/pk_checksum.h"

#include <cstring>

#include "base/molveran.h"
#include "dvi/chars.h"
#include "dvi/dvi_pass.h"
#include "dvi/fonts.h"

// Hashes the run-wide settings first, then a fixed 11-byte record for each character of the font,
// so the order and byte widths of the mix calls are part of the result and changing either changes
// the checksums.
static constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
static constexpr uint64_t FNV_PRIME = 1099511628211ull;
static constexpr int CHARS_PER_FONT = 128;

static void mix(uint64_t& h, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) {
        h ^= (value >> (8 * i)) & 0xFF;
        h *= FNV_PRIME;
    }
}

static uint64_t bits_of(double v)
{
    uint64_t b;
    static_assert(sizeof b == sizeof v, "64-bit doubles");
    // Takes the exact bit pattern, so resolutions differing only in their last bit hash
    // differently.
    std::memcpy(&b, &v, sizeof b);
    return b;
}

uint32_t generated_font_checksum(int font_no)
{
    uint64_t h = FNV_OFFSET;
    mix(h, bits_of(options.dpix), 8);
    mix(h, bits_of(options.dpiy), 8);
    mix(h, options.mag, 4);
    mix(h, static_cast<uint32_t>(dvi_pass.num), 4);
    mix(h, static_cast<uint32_t>(dvi_pass.den), 4);
    mix(h, dvi_pass.vorsteg_input ? 1 : 0, 1);
    int32_t first = font_no * CHARS_PER_FONT;
    // The last font may be partly filled: with 300 used characters, font 2 covers indices 256 to
    // 299.
    int32_t end =
        first + CHARS_PER_FONT < dvi_chars.used_count ? first + CHARS_PER_FONT : dvi_chars.used_count;
    for (int32_t j = first; j < end; j++) {
        const used_char& r = dvi_chars.used_chars[j];
        mix(h, static_cast<uint16_t>(r.code), 2);
        mix(h, r.kind, 1);
        // A font number without a definition mixes in zeros, keeping the record length constant.
        const font_entry* font = find_font(r.font);
        mix(h, font != nullptr ? font->scaled_size : 0, 4);
        mix(h, font != nullptr ? font->checksum : 0, 4);
    }
    // The cast keeps the low half, which now holds both halves of h XORed together.
    uint32_t folded = static_cast<uint32_t>(h ^ (h >> 32));
    return folded != 0 ? folded : 1;
}
