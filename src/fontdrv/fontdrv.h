// FONTDRV: the glyph font driver. One request record in, one status word out.
// Opens one ".pz" glyph font file at a time and renders single characters into
// one-bit bitmaps of any size. It allocates nothing but the drivers that
// fontdrv_new_driver makes, and never prints.
#pragma once
#include <cstdint>

// The status bits: name, value, and the host's wording.
#define FONTDRV_STATUS_BITS(X)                                                     \
    X(ST_UNSUPPORTED, 0x0001, "request not offered")                               \
    X(ST_IO_ERROR, 0x0002, "cannot open, position or read the font file")          \
    X(ST_BAD_HEADER, 0x0004, "not a glyph font file of version 0 to 3")            \
    X(ST_NOT_OPEN, 0x0008, "no glyph font file is open")                           \
    X(ST_CHAR_RANGE, 0x0010, "character index out of range")                       \
    X(ST_BAD_SIZE, 0x0020, "width or height not greater than 0")                   \
    X(ST_WORK_FULL, 0x0040, "work area too small")                                 \
    X(ST_INDEX_FULL, 0x0080, "index does not fit the index area")                  \
    X(ST_BAD_DATA, 0x0100, "character data disagrees with its length or rows")     \
    X(ST_ODD_CROSSINGS, 0x0200, "odd number of outline crossings in a row")        \
    X(ST_BAD_WINDOW, 0x0400, "row window does not fit")                            \
    X(ST_DOUBLE_REPEAT, 0x0800, "two repeat counts for one row")

enum : uint16_t {
#define FONTDRV_ENUM(name, value, text) name = value,
    FONTDRV_STATUS_BITS(FONTDRV_ENUM)
#undef FONTDRV_ENUM
};

// Service codes.
enum : uint8_t {
    FD_OPEN = 0,
    FD_UNPACK = 1,
    FD_CLOSE = 2,
    FD_UNPACK_STREAM = 3,
    FD_ROTATION = 4,
    FD_ROW_WINDOW = 5,
    FD_OUTLINE = 16,
    FD_INSTALL_CHECK = 255,
};

// Service 3: a character in the caller's own open file.
struct fontdrv_stream_block {
    int16_t design_width;   // > 0
    int16_t design_height;  // > 0
    int file_handle;        // the caller's open file; -1 none
    uint8_t* buffer;        // the caller's read buffer
    uint16_t buffer_size;   // its size
    uint16_t buffer_pos;    // next position in it (in, out)
    int32_t buffer_block;   // file block it holds, -1 none (in, out)
    uint8_t* work_area;     // work area; its first 8 bytes take a two-entry index
    uint16_t work_size;     // its size
    uint16_t packing;       // high byte dyn_f, low byte non-zero: first run black
    uint16_t data_length;   // bytes of the character's data
};

// Service FD_OUTLINE: one element of a character's outline, in design units
// (x to the right, y downwards), as the decoder hands it to the rasterizer.
// A contour is FE_MOVE, then FE_LINE and FE_CURVE elements, then FE_CLOSE.
enum : uint8_t { FE_MOVE, FE_LINE, FE_CURVE, FE_CLOSE };
struct fontdrv_element {
    uint8_t kind;           // FE_*
    int32_t x[3];           // FE_MOVE, FE_LINE: the point in [0]; FE_CURVE: the control
    int32_t y[3];           // points in [0] and [1], the end point in [2]
};

// The request record; fields a service does not name are ignored by it.
struct fontdrv_request {
    uint8_t service;        // FD_*
    uint8_t flags;          // unpack: bit 0 transpose, bits 1-2 smoothing; rotation: 0 off
    const char* file_name;  // open: the file to open (a native path)
    uint16_t work_size;     // open: size of every later work area
    uint8_t* index_area;    // open: receives (char_count + 1) x 4 bytes, or nullptr
    uint16_t index_entries; // open: room in index_area, in 4-byte entries
    int16_t char_index;     // unpack: from 0 at the file's first character
    int16_t width;          // unpack: bitmap width in pixels, > 0
    int16_t height;         // unpack: bitmap height in pixels, > 0
    uint8_t* bitmap;        // unpack: rows of (columns + 7) / 8 bytes, MSB leftmost
    uint32_t bitmap_size;   // unpack: bytes the bitmap holds; 0 = just the bitmap asked for.
                            // Room for ((height + 7) / 8) x width bytes lets a bitmap
                            // character take the two-step enlargement at any proportions
    uint8_t* work_area;     // unpack: work_size bytes of scratch
    fontdrv_stream_block* stream_block; // service 3
    int16_t sine;           // rotation: sine x 32767
    int16_t cosine;         // rotation: cosine x 32767
    uint16_t box_width;     // rotation: box before (in) and after (out) rotation;
    uint16_t box_height;    // outline (out): the design grid of the font
    int16_t first_row;      // row window
    int16_t last_row;
    fontdrv_element* elements; // outline: the caller's buffer for the elements
    uint32_t element_room;  // outline: elements it holds
    uint32_t element_count; // outline (out): elements of the character; above
                            // element_room only the first element_room are stored
    uint16_t status;        // out: 0 success, else ST_* bits
};

// One driver: its open glyph font file, its settings and its state
// (driver_state.h). Drivers are independent of each other, so threads that
// render at the same time each use their own.
struct driver_state;
// A new driver with its initial state (no font open), or nullptr without memory.
driver_state* fontdrv_new_driver();
// Closes the driver's font, if any, and releases it.
void fontdrv_delete_driver(driver_state* driver);
// Performs the request on `driver`; returns status (also stored in request.status).
uint16_t fontdrv_entry(driver_state& driver, fontdrv_request& request);
// The same on the driver that the module keeps for callers with one thread.
uint16_t fontdrv_entry(fontdrv_request& request);

// What an outline unpack leaves to the next one, and a character may start
// from: the pen in design units and the last point on the working grid. A
// caller that hands the characters of one sequence to several drivers passes
// it on with these, or tells with fontdrv_moved_carry whether a character
// starts from it at all.
struct fontdrv_carry {
    uint16_t design_x, design_y;  // the pen
    int64_t cur_x, cur_y;         // the last point
};
fontdrv_carry fontdrv_get_carry(const driver_state& driver);
void fontdrv_set_carry(driver_state& driver, const fontdrv_carry& carry);
// `carry` with the pen moved by half the design grid of the open font and the
// point by as much again: a character that starts from either comes out
// differently from the two.
fontdrv_carry fontdrv_moved_carry(const driver_state& driver, const fontdrv_carry& carry);
