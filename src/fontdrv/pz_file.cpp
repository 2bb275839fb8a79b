// pz_file: header checks, index and code table at open; locating a character.
// The header is read into a local record and committed to the driver state only
// when the whole open succeeds, so a refused file leaves nothing half-loaded.
#include "pz_file.h"

#include <cstring>

#include "file_io.h"
#include "fontdrv.h"
#include "outline_decode.h"

namespace {

// Header fields as read, before they are committed.
struct pz_header {
    int16_t version;        // 0..3
    int16_t first_char;     // >= 0
    int16_t last_char;      // >= first_char
    int16_t design_width;   // > 0
    int16_t design_height;  // > 0
    uint16_t record_size;   // version 2 only
};

}  // namespace

static bool read_word(driver_state& d, uint16_t& w)
{
    uint8_t b[2];
    if (!reader_bytes(d.reader, b, 2, d.status))
        return false;
    w = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

static bool read_int16(driver_state& d, int16_t& v)
{
    uint16_t w;
    if (!read_word(d, w))
        return false;
    v = static_cast<int16_t>(w);
    return true;
}

static uint32_t entry_at(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static uint32_t entry_offset(int version, uint32_t entry)
{
    return version == 0 ? (entry & pz::V0_OFFSET_MASK) : entry;
}

static bool bad_header(driver_state& d)
{
    d.status |= ST_BAD_HEADER;
    return false;
}

// Steps 5 to 9: magic and version, character range, design size, record size.
static bool read_header(driver_state& d, pz_header& h)
{
    uint16_t w0, w1;
    if (!read_word(d, w0) || !read_word(d, w1))
        return false;
    if (w0 < 0x8000) {
        h.version = 0;
        h.first_char = static_cast<int16_t>(w0);
        h.last_char = static_cast<int16_t>(w1);
    } else if (w0 == pz::FONT_MAGIC && w1 >= 1 && w1 <= 3) {
        h.version = static_cast<int16_t>(w1);
        if (!read_int16(d, h.first_char) || !read_int16(d, h.last_char))
            return false;
    } else {
        return bad_header(d);
    }
    if (h.first_char < 0 || h.last_char < h.first_char)
        return bad_header(d);
    if (!read_int16(d, h.design_width) || !read_int16(d, h.design_height))
        return false;
    if (h.design_width <= 0 || h.design_height <= 0)
        return bad_header(d);
    h.record_size = 0;
    if (h.version == 2 && !read_word(d, h.record_size))
        return false;
    return true;
}

// The index into the caller's area; every offset must be readable.
static bool read_index(driver_state& d, const pz_header& h, uint32_t entries,
                       uint8_t* index_area, uint16_t index_entries)
{
    if (entries > index_entries) {
        d.status |= ST_INDEX_FULL;
        return false;
    }
    if (!reader_bytes(d.reader, index_area, entries * 4, d.status))
        return false;
    for (uint32_t i = 0; i < entries; i++)
        if (entry_offset(h.version, entry_at(index_area + 4 * i)) >= PZ_MAX_OFFSET)
            return bad_header(d);
    return true;
}

// Version 3: the 4-byte table header, then n nodes of 4 bytes.
static bool read_code_table(driver_state& d)
{
    if (!reader_bytes(d.reader, d.code_table, 4, d.status))
        return false;
    uint8_t n = d.code_table[0];
    if (!reader_bytes(d.reader, d.code_table + 4, 4u * n, d.status))
        return false;
    d.code_nodes = n;
    prepare_code_table(d);
    return true;
}

static bool read_file_start(driver_state& d, pz_header& h, uint8_t* index_area,
                            uint16_t index_entries)
{
    if (!read_header(d, h))
        return false;
    uint32_t count = static_cast<uint32_t>(h.last_char - h.first_char) + 1;
    if (h.version == 2)
        return uint64_t(pz::HEADER_V2) + uint64_t(count) * h.record_size <= PZ_MAX_OFFSET ||
               bad_header(d);
    if (index_area && !read_index(d, h, count + 1, index_area, index_entries))
        return false;
    if (h.version != 3)
        return true;
    // Without an index area the table is still loaded: it follows the index.
    if (!index_area && !reader_seek(d.reader, pz::HEADER_V13 + 4 * (count + 1), d.status))
        return false;
    return read_code_table(d);
}

void pz_open(driver_state& d, const char* file_name, uint16_t work_size,
             uint8_t* index_area, uint16_t index_entries)
{
    if (d.reader.fd >= 0)
        fio_close(d.reader.fd);
    reader_reset(d.reader, -1, d.read_buffer, READ_BUFFER_SIZE, READ_BUFFER_BLOCKS);
    d.reader.eof_bit = ST_BAD_HEADER;  // a file that ends early is no glyph font file
    int fd = file_name ? fio_open(file_name) : -1;
    if (fd < 0) {
        d.status |= ST_IO_ERROR;
        return;
    }
    d.reader.fd = fd;
    pz_header h;
    if (!read_file_start(d, h, index_area, index_entries)) {
        fio_close(fd);
        d.reader.fd = -1;
        return;
    }
    d.font_version = h.version;
    d.char_count = h.last_char - h.first_char + 1;
    d.design_width = h.design_width;
    d.design_height = h.design_height;
    d.record_size = h.record_size;
    d.index_area = index_area;
    d.work_size = work_size;
    d.cur_char = -1;
    d.rotation_on = false;
}

void pz_close(driver_state& d)
{
    if (d.reader.fd < 0) {
        d.status |= ST_NOT_OPEN;
        return;
    }
    fio_close(d.reader.fd);
    d.reader.fd = -1;
}

// Entries i and i + 1: from the index area, or read into the work area's start.
static bool index_entries_of(driver_state& d, int i, uint32_t& e0, uint32_t& e1)
{
    const uint8_t* p;
    if (d.index_area) {
        p = d.index_area + 4 * i;
    } else {
        if (d.work_size < 8) {
            d.status |= ST_WORK_FULL;
            return false;
        }
        uint32_t header = d.font_version == 0 ? pz::HEADER_V0 : pz::HEADER_V13;
        if (!reader_seek(d.reader, header + 4u * uint32_t(i), d.status) ||
            !reader_bytes(d.reader, d.work, 8, d.status))
            return false;
        p = d.work;
    }
    e0 = entry_at(p);
    e1 = entry_at(p + 4);
    return true;
}

bool locate_char(driver_state& d, int i, char_location& loc)
{
    loc.dyn_f = 0;
    loc.black_first = false;
    if (d.font_version == 2) {
        loc.offset = pz::HEADER_V2 + static_cast<uint32_t>(i) * d.record_size;
        loc.length = d.record_size;
    } else {
        uint32_t e0, e1;
        if (!index_entries_of(d, i, e0, e1))
            return false;
        loc.offset = entry_offset(d.font_version, e0);
        loc.length = (e1 - e0) & 0xFFFF;
        if (d.font_version == 0) {
            loc.dyn_f = static_cast<int>(e0 >> pz::V0_DYNF_SHIFT) & 15;
            loc.black_first = (e0 & pz::V0_BLACK_FIRST) != 0;
        }
    }
    if (loc.offset >= PZ_MAX_OFFSET) {
        d.status |= ST_BAD_DATA;
        return false;
    }
    return reader_seek(d.reader, loc.offset, d.status);
}
