// curve: cutting cubic Bezier curves into straight steps, in integers.
#pragma once
#include <cstdint>

#include "outline_decode.h"

// Step count N of the curve p[0..3] (working grid) for a box of box/grid pixels per unit.
int curve_steps(const grid_point* p, uint32_t box_width, uint32_t grid_width,
                uint32_t box_height, uint32_t grid_height);
// Step k (0..n) of the curve: p[0] at k = 0, p[3] at k = n.
grid_point curve_point(const grid_point* p, int n, int k);
