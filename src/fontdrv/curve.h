// curve: cutting cubic Bezier curves into straight steps, in integers.
#pragma once
#include <cstdint>

#include "outline_decode.h"
#include "ratio.h"

// First level of the interpolation of one coordinate on the 32-bit path, kept
// from step to step: for j = 0..2, c_j (N - k) + c_(j+1) k = q_j N + r_j with
// h - N <= r_j < h, and the change per step c_(j+1) - c_j = dq_j N + dr_j with
// 0 <= dr_j < N.
struct curve_axis {
    int32_t q[3], r[3];
    int32_t dq[3], dr[3];
};

// A curve being cut into steps.
struct curve_cut {
    grid_point p[4];    // start, two control points, end (working grid)
    int n;              // step count N
    bool short_path;    // every coordinate below 65536: 32-bit steps
    int k;              // the step curve_step delivered last
    curve_axis ax, ay;  // the short path's first level at step k
};

// Step count N of the curve p[0..3] (working grid); x and y scale the grid to pixels.
int curve_steps(const grid_point* p, const ratio& x, const ratio& y);
// Takes on the curve p[0..3] with n steps.
void start_curve(curve_cut& c, const grid_point* p, int n);
// Step k (0..n) of the curve: p[0] at k = 0, p[3] at k = n.
grid_point curve_point(const curve_cut& c, int k);
// The steps 1, 2, ... n - 1 in turn, each as curve_point gives it; the first
// level of the interpolation is carried on from one step to the next.
grid_point curve_step(curve_cut& c);
