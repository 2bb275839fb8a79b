// outline_decode: the element stream of an outline character (versions 1 to 3),
// decoded one element at a time straight from the block reader.
#pragma once
#include <cstdint>

#include "driver_state.h"

// A point on the working grid.
struct grid_point {
    int64_t x;
    int64_t y;
};

// What next_element delivers.
enum : int {
    ELEM_POINT,  // pts[0]
    ELEM_CURVE,  // pts[0] = cur_point, pts[1], pts[2] control points, pts[3] end
    ELEM_END,    // end of a contour, or of the character
    ELEM_FAIL,   // the reader failed: the unpack ends (status set)
};

// Version 3: derives the 8-bit lookup of the code table just read.
void prepare_code_table(driver_state& d);
// Starts the character d.cur_char, whose data (length bytes) the reader is at.
void start_outline_char(driver_state& d, uint32_t length);
// The next element of the character.
int next_element(driver_state& d, grid_point* pts);
// Bytes of the character's data not yet decoded.
uint32_t outline_data_left(const driver_state& d);
// After the final end mark: versions 1 and 3 must have used up their data.
void outline_end_check(driver_state& d);
