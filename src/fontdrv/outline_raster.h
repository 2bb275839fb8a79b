// outline_raster: renders one outline character (versions 1 to 3) into the bitmap.
#pragma once

#include "driver_state.h"

// Unpack of an outline character for the request values held in d (size, flags,
// bitmap, work area, window, rotation): set-up, contour walk, fill, end check.
void unpack_outline(driver_state& d);
