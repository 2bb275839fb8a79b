// bitmap_pack: one character bitmap of a version-0 glyph font file, packed with
// PK run and repeat counts under its cheapest dyn_f, or raw when that is shorter.
#pragma once
#include <cstdint>
#include <vector>

#include "outline.h"

constexpr int HOST_WORK_SIZE = 65520;  // the work area molveran passes to every unpack

struct packed_bitmap {
    int dyn_f = 0;             // 0..13 packed, 14 raw
    bool first_black = false;  // the first run count is a black run (packed form)
    std::vector<uint8_t> data;
};

packed_bitmap pack_bitmap(const mono_bitmap& bitmap);

// Bytes of the driver's row-run list for this bitmap as the packing stores it
// (the closing word included); must not exceed the work area of an unpack.
int row_run_bytes(const mono_bitmap& bitmap, const packed_bitmap& packed);
