// outline_stream: one character's outline as the element stream of outline glyph
// font files (before scrambling or prefix coding).
#pragma once
#include <cstdint>
#include <vector>

#include "outline.h"

// Rounds every point to the design grid (clamped to 0..DESIGN_GRID - 1) and writes
// each contour as EL_ABSOLUTE, lines (EL_RELATIVE, or EL_RUN for three or more in a
// row) and curves (EL_CURVE), closed by EL_END; a final EL_END ends the character.
// Points equal to the pen are left out, as is a last line back to the start; a
// contour that shrinks to one point is dropped. An empty outline gives just FF.
std::vector<uint8_t> outline_stream(const outline& shape);
