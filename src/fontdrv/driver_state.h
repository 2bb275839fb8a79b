// driver_state: the record of one FONTDRV's state, shared by the driver's modules.
// fontdrv.cpp keeps one instance for fontdrv_entry(request) and makes more with
// fontdrv_new_driver; each procedure is handed the one it works on.
#pragma once
#include <cstdint>

#include "block_reader.h"
#include "pz_format.h"
#include "ratio.h"

// Bytes per block of the driver's own buffer: a glyph's data is read from it
// with a system call for about every twenty glyphs instead of one or two each.
constexpr uint16_t READ_BUFFER_SIZE = 16384;
constexpr uint32_t READ_BUFFER_BLOCKS = READER_MAX_OFFSET / READ_BUFFER_SIZE;
constexpr int16_t WINDOW_LAST_RESET = 32766;  // last_row after every unpack
constexpr int CODE_PAIR_BITS = 12;  // version 3: input bits of a lookup of up to two codes
constexpr uint16_t PLAIN_CHUNK = 1024;  // bytes descrambled or decoded ahead at a time

// bit_masks[n]: the n low bits of a byte set (the partial bytes of a run of pixels).
inline constexpr uint8_t bit_masks[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

struct driver_state {
    // The open glyph font file.
    block_reader reader;                  // reader over it; reader.fd -1: no font open
    uint8_t read_buffer[READ_BUFFER_SIZE];// the driver's own block buffer
    int16_t font_version;                 // version of the file opened last, 0..3 [0]
    int32_t char_count;                   // characters in the open file, 1..32768 [0]
    int16_t design_width;                 // design grid width, > 0 once open [0]
    int16_t design_height;                // design grid height, > 0 once open [0]
    uint16_t record_size;                 // version 2: bytes per character record [0]
    uint8_t* index_area;                  // the caller's copy of the index, or nullptr [nullptr]
    uint16_t work_size;                   // bytes of every unpack's work area [0]
    uint8_t code_table[pz::CODE_TABLE_BYTES]; // version 3: header, then nodes 1..n [0]
    uint8_t code_nodes;                   // version 3: n, the nodes in code_table [0]
    uint8_t code_fast_bits[256];          // version 3: bits of the code that the next 8
                                          // input bits begin with, 0 when longer than 8 [0]
    uint8_t code_fast_byte[256];          // version 3: the byte that code decodes to [0]
    uint8_t code_fast_node[256];          // version 3: for longer codes, the node the 8
                                          // bits lead to; 0 when they leave the table [0]
    uint32_t code_pairs[1u << CODE_PAIR_BITS]; // version 3: the codes that the next 12 input
                                          // bits begin with, up to two whole ones: the bits
                                          // they take in bits 0-3, the first code's in 4-7,
                                          // its byte in 8-15, the second's in 16-23, the codes
                                          // (1, 2) in 24-25; 0 when the first code is longer
                                          // than 12 bits or leaves the table [0]

    // The unpack under way.
    int16_t cur_char;                     // its char_index; -1 after open [-1]
    int16_t req_width;                    // requested width in pixels
    int16_t req_height;                   // requested height in pixels
    bool transpose;                       // flags & 1: rows and columns exchanged
    uint8_t smoothing;                    // flags & 6: bitmap enlarging path
    uint8_t* bitmap;                      // the caller's bitmap
    uint8_t* work;                        // the caller's work area of work_size bytes

    // Row window (service 5), for the next outline unpack.
    int16_t first_row;                    // first character row produced [0]
    int16_t last_row;                     // last character row produced [32766]

    // Rotation (service 4).
    bool rotation_on;                     // outline characters are turned [false]
    int16_t sine;                         // sine of the angle x 32767 [0]
    int16_t cosine;                       // cosine of the angle x 32767 [0]
    uint16_t rot_box_width;               // character box before turning [0]
    uint16_t rot_box_height;              // [0]
    uint16_t rot_width;                   // bitmap size that holds the turned box [0]
    uint16_t rot_height;                  // [0]

    // Outline decoder: the scaling of the unpack under way.
    uint16_t box_width;                   // character box: request size, or rotation box
    uint16_t box_height;
    uint16_t grid_width;                  // working grid: max(design_width, box_width)
    uint16_t grid_height;                 // max(design_height, box_height)
    ratio design_to_grid_x;               // grid_width / design_width
    ratio design_to_grid_y;               // grid_height / design_height
    ratio grid_to_box_x;                  // box_width / grid_width
    ratio grid_to_box_y;                  // box_height / grid_height
    uint16_t scaled_box_width;            // the box and design size these ratios were
    uint16_t scaled_box_height;           // made for (grid_width 0: none yet)
    uint16_t scaled_design_width;
    uint16_t scaled_design_height;
    // Outline decoder: byte source of the character under way.
    uint32_t data_left;                   // bytes of the character's data still allowed
    bool length_checked;                  // versions 1, 3: data_left must end at 0
    bool data_ended;                      // the data ran out: the outline ends here
    uint16_t key_pos;                     // versions 1, 2: the pair of positions in
                                          // key_table_a and key_table_b, 0..322, of
                                          // the next byte taken from the reader
    uint8_t plain[PLAIN_CHUNK];           // bytes taken from the held block and
                                          // descrambled or decoded ahead, not yet used
    uint16_t plain_used[PLAIN_CHUNK];     // version 3: bits taken up to each of them
    uint32_t chunk_left;                  // version 3: data_left when the chunk began
    uint8_t chunk_bits;                   // version 3: bits then left in code_byte
    uint16_t plain_pos;                   // next of them
    uint16_t plain_end;                   // how many there are
    uint8_t code_byte;                    // version 3: input byte being taken apart
    uint8_t code_mask;                    // version 3: mask of its next bit; 0 none left
    bool in_run;                          // a point run (EL_RUN) is open
    // Outline decoder: kept from one unpack to the next.
    uint16_t design_x;                    // pen in design units [0]
    uint16_t design_y;                    // [0]
    int64_t cur_x;                        // last point delivered, on the working grid [0]
    int64_t cur_y;                        // [0]

    uint16_t status;                      // status word of the request under way
};

// Puts every field at its initial value (no font open).
void driver_init(driver_state& d);
