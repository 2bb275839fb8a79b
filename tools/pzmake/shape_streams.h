// shape_streams: the element streams of many outlines, on several threads.
#pragma once
#include <cstdint>
#include <vector>

#include "outline.h"

struct shape_result {
    std::vector<uint8_t> stream;  // the element stream
    bool merged = false;          // overlapping contours were merged
    bool unresolved = false;      // overlaps could not be resolved
};

// For each outline (empty: an empty character): overlaps removed, strokes thinned
// by inset grid units (0: not at all), then the stream. The outlines are used up.
// The results do not depend on the number of threads.
std::vector<shape_result> shape_streams(std::vector<outline>& shapes, double inset);
