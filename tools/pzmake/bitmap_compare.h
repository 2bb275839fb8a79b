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

// Holes of bm: groups of at least min_pixels white pixels joined through their
// 4-neighbourhoods that do not reach the border (the counters of a glyph;
// smaller groups are specks where strokes meet).
int white_holes(const mono_bitmap& bm, int min_pixels);

// Holes of regular (as white_holes counts them) of which bold has not one pixel
// white: counters that a bolder form of the same glyph closes (equal sizes).
int closed_holes(const mono_bitmap& regular, const mono_bitmap& bold, int min_pixels);

// Pieces of reference of which candidate has not one pixel black: a dot or a
// stroke gone.
int lost_pieces(const mono_bitmap& candidate, const mono_bitmap& reference);

// A bitmap in the driver's layout (rows of (width + 7) / 8 bytes, MSB leftmost).
mono_bitmap from_packed_rows(const uint8_t* rows, int width, int height);
