// bitmap_decode: a version-0 character's packed or raw data into row_runs.
#pragma once
#include <cstdint>

#include "block_reader.h"

// One bitmap character to decode; the reader stands at its data.
struct bitmap_source {
    uint32_t data_left;   // bytes of the character's data
    int dyn_f;            // 0..13 packed run counts, 14 or 15 raw bitmap
    bool black_first;     // the first run is black
    int design_width;     // columns, > 0
    int design_height;    // rows, > 0
    uint8_t* work;        // row_runs are written from here
    uint8_t* work_end;    // one past the work area
};

// Writes the row_runs list of the character. Sets ST_WORK_FULL or ST_IO_ERROR
// (the list is then unusable), ST_BAD_DATA, ST_DOUBLE_REPEAT.
void decode_bitmap_char(const bitmap_source& src, block_reader& r, uint16_t& status);
