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

// Grid units of white that emboldening always leaves between two edges (a
// counter, the gap between two strokes): two pixels at 42 pixels per em, of
// which the driver fills about one. Gaps
// narrower than that in the design do not narrow at all.
constexpr double EMBOLDEN_KEEP = 12.0;

// The opposite of an inset: moves every edge `amount` grid units out of the
// filled area, point by point, so that strokes thicken evenly by 2 * amount.
// Where another edge lies outside within 2 * amount + EMBOLDEN_KEEP (across a
// counter or towards a neighbouring stroke), the points there move less and
// leave EMBOLDEN_KEEP open, so no counter closes and no two strokes run into
// one another. Same conditions on the outline as inset_outline; the result
// may overlap itself at sharp corners and wants remove_overlaps.
void embolden_outline(outline& shape, double amount);
