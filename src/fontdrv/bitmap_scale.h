// Bitmap character scaling (bitmap_scale.cpp): draws a version-0 character,
// decoded into a row_runs list, into the caller's bitmap at any size.
#pragma once
#include <cstdint>

struct scale_job {
    const uint8_t* runs;     // row_runs list (the decoder's output), at the work area's start
    uint8_t* work;           // work area start (the two-step enlargement re-encodes into it)
    uint8_t* work_end;       // one past the work area
    int16_t design_width, design_height;  // source size
    int16_t width, height;   // requested size
    int transpose;           // flags & 1
    int smoothing;           // flags & 6
    uint8_t* bitmap;         // caller's bitmap
    uint32_t bitmap_size;    // bytes available in bitmap
    bool general_only;       // smoothing passes by the general path alone, never in words
                             // (both give the same bitmaps; tests compare them)
};
// Draws the decoded character into job.bitmap (clearing it first). Returns status
// bits: ST_BAD_DATA, ST_WORK_FULL. Safe for any list content.
// Refused before any drawing: width or height <= 0 (ST_BAD_SIZE), a design size
// <= 0 or no list (ST_BAD_DATA), bitmap_size below the requested bitmap (ST_WORK_FULL).
uint16_t scale_bitmap_char(const scale_job& job);
