// pk_metrics: the record that the PK generation keeps of every generated font
// it wrote, in memory: the preamble's design size, checksum and resolution,
// and per character its code, TFM width, escapement, bitmap size and offsets,
// exactly as they went into the PK file. The TFM files and the Type 1 fonts
// are made from these records, never from a PK file read back under its final
// name (another process may have replaced it), so every file of a run carries
// the checksum and the sizes of the fonts that this run made.
#pragma once
#include <cstdint>
#include <vector>

// One character packet, without its raster.
struct pk_char_metrics {
    int cc;          // character code
    uint32_t tfm;    // TFM width, fix_word relative to the font's size
    int32_t dx;      // escapement, whole pixels
    int width;       // bitmap columns
    int height;      // bitmap rows
    int hoff;        // columns from the bitmap's left edge to the reference point
    int voff;        // rows from the bitmap's top edge to the reference point
};

// One generated font.
struct pk_metrics {
    uint32_t ds;      // design size, 2^-20 points
    uint32_t cs;      // checksum
    uint32_t hppp;    // pixels per point at the design size, 16.16, horizontally
    uint32_t vppp;    // the same, vertically
    std::vector<pk_char_metrics> chars;  // in file order
};
