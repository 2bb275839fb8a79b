// pk_reader: a strict PK file and raster decoder for the tests. Every function
// returns "" on success or a description of the first fault it met.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry of a packed raster, in the order read.
struct pk_entry {
    int repeat;     // 1: a repeat count (nybble 15 gives 1), 0: a run count
    uint32_t value; // pixels of the run, or further copies of the row
    bool operator==(const pk_entry& o) const { return repeat == o.repeat && value == o.value; }
};

// One character packet.
struct pk_char {
    int flag;                     // the flag byte
    int dyn_f;                    // flag >> 4; 14 is the raw form
    int first_black;              // the turn_on bit (flag & 8)
    int form;                     // 0 short, 1 extended short, 2 long
    uint32_t packet_length;       // as read: bytes after the cc field
    int cc;                       // character code
    uint32_t tfm;                 // TFM width field
    int32_t dx;                   // escapement as stored (long form: 16.16 pixels)
    int32_t dy;                   // vertical escapement (long form only, else 0)
    int width;                    // bitmap width
    int height;                   // bitmap height
    int hoff;                     // horizontal offset, signed
    int voff;                     // vertical offset, signed
    std::vector<uint8_t> raster;  // the raster bytes of the packet
    std::vector<uint8_t> bitmap;  // decoded: height rows of (width + 7) / 8 bytes, spare bits 0
    std::vector<pk_entry> entries; // packed rasters: the run and repeat counts as read
};

// A whole PK file.
struct pk_file {
    int id;                      // identification byte
    std::string comment;         // preamble comment
    uint32_t ds;                 // design size
    uint32_t cs;                 // checksum
    uint32_t hppp;               // horizontal pixels per point, 16.16
    uint32_t vppp;               // vertical pixels per point, 16.16
    std::vector<pk_char> chars;  // character packets in file order
    int specials;                // xxx and yyy commands met
    int no_ops_after_post;       // pk_no_op bytes that follow pk_post
    size_t length;               // file length in bytes
};

// Decodes a raster of `length` bytes into `bitmap` (rows of (width + 7) / 8 bytes,
// spare bits 0); for packed rasters the entries read go to `entries` if given.
// Trailing bytes, a non-zero pad nybble or unused raw bits count as faults.
std::string pk_decode_raster(const uint8_t* raster, size_t length, int dyn_f, int first_black,
                             int width, int height, std::vector<uint8_t>* bitmap,
                             std::vector<pk_entry>* entries = nullptr);
// Parses a PK file held in memory.
std::string pk_read_bytes(const std::vector<uint8_t>& bytes, pk_file* out);
// Reads and parses a PK file.
std::string pk_read_file(const std::string& path, pk_file* out);
