// Smoothing enlargement drawn into lines of 64-bit words (smooth_words.cpp).
#pragma once
#include "bitmap_pass.h"

// The pass's smooth_enlarge (p set up by render, lines > src_rows), written
// over the whole of p.bitmap; sets ST_BAD_DATA in p.status for a pending
// repeat. False, with the bitmap and status untouched, when the lines or the
// rows the walk reads do not fit its tables: the general path then serves.
bool smooth_words(scale_pass& p);
