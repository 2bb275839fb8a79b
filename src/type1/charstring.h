// charstring: Type 1 charstring encoding and the format's two encryptions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using byte_string = std::vector<uint8_t>;

// Charstring commands; those from 32 on are escaped (12, code - 32).
enum : int {
    CS_RLINETO = 5,
    CS_HLINETO = 6,
    CS_VLINETO = 7,
    CS_RRCURVETO = 8,
    CS_CLOSEPATH = 9,
    CS_RETURN = 11,
    CS_HSBW = 13,
    CS_ENDCHAR = 14,
    CS_RMOVETO = 21,
    CS_VHCURVETO = 30,
    CS_HVCURVETO = 31,
    CS_CALLOTHERSUBR = 32 + 16,
    CS_POP = 32 + 17,
    CS_SETCURRENTPOINT = 32 + 33,
};

constexpr uint16_t EEXEC_KEY = 55665;       // the private part of the font
constexpr uint16_t CHARSTRING_KEY = 4330;   // each charstring and subroutine
constexpr int LEN_IV = 4;                   // lead bytes of every charstring

// The most bytes a number takes.
constexpr size_t CS_NUMBER_MAX = 5;

// Writes the number v in the shortest form at `out`; returns the byte after it.
inline uint8_t* cs_number_at(uint8_t* out, int32_t v)
{
    if (v >= -107 && v <= 107) {
        *out++ = static_cast<uint8_t>(v + 139);
    } else if (v >= 108 && v <= 1131) {
        int w = v - 108;
        *out++ = static_cast<uint8_t>(247 + (w >> 8));
        *out++ = static_cast<uint8_t>(w & 0xFF);
    } else if (v >= -1131 && v <= -108) {
        int w = -v - 108;
        *out++ = static_cast<uint8_t>(251 + (w >> 8));
        *out++ = static_cast<uint8_t>(w & 0xFF);
    } else {
        uint32_t u = static_cast<uint32_t>(v);
        *out++ = 255;
        for (int shift = 24; shift >= 0; shift -= 8)
            *out++ = static_cast<uint8_t>(u >> shift);
    }
    return out;
}
// Appends the number v in the shortest form.
void cs_number(byte_string& out, int32_t v);
// Appends a command.
void cs_command(byte_string& out, int command);
// `plain` encrypted with `key`, after `lead` bytes of 0.
byte_string type1_encrypt(const byte_string& plain, uint16_t key, int lead);
// Encrypts the n bytes at `data` where they are, going on from the key state
// r (at first the key; no lead bytes: the caller puts its zeros in front).
void type1_encrypt_in_place(uint8_t* data, size_t n, uint16_t& r);
// The same for bytes that are to be encrypted twice, first on their own from
// `inner_key` (a charstring with its lead bytes), then going on from the
// outer state r: both in one pass.
void type1_encrypt_twice_in_place(uint8_t* data, size_t n, uint16_t inner_key, uint16_t& r);
// The inverse, leaving out the `lead` bytes (for the tests).
byte_string type1_decrypt(const byte_string& cipher, uint16_t key, int lead);
