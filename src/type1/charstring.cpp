// charstring: numbers take one byte for -107..107, two for up to +-1131, five
// otherwise; the encryption is c = p ^ (r >> 8), r = (c + r) * 52845 + 22719.
#include "type1/charstring.h"

void cs_number(byte_string& out, int32_t v)
{
    uint8_t bytes[CS_NUMBER_MAX];
    // The call fills `bytes` and returns its end before insert reads the range, so just the bytes
    // used are appended.
    out.insert(out.end(), bytes, cs_number_at(bytes, v));
}

void cs_command(byte_string& out, int command)
{
    // CS_CALLOTHERSUBR, 48, goes out as 12 16.
    if (command >= 32) {
        out.push_back(12);
        out.push_back(static_cast<uint8_t>(command - 32));
    } else {
        out.push_back(static_cast<uint8_t>(command));
    }
}

static uint16_t next_key(uint8_t cipher, uint16_t r)
{
    // The unsigned factor keeps the product from overflowing a signed int; the cast then keeps the
    // state modulo 65536.
    return static_cast<uint16_t>((cipher + r) * 52845u + 22719u);
}

void type1_encrypt_in_place(uint8_t* data, size_t n, uint16_t& r)
{
    uint16_t k = r;
    for (uint8_t* end = data + n; data != end; data++) {
        uint8_t c = static_cast<uint8_t>(*data ^ (k >> 8));
        k = next_key(c, k);
        *data = c;
    }
    // Handing the state back lets the next call continue the same stream; with n = 0 it stays as
    // it was.
    r = k;
}

void type1_encrypt_twice_in_place(uint8_t* data, size_t n, uint16_t inner_key, uint16_t& r)
{
    // The inner state starts afresh on each call and is dropped at the end; only the outer one
    // carries over.
    uint16_t k1 = inner_key, k2 = r;
    for (uint8_t* end = data + n; data != end; data++) {
        uint8_t c1 = static_cast<uint8_t>(*data ^ (k1 >> 8));
        k1 = next_key(c1, k1);
        uint8_t c2 = static_cast<uint8_t>(c1 ^ (k2 >> 8));
        k2 = next_key(c2, k2);
        *data = c2;
    }
    r = k2;
}

byte_string type1_encrypt(const byte_string& plain, uint16_t key, int lead)
{
    // The lead zeros are encrypted too and advance the key: with key 4330 the first byte comes out
    // as 16.
    byte_string out(static_cast<size_t>(lead), 0);
    out.insert(out.end(), plain.begin(), plain.end());
    uint16_t r = key;
    type1_encrypt_in_place(out.data(), out.size(), r);
    return out;
}

byte_string type1_decrypt(const byte_string& cipher, uint16_t key, int lead)
{
    byte_string out;
    out.reserve(cipher.size());
    uint16_t r = key;
    for (size_t i = 0; i < cipher.size(); i++) {
        uint8_t c = cipher[i];
        uint8_t p = static_cast<uint8_t>(c ^ (r >> 8));
        r = next_key(c, r);
        // Lead bytes still step the key, or all later bytes would decode wrongly; input no longer
        // than `lead` gives an empty result.
        if (i >= static_cast<size_t>(lead))
            out.push_back(p);
    }
    return out;
}
