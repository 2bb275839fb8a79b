// driver_render: glyphs of a .pz file as molveran's driver renders them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "outline.h"

struct driver_state;

struct driver_font {
    driver_state* driver = nullptr;   // its own driver (made by driver_open), so that
                                      // threads can each render from their own file
    int version = -1;               // from the file's header
    int first_char = 0;             // number of character 0
    int char_count = 0;
    std::vector<uint8_t> index_area;  // the driver's index, room for every character
    std::vector<uint8_t> work_area;   // 65520 bytes, as molveran passes
    std::vector<uint8_t> bitmap;      // the driver's output rows
};

// Opens path in the font's driver (made on first use), as molveran does but with
// room for any index.
// Returns the driver's status (0 success); a header that cannot be read gives
// ST_IO_ERROR or ST_BAD_HEADER without asking the driver.
uint16_t driver_open(driver_font& font, const std::string& path);

// Character i (from 0) at width x height with the flags molveran uses (6).
uint16_t driver_unpack(driver_font& font, int i, int width, int height, mono_bitmap& out);
// The same, leaving the driver's rows in font.bitmap.
uint16_t driver_unpack_rows(driver_font& font, int i, int width, int height);

// Closes the file and releases the driver.
void driver_close(driver_font& font);
