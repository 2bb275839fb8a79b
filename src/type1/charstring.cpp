// charstring: numbers take one byte for -107..107, two for up to +-1131, five
// otherwise; the encryption is c = p ^ (r >> 8), r = (c + r) * 52845 + 22719.
#include "type1/charstring.h"

#include <cstddef>

// The first byte tells a reader which form follows: 32 to 246 for one byte, 247 to 254 for two,
// 255 for five. For example, 1000 gives w = 892, stored as 250 and 124, since 3 * 256 + 124 + 108
// = 1000.
void cs_number(byte_string& out, int32_t v)
{
    if (v >= -107 && v <= 107) {
        out.push_back(static_cast<uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        int w = v - 108;
        out.push_back(static_cast<uint8_t>(247 + (w >> 8)));
        out.push_back(static_cast<uint8_t>(w & 0xFF));
    } else if (v >= -1131 && v <= -108) {
        int w = -v - 108;
        out.push_back(static_cast<uint8_t>(251 + (w >> 8)));
        out.push_back(static_cast<uint8_t>(w & 0xFF));
    } else {
        uint32_t u = static_cast<uint32_t>(v);
        out.push_back(255);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(u >> shift));
    }
}

// Commands from 32 up stand for two-byte ones: 38 is written as 12, 6.
void cs_command(byte_string& out, int command)
{
    if (command >= 32) {
        out.push_back(12);
        out.push_back(static_cast<uint8_t>(command - 32));
    } else {
        out.push_back(static_cast<uint8_t>(command));
    }
}

static uint16_t next_key(uint8_t cipher, uint16_t r)
{
    // The unsigned constants keep the product from overflowing a signed int; the cast keeps the
    // low 16 bits.
    return static_cast<uint16_t>((cipher + r) * 52845u + 22719u);
}

byte_string type1_encrypt(const byte_string& plain, uint16_t key, int lead)
{
    byte_string out(plain.size() + static_cast<size_t>(lead));
    uint16_t r = key;
    uint8_t* o = out.data();
    for (size_t i = 0, n = out.size(); i < n; i++) {
        // The first `lead` plaintext bytes are zeros, so the output is `lead` bytes longer than
        // `plain`.
        uint8_t p = i < static_cast<size_t>(lead) ? 0 : plain[i - static_cast<size_t>(lead)];
        uint8_t c = static_cast<uint8_t>(p ^ (r >> 8));
        r = next_key(c, r);
        o[i] = c;
    }
    return out;
}

byte_string type1_decrypt(const byte_string& cipher, uint16_t key, int lead)
{
    byte_string out;
    uint16_t r = key;
    for (size_t i = 0; i < cipher.size(); i++) {
        uint8_t c = cipher[i];
        uint8_t p = static_cast<uint8_t>(c ^ (r >> 8));
        r = next_key(c, r);
        // Leading bytes are dropped only after they have advanced the key, which depends on every
        // earlier cipher byte. Input no longer than `lead` gives an empty result.
        if (i >= static_cast<size_t>(lead))
            out.push_back(p);
    }
    return out;
}
