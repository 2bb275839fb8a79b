// outline_service: service FD_OUTLINE, a character's outline as lines and curves
// in design units, for hosts that write outline fonts.
#pragma once

#include "driver_state.h"
#include "fontdrv.h"

// Decodes character q.char_index of the open outline font into q.elements (at
// most q.element_room of them) and sets q.element_count, and q.box_width and
// q.box_height to the font's design grid. Statuses: ST_NOT_OPEN,
// ST_UNSUPPORTED (a version-0 font), ST_CHAR_RANGE, ST_WORK_FULL (more elements
// than room; the count is still the whole character's), and those of decoding
// (ST_IO_ERROR, ST_BAD_DATA). The pen that the decoder keeps from one character
// to the next is left as the last unpack left it.
void outline_service(driver_state& d, fontdrv_request& q);
