// outline_gaps: widens or closes the narrow gaps between separate contours, for
// the few characters whose strokes nearly touch and that the driver's rendering
// joins where FreeType parts them, or parts where FreeType joins them.
#pragma once
#include "outline.h"

// Every end point of a segment (and the middle of every curve) that lies less
// than `reach` grid units from another contour, or from a part of its own
// contour far along it, moves with the control points beside it (a curve's
// middle: its two control points): apart, straight away from the nearest
// such point until it is `reach` away; or together, half a unit past it, so
// that the two overlap and must go through remove_overlaps. True when any
// point moved.
bool nudge_near_points(outline& shape, double reach, bool apart);
