// glyph_shape: one character's outline, as the driver's outline service gives
// it, turned into a Type 1 charstring placed like the character's PK bitmap.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fontdrv/fontdrv.h"
#include "outline/outline.h"
#include "type1/charstring.h"

// The furthest a charstring point lies from the origin, in font units: Type 1
// interpreters take no more. Points placed beyond it (outline points far
// outside the design grid) are moved onto it.
constexpr double GLYPH_REACH = 32000.0;

// Design units to font units: X = x * ax + bx, Y = y * ay + by (Y upwards).
struct glyph_placement {
    double ax, bx;
    double ay, by;
};

struct type1_glyph {
    byte_string charstring;   // plain (not yet encrypted)
    int32_t llx, lly, urx, ury; // bounding box of its points, font units
    bool empty;               // no contour with any area
};

// Widens the box llx lly urx ury to take in glyph g's box (or makes it g's box
// when `first`).
void widen_box(int32_t box[4], const type1_glyph& g, bool first);
// The outline held by the elements (contours from FE_MOVE to FE_CLOSE).
outline outline_of_elements(const fontdrv_element* elements, size_t count);
// Turns every contour so that its signed area (x right, y up) has the sign
// `outer_sign` when an even number of the other contours encloses it and the
// other sign when an odd number does: the nonzero rule then fills what the
// even-odd rule fills, for contours that do not cross.
void orient_by_depth(outline& shape, int outer_sign);
// Makes the glyph: degenerate contours dropped; contours oriented by depth and
// merged where they cross (remove_overlaps), in design units; placed; oriented
// for Type 1 (outer contours counter-clockwise); hsbw 0 `advance`, the
// contours, endchar.
type1_glyph make_glyph(const fontdrv_element* elements, size_t count, const glyph_placement& place,
                       int32_t advance);
// The glyph of an outline that already fills under the nonzero rule what it
// is meant to (a TrueType or OpenType glyph, overlapping contours and all):
// degenerate contours dropped, placed, every contour turned where the
// placed contours run clockwise on the whole (outer contours then run
// counter-clockwise, as Type 1 has them); hsbw 0 `advance`, endchar. Lines
// and curves that start or end along an axis take hlineto, vlineto, hvcurveto
// and vhcurveto (one number less per axis).
type1_glyph nonzero_glyph(const outline& shape, const glyph_placement& place, int32_t advance);
// The glyph of a bitmap (rows of (width + 7) / 8 bytes, 1 black) drawn as its
// pixels: rectangles of black runs. `place` maps columns and rows.
type1_glyph bitmap_glyph(const uint8_t* bitmap, int width, int height, const glyph_placement& place,
                         int32_t advance);
