// curve: cutting cubic Bezier curves into straight steps, in integers.
#pragma once
#include <cstdint>

#include "outline_decode.h"
#include "ratio.h"

// A curve being cut into steps.
struct curve_cut {
    grid_point p[4];    // start, two control points, end (working grid)
    int n;              // step count N
    bool short_path;    // every coordinate below 65536: 32-bit steps
};

// Step count N of the curve p[0..3] (working grid); x and y scale the grid to pixels.
int curve_steps(const grid_point* p, const ratio& x, const ratio& y);
// Takes on the curve p[0..3] with n steps.
void start_curve(curve_cut& c, const grid_point* p, int n);
// Step k (0..n) of the curve: p[0] at k = 0, p[3] at k = n.
grid_point curve_point(const curve_cut& c, int k);
