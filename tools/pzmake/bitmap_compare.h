// bitmap_compare: how closely two renderings of one glyph agree.
#pragma once
#include <cstdint>

#include "outline.h"

struct match_scores {
    double iou;          // black pixels in both / black pixels in either
    double tolerant_f1;  // F1 where a black pixel counts as matched when the other
                         // bitmap has a black pixel within one pixel (8-neighbourhood)
};

// Scores of candidate against reference (equal sizes). Two white bitmaps agree
// fully; one white against one with black pixels scores 0.
match_scores compare_bitmaps(const mono_bitmap& candidate, const mono_bitmap& reference);

// Black pixels of bm.
long black_pixels(const mono_bitmap& bm);

// Separate black pieces of bm: groups of black pixels joined through their
// 8-neighbourhoods.
int black_pieces(const mono_bitmap& bm);
// The same of a bitmap in the driver's layout (see from_packed_rows).
int packed_pieces(const uint8_t* rows, int width, int height);

// Pieces of reference of which candidate has not one pixel black: a dot or a
// stroke gone.
int lost_pieces(const mono_bitmap& candidate, const mono_bitmap& reference);

// A bitmap in the driver's layout (rows of (width + 7) / 8 bytes, MSB leftmost).
mono_bitmap from_packed_rows(const uint8_t* rows, int width, int height);
