// pk_encode: turns a one-bit bitmap into the raster of a PK character packet.
#pragma once
#include <cstdint>

// Largest bitmap height the encoder takes (one repeat flag per row).
constexpr int PK_MAX_ROWS = 4096;
// Largest number of run-list entries per character.
constexpr int PK_MAX_RUNS = 4096;
// Size of the caller's output buffer.
constexpr uint32_t PK_OUT_SIZE = 65520;

// bitmap: height rows of (width + 7) / 8 bytes, top row first, MSB leftmost, 1 black.
// out: at least PK_OUT_SIZE bytes. dyn_f receives 0..13 (packed) or 14 (raw);
// first_black 128 when the top-left pixel is black, else 0. Returns the raster
// length in bytes (at most PK_OUT_SIZE). A height above PK_MAX_ROWS, a width or
// height below 1 and more than PK_MAX_RUNS list entries end the run through fatal.
uint32_t pkbitimage(const uint8_t* bitmap, uint8_t* out, int16_t width, int16_t height,
                    int* dyn_f, int* first_black);
// The same for threads: a bitmap beyond those limits is not fatal; its
// message goes to *error (left alone otherwise) and 0 is returned. Each thread
// has the encoder's working storage to itself.
uint32_t pk_encode_bitmap(const uint8_t* bitmap, uint8_t* out, int16_t width, int16_t height,
                          int* dyn_f, int* first_black, const char** error);
