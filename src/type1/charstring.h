// charstring: Type 1 charstring encoding and the format's two encryptions.
#pragma once
#include <cstdint>
#include <vector>

using byte_string = std::vector<uint8_t>;

// Charstring commands; those from 32 on are escaped (12, code - 32).
enum : int {
    CS_RLINETO = 5,
    CS_RRCURVETO = 8,
    CS_CLOSEPATH = 9,
    CS_RETURN = 11,
    CS_HSBW = 13,
    CS_ENDCHAR = 14,
    CS_RMOVETO = 21,
    CS_CALLOTHERSUBR = 32 + 16,
    CS_POP = 32 + 17,
    CS_SETCURRENTPOINT = 32 + 33,
};

constexpr uint16_t EEXEC_KEY = 55665;       // the private part of the font
constexpr uint16_t CHARSTRING_KEY = 4330;   // each charstring and subroutine
constexpr int LEN_IV = 4;                   // lead bytes of every charstring

// Appends the number v in the shortest form.
void cs_number(byte_string& out, int32_t v);
// Appends a command.
void cs_command(byte_string& out, int command);
// `plain` encrypted with `key`, after `lead` bytes of 0.
byte_string type1_encrypt(const byte_string& plain, uint16_t key, int lead);
// The inverse, leaving out the `lead` bytes (for the tests).
byte_string type1_decrypt(const byte_string& cipher, uint16_t key, int lead);
