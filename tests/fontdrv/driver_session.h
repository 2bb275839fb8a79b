// driver_session: drives FONTDRV through its request record for one test, and
// shows bitmaps as ASCII-art rows ('#' black, '.' white).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fontdrv/fontdrv.h"

using art = std::vector<std::string>;

struct driver_session {
    std::vector<uint8_t> index = std::vector<uint8_t>(4 * 4000);  // index area
    std::vector<uint8_t> work = std::vector<uint8_t>(65520);       // work area
    std::vector<uint8_t> bitmap;  // result of the last unpack
    int columns = 0;              // its columns
    int rows = 0;                 // its rows

    ~driver_session() { close(); }
    // Service 0; without an index area when with_index is false.
    uint16_t open(const std::string& path, bool with_index = true, uint16_t work_size = 65520);
    // Service 1 into a bitmap of `out_rows` rows (default: all), first filled with 0xAA.
    // With `room`, the bitmap holds that many bytes and the request says so.
    uint16_t unpack(int char_index, int width, int height, int flags = 0, int out_rows = -1,
                    uint32_t room = 0);
    uint16_t close();
    uint16_t window(int first_row, int last_row);
    uint16_t rotate(int sine, int cosine, int box_width, int box_height, int flags = 1);
    art picture() const;
};

// A request for `service` with every other field cleared.
fontdrv_request make_request(uint8_t service);
// ASCII-art rows of a bitmap.
art picture_of(const uint8_t* bitmap, int columns, int rows);
