// outline_simplify: fewer segments for the same shape, for the Type 1 fonts.
// A TrueType curve is a chain of quadratics, each stored as the equal cubic;
// a chain that joins smoothly can mostly be drawn as one cubic within a
// fraction of a font unit, and straight lines through points on one line as
// one line.
#pragma once
#include "outline.h"

// Replaces each run of curve segments that join smoothly by as few cubics as
// fit it within `tolerance` (in the outline's units, both ways: every point
// of the run within `tolerance` of the new curve and every point of the new
// curve within `tolerance` of the run), and each run of lines whose inner
// points lie within `tolerance` of the line from its start to its end by that
// line; a last line back to the start goes. Contours keep their start point.
// With line_tolerance > 0, a run of curves that a line follows within
// line_tolerance, both ways, becomes that line.
void simplify_outline(outline& shape, double tolerance, double line_tolerance = 0);
