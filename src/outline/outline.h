// outline: the shape of one character on the design grid, as plain records.
// Coordinates are design-grid units (0..256 across the em square), x to the
// right and y downwards; curves are cubic Bezier segments.
#pragma once
#include <cstddef>
#include <vector>

struct grid_point {
    double x;
    double y;
};

inline bool operator==(const grid_point& a, const grid_point& b) { return a.x == b.x && a.y == b.y; }

struct outline_segment {
    bool curve;          // false: a straight line to `to`; true: a cubic through c1, c2 to `to`
    grid_point c1, c2;   // control points of a curve (unused for a line)
    grid_point to;       // end point
};

// A closed contour: from `start` along the segments; the last segment need not
// return to `start`, the contour is closed by a straight line when it does not.
struct outline_contour {
    grid_point start;
    std::vector<outline_segment> segments;
};

using outline = std::vector<outline_contour>;

// A one-bit picture with one byte per pixel (0 white, 1 black), rows from the top.
struct mono_bitmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width * height

    unsigned char& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    unsigned char at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline void clear_bitmap(mono_bitmap& bm, int width, int height) {
    bm.width = width;
    bm.height = height;
    bm.pixels.assign(static_cast<size_t>(width) * height, 0);
}
