// contour_union: makes an outline fit for the even-odd fill of the driver.
// Fonts fill by the nonzero winding rule, so their strokes may overlap, cross
// themselves or lie inside one another; under even-odd such places would come
// out white.
#pragma once
#include "outline.h"

enum union_result {
    UNION_UNCHANGED,  // the outline fills the same under both rules
    UNION_MERGED,     // contours were rebuilt or dropped
    UNION_FAILED,     // the overlaps could not be resolved (or cross in numbers that no glyph
                      // has); the outline is left as it was
};

// Rewrites shape so that the even-odd rule fills exactly the area the nonzero
// rule filled: crossing contours are replaced by the boundary of their union
// (curves kept as pieces of the original cubics), contours inside filled area
// are dropped.
union_result remove_overlaps(outline& shape);
