/*
 * Drives the font driver through request structures. Opening first reads the file's own header,
 * because the index area must be sized from the character count before the driver is asked to open
 * the file. Each unpack then lends the driver the buffers held in driver_font, so one driver_font
 * must not serve two calls at once.
 */
#include "driver_render.h"

#include <cstdio>

#include "bitmap_compare.h"
#include "fontdrv/fontdrv.h"
#include "fontdrv/pz_format.h"

namespace {

constexpr uint16_t WORK_SIZE = 65520;
constexpr int UNPACK_FLAGS = 6;  // no transpose, both smoothing bits, as the generation run

// Little-endian and signed: bytes FF FF give -1.
int word_at(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// With the magic word the first and last character numbers stand at bytes 4 and 6, without it at 0
// and 2, and the version is then 0. Numbers 10 and 12 make 3 characters.
bool read_header(driver_font& font, const std::string& path) {
    uint8_t h[12] = {0};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t got = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    if (got < 8) return false;
    const bool magic = static_cast<uint16_t>(word_at(h)) == pz::FONT_MAGIC;
    if (magic && got < 12) return false;
    font.version = magic ? word_at(h + 2) : 0;
    font.first_char = word_at(h + (magic ? 4 : 0));
    font.char_count = word_at(h + (magic ? 6 : 2)) - font.first_char + 1;
    return true;
}

}  // namespace

uint16_t driver_open(driver_font& font, const std::string& path) {
    if (!font.driver) font.driver = fontdrv_new_driver();
    if (!font.driver) return ST_WORK_FULL;
    if (!read_header(font, path)) return ST_IO_ERROR;
    if (font.char_count < 1) return ST_BAD_HEADER;
    // Four bytes an entry, with one entry more than there are characters; index_entries below must
    // state the same count.
    font.index_area.assign(4 * (static_cast<size_t>(font.char_count) + 1), 0);
    font.work_area.assign(WORK_SIZE, 0);
    fontdrv_request r{};
    r.service = FD_OPEN;
    r.file_name = path.c_str();
    r.work_size = WORK_SIZE;
    r.index_area = font.index_area.data();
    r.index_entries = static_cast<uint16_t>(font.char_count + 1);
    return fontdrv_entry(*font.driver, r);
}

uint16_t driver_unpack(driver_font& font, int i, int width, int height, mono_bitmap& out) {
    const uint16_t status = driver_unpack_rows(font, i, width, height);
    // The rows are converted whatever the status, so a caller must check it before using out.
    out = from_packed_rows(font.bitmap.data(), width, height);
    return status;
}

uint16_t driver_unpack_rows(driver_font& font, int i, int width, int height) {
    font.bitmap.assign(static_cast<size_t>((width + 7) / 8) * height, 0);
    fontdrv_request r{};
    r.service = FD_UNPACK;
    r.flags = UNPACK_FLAGS;
    r.char_index = static_cast<int16_t>(i);
    r.width = static_cast<int16_t>(width);
    r.height = static_cast<int16_t>(height);
    r.bitmap = font.bitmap.data();
    r.work_area = font.work_area.data();
    if (!font.driver) return ST_NOT_OPEN;
    return fontdrv_entry(*font.driver, r);
}

void driver_close(driver_font& font) {
    fontdrv_delete_driver(font.driver);
    // Cleared so that a later driver_open makes a new driver and an unpack before that returns
    // ST_NOT_OPEN.
    font.driver = nullptr;
}
