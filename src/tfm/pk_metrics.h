// pk_metrics: the sizes that a finished PK file carries, read back from it: the
// preamble's design size, checksum and resolution, and per character its code,
// TFM width, escapement, bitmap size and offsets. The TFM files and the Type 1
// fonts are made from these, so they agree with the PK characters exactly.
#pragma once
#include <cstdint>
#include <string>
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

struct pk_metrics {
    uint32_t ds;      // design size, 2^-20 points
    uint32_t cs;      // checksum
    uint32_t hppp;    // pixels per point at the design size, 16.16, horizontally
    uint32_t vppp;    // the same, vertically
    std::vector<pk_char_metrics> chars;  // in file order
};

// Reads the PK file `path`; "" on success, else what is wrong with it.
std::string read_pk_metrics(const char* path, pk_metrics& out);
// The same for a PK file held in memory.
std::string parse_pk_metrics(const std::vector<uint8_t>& bytes, pk_metrics& out);
