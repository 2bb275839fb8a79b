// outline_inset: thins an outline's strokes evenly, to make up for a renderer
// that blackens every pixel an edge touches (about half a pixel beyond each
// edge of a stroke).
#pragma once
#include "outline.h"

constexpr double INSET_KEEP = 1.0;  // grid units of stroke width an inset always leaves

// Moves every edge of shape `amount` grid units into the filled area it bounds,
// point by point (curve control points with their curves). Where the filled area
// is thinner than 2 * amount + INSET_KEEP across, the points there move less,
// so that at least INSET_KEEP of it is left: hairlines and dots thin but stay.
// The outline must fill the same under the even-odd and the nonzero rule (no
// overlapping contours); the side of each contour that is filled is taken from
// the even-odd rule. An amount of 0 or less leaves shape as it is.
//
// Contours that touch (a seam: filled area on both sides of an edge) would
// come apart. With push_seams such edges move outwards instead, by the amount
// and a little more, into the neighbour; the result then overlaps there and
// must go through remove_overlaps again, which the answer true asks for.
// Without push_seams they stay where they are.
bool inset_outline(outline& shape, double amount, bool push_seams);
