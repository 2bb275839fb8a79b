// pk_glyphs: renders and encodes the characters of one PK file at a time into
// memory: the character packets, ready to be written, or the failure that
// stopped them. A glyph maker has its own driver and buffers, so several can
// work at once on different files, each on its own thread, without locks.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvi/dvi_io.h"
#include "fontdrv/fontdrv.h"
#include "pk/catalogue.h"
#include "pk/pk_metrics.h"

struct font_entry;

// Records per PK file: record j is character j % 128 of PK file j / 128.
constexpr int32_t PK_FILE_RECORDS = 128;

// The characters of one PK file as a glyph maker leaves them.
struct pk_slice {
    int file_no;                  // the PK file
    int32_t first, end;           // its records first .. end - 1
    std::vector<uint8_t> packets; // the character packets made, in order
    std::vector<size_t> ends;     // where the packet of each record made ends in packets
    std::vector<pk_char_metrics> sizes; // the fields of each packet made, in order
    std::vector<int32_t> empty;   // the records made whose glyph is all white, in order
    int32_t failed_at;            // the record that failed, or end when none did
    bool failed_early;            // it failed before the PK file would be begun (sizes, kind,
                                  // glyph font), not in the unpack, the encoder or the packet
    char message[OPEN_MESSAGE_CAP]; // the failure's message, "" when none
    bool needs_start;             // stopped at record `first`, whose glyph depends on what the
                                  // glyph before it left in the driver: make it again from there
    fontdrv_carry carry_end;      // what the last glyph left in the driver
};

// The pixel sizes and factors that all glyph makers share (read only).
struct glyph_scales {
    double x_factor;              // pixels per DVI unit, horizontally
    double y_factor;              // pixels per 2^-20 point, vertically
};

// One glyph maker: what make_slice keeps from one record, and one file, to
// the next. Sizes are worked out again whenever the placeholder font or the
// kind changes, and the glyph font file whenever the kind changes.
struct glyph_maker {
    driver_state* driver;         // its own glyph font driver, or nullptr [nullptr]
    uint8_t* index_area;          // the driver's index area, INDEX_BUFFER_SIZE bytes
    uint8_t* wide_index_area;     // the same for wide glyph font files, made on first need
    uint8_t* work;                // the driver's work area, DVI_BUFFER_SIZE bytes
    uint8_t* raster;              // the encoder's output, PK_OUT_SIZE bytes
    uint8_t* bitmap;              // the bitmap of the current sizes, or nullptr
    bool glyph_font_open;         // the driver holds the glyph font of current_source
    char font_shown[GLYPH_FONT_SHOWN_CAP]; // that glyph font file, as messages name it
    int current_source;           // glyph source (glyph_sources.h) whose sizes are in force,
                                  // -1 none
    font_number last_font;        // input font whose sizes are in force, FONT_NONE none
    const font_entry* font;       // its entry
    int16_t w, h;                 // bitmap asked of the driver
    int16_t hoff, voff;           // PK offsets of every character
    double char_width;            // advance width, points
    size_t bitmap_size;           // bytes of bitmap
    uint8_t* spare;               // bitmap_size bytes: a second rendering, or nullptr
    int32_t carry_for;            // the record whose glyph the driver's carry was left for
                                  // (the one after its last glyph), -1 unknown [0]
};

// Allocates the maker's driver and buffers; false without memory.
bool glyph_maker_start(glyph_maker& m);
// Closes its glyph font and releases everything (also after a failed start).
void glyph_maker_stop(glyph_maker& m);
// Makes the packets of PK file s.file_no into s (its records from used_chars),
// up to the first failure. With `stop` set it gives up between two records
// (the slice then counts as failed, with no message). An outline character may
// start from the pen that the character before it left (fontdrv_carry): when
// the maker did not make the record before the file's first, it renders that
// glyph from two carries, and when they differ it stops with needs_start.
// Every glyph it delivers is thus the one a single maker working through all
// records in order renders.
void make_slice(glyph_maker& m, const glyph_scales& scales, pk_slice& s, const std::atomic<bool>& stop);
