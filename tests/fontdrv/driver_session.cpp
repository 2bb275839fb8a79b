// driver_session: the request record filled for each service.
#include "driver_session.h"

// Turns each call of a test into a zeroed request record, fills in the fields that service uses
// and returns the status of fontdrv_entry. The session owns the buffers the record points to.
// unpack also stores the bitmap and its dimensions, which picture later turns into text, so
// picture shows the last unpack.
fontdrv_request make_request(uint8_t service)
{
    fontdrv_request q{};
    q.service = service;
    return q;
}

uint16_t driver_session::open(const std::string& path, bool with_index, uint16_t work_size)
{
    fontdrv_request q = make_request(FD_OPEN);
    q.file_name = path.c_str();
    q.work_size = work_size;
    // Without an index the area stays null and its entry count 0.
    if (with_index) {
        q.index_area = index.data();
        q.index_entries = uint16_t(index.size() / 4);
    }
    return fontdrv_entry(q);
}

uint16_t driver_session::unpack(int char_index, int width, int height, int flags, int out_rows,
                                uint32_t room)
{
    // Bit 0 of flags swaps the axes: 13 x 5 becomes 5 columns by 13 rows.
    columns = flags & 1 ? height : width;
    rows = flags & 1 ? width : height;
    if (out_rows >= 0)
        rows = out_rows;
    // Rows are padded to whole bytes: 13 columns by 5 rows take 2 x 5 = 10 bytes.
    size_t asked = size_t((columns + 7) / 8) * size_t(rows > 0 ? rows : 0);
    bitmap.assign(room > asked ? room : asked, 0xAA);
    fontdrv_request q = make_request(FD_UNPACK);
    q.bitmap_size = room;
    q.char_index = int16_t(char_index);
    q.width = int16_t(width);
    q.height = int16_t(height);
    q.flags = uint8_t(flags);
    // An empty vector may give a null pointer, which could fail for the wrong reason.
    q.bitmap = bitmap.empty() ? work.data() : bitmap.data();
    q.work_area = work.data();
    return fontdrv_entry(q);
}

uint16_t driver_session::close()
{
    fontdrv_request q = make_request(FD_CLOSE);
    return fontdrv_entry(q);
}

uint16_t driver_session::window(int first_row, int last_row)
{
    fontdrv_request q = make_request(FD_ROW_WINDOW);
    q.first_row = int16_t(first_row);
    q.last_row = int16_t(last_row);
    return fontdrv_entry(q);
}

uint16_t driver_session::rotate(int sine, int cosine, int box_width, int box_height, int flags)
{
    fontdrv_request q = make_request(FD_ROTATION);
    q.flags = uint8_t(flags);
    q.sine = int16_t(sine);
    q.cosine = int16_t(cosine);
    q.box_width = uint16_t(box_width);
    q.box_height = uint16_t(box_height);
    return fontdrv_entry(q);
}

art picture_of(const uint8_t* bitmap, int columns, int rows)
{
    art out;
    int row_bytes = (columns + 7) / 8;
    for (int r = 0; r < rows; r++) {
        std::string line;
        // The top bit is the leftmost pixel: column 9 is mask 0x40 of byte 1.
        for (int c = 0; c < columns; c++)
            line += bitmap[r * row_bytes + c / 8] & (0x80 >> (c % 8)) ? '#' : '.';
        out.push_back(line);
    }
    return out;
}

art driver_session::picture() const { return picture_of(bitmap.data(), columns, rows); }
