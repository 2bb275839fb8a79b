// pz_format: constants of the ".pz" glyph font file format, shared by the driver
// that reads these files and by the builder that writes them. All multi-byte
// fields are little-endian.
#pragma once
#include <cstdint>

namespace pz {

constexpr uint16_t FONT_MAGIC = 0xFDFD;     // first word of versions 1 to 3
constexpr int HEADER_V0 = 8;                // first_char, last_char, design w, h
constexpr int HEADER_V13 = 12;              // magic, version, then as version 0
constexpr int HEADER_V2 = 16;               // as V13, then record_size, reserved
constexpr int CODE_TABLE_BYTES = 1024;      // 4-byte header + at most 255 nodes
constexpr int MAX_CODE_NODES = 255;

// Version-0 index entry: offset, packing and first-run colour in 32 bits.
constexpr uint32_t V0_OFFSET_MASK = 0x07FFFFFF;  // bits 0..26
constexpr int V0_DYNF_SHIFT = 27;                 // bits 27..30
constexpr uint32_t V0_BLACK_FIRST = 0x80000000;  // bit 31
constexpr int V0_RAW_DYNF = 14;                   // 14 or 15: raw bitmap

// Outline element codes (first byte of every element).
constexpr uint8_t EL_ABSOLUTE = 0x00;  // dx, dy from (0, 0); 0x80..0xFD act the same
constexpr uint8_t EL_RELATIVE = 0x01;  // dx, dy added to the pen
constexpr uint8_t EL_RUN = 0x02;       // pairs, closed by 00 00
constexpr uint8_t EL_CURVE_FIRST = 0x03; // 0x03..0x7F: cubic, three pairs
constexpr uint8_t EL_CURVE_LAST = 0x7F;
constexpr uint8_t EL_END = 0xFF;       // 0xFE acts the same

// Scramble tables of versions 1 and 2. A byte t of the element stream is stored
// as ((t - pos_a) ^ key_table_a[pos_a] ^ key_table_b[pos_b]) + pos_b (mod 256);
// pos_a starts at char mod 17 and counts down (0 -> 16), pos_b starts at
// char mod 19 and counts up (18 -> 0), one step per byte.
constexpr uint8_t key_table_a[17] = {0x5A, 0xC3, 0x17, 0x8E, 0x21, 0xF4, 0x6B, 0x39, 0xD0,
                                     0x4F, 0xA6, 0x72, 0x0D, 0xE8, 0x95, 0x3C, 0xB1};
constexpr uint8_t key_table_b[19] = {0x9D, 0x26, 0xE1, 0x58, 0x7C, 0x03, 0xBA, 0x4D, 0xF2, 0x61,
                                     0x1E, 0xC7, 0x83, 0x34, 0xAF, 0x6E, 0xD5, 0x0A, 0x99};

// Bitmap row-run numbers: v < 128 is one byte; else 0x80 + (v - 128) % 128,
// then (v - 128) / 128.
constexpr int RUN_NUMBER_MAX = 32895;

}  // namespace pz
