// fontdrv: the entry, the dispatch of services, the checks and set-up of every
// unpack, and the services that need no module of their own (3, 4, 5, 255).
#include "fontdrv.h"

#include "bitmap_decode.h"
#include "bitmap_scale.h"
#include "driver_state.h"
#include "outline_service.h"
#include "outline_raster.h"
#include "pz_file.h"

#include <new>

// Takes one request record, runs the service it names on a driver_state and returns the status
// word, which is also stored in the request. Every request starts from status 0, and the helpers
// report by setting bits in drv.status. An unpack passes its checks, copies the request into the
// driver and then goes to the bitmap or the outline path by font version. Open files, rotation,
// the row window and the pen live in the driver between requests, so the order of requests
// matters: open first, then rotation or window, then unpack.
static driver_state own_driver;          // the driver of fontdrv_entry(request)
static bool own_driver_ready = false;    // own_driver holds its initial values

// Bytes of the bitmap of a request: rows of (columns + 7) / 8 bytes.
static uint32_t bitmap_bytes(int16_t width, int16_t height, bool transpose)
{
    // Transposing swaps the two sizes before the rounding, so the byte count changes too: 10 x 3
    // pixels take 2 x 3 = 6 bytes, transposed 1 x 10 = 10.
    uint32_t columns = static_cast<uint32_t>(transpose ? height : width);
    uint32_t rows = static_cast<uint32_t>(transpose ? width : height);
    return (columns + 7) / 8 * rows;
}

// Decodes a version-0 character whose data the reader stands at, then scales it.
static void render_bitmap_char(driver_state& drv, block_reader& r, const bitmap_source& src,
                               const fontdrv_request& q)
{
    // The decoder leaves its runs in the work area. Only a read failure or a full work area stops
    // here; a character marked ST_BAD_DATA is still scaled and drawn.
    decode_bitmap_char(src, r, drv.status);
    if (drv.status & (ST_IO_ERROR | ST_WORK_FULL))
        return;
    scale_job job;
    // Runs and scratch space start at the same address, so the scaler finds its input at the front
    // of the area it works in.
    job.runs = src.work;
    job.work = src.work;
    job.work_end = src.work_end;
    job.design_width = static_cast<int16_t>(src.design_width);
    job.design_height = static_cast<int16_t>(src.design_height);
    job.width = q.width;
    job.height = q.height;
    job.transpose = q.flags & 1;
    job.smoothing = q.flags & 6;
    job.bitmap = q.bitmap;
    uint32_t asked = bitmap_bytes(q.width, q.height, q.flags & 1);
    // A bitmap_size of 0 becomes the size of the bitmap asked for; a larger value is passed on,
    // which tells the scaler of the extra room.
    job.bitmap_size = q.bitmap_size > asked ? q.bitmap_size : asked;
    job.general_only = false;
    drv.status |= scale_bitmap_char(job);
}

static void unpack_bitmap(driver_state& drv, const fontdrv_request& q)
{
    char_location loc;
    if (!locate_char(drv, drv.cur_char, loc))
        return;
    bitmap_source src;
    src.data_left = loc.length;
    src.dyn_f = loc.dyn_f;
    src.black_first = loc.black_first;
    src.design_width = drv.design_width;
    src.design_height = drv.design_height;
    src.work = drv.work;
    src.work_end = drv.work + drv.work_size;
    render_bitmap_char(drv, drv.reader, src, q);
}

// Service 1. The checks run in this order; the first that fails is reported.
static void unpack(driver_state& drv, const fontdrv_request& q)
{
    if (drv.reader.fd < 0) {
        drv.status |= ST_NOT_OPEN;
        return;
    }
    if (q.char_index < 0 || q.char_index >= drv.char_count) {
        drv.status |= ST_CHAR_RANGE;
        return;
    }
    if (q.width <= 0 || q.height <= 0 || !q.bitmap) {
        drv.status |= ST_BAD_SIZE;
        return;
    }
    if (!q.work_area) {
        drv.status |= ST_WORK_FULL;
        return;
    }
    drv.transpose = q.flags & 1;
    drv.smoothing = q.flags & 6;
    drv.req_width = q.width;
    drv.req_height = q.height;
    drv.cur_char = q.char_index;
    drv.bitmap = q.bitmap;
    drv.work = q.work_area;
    // Set for each unpack, since the reader belongs to the driver and its eof_bit decides which
    // status an early end of file gives.
    drv.reader.eof_bit = ST_BAD_DATA;  // data that runs past the file's end
    if (drv.font_version == 0)
        unpack_bitmap(drv, q);
    else
        unpack_outline(drv);
}

// Service 3: one version-0 character in the caller's own open file, read through
// the caller's buffer. The caller's reader is borrowed for this request only;
// the open font (if any) and the driver's own reader are left as they were.
static void unpack_stream(driver_state& drv, const fontdrv_request& q)
{
    fontdrv_stream_block* sb = q.stream_block;
    if (!sb) {
        drv.status |= ST_NOT_OPEN;
        return;
    }
    if (sb->design_width <= 0 || sb->design_height <= 0) {
        drv.status |= ST_BAD_SIZE;
        return;
    }
    if (sb->file_handle < 0 || !sb->buffer || sb->buffer_size == 0) {
        drv.status |= ST_NOT_OPEN;
        return;
    }
    if (q.width <= 0 || q.height <= 0 || !q.bitmap) {
        drv.status |= ST_BAD_SIZE;
        return;
    }
    if (!sb->work_area || sb->work_size < 8) {
        drv.status |= ST_WORK_FULL;
        return;
    }
    block_reader r;
    r.fd = sb->file_handle;
    r.buffer = sb->buffer;
    r.size = sb->buffer_size;
    r.block = sb->buffer_block < 0 ? -1 : sb->buffer_block;
    // With no block held, pos is put at the buffer's end and valid at 0, so nothing in the buffer
    // counts as read. The offset below then comes to (-1 + 1) x size = 0, the start of the file.
    // With block 2 of 512 bytes, pos 100 gives 1124 and pos 512 gives 1536.
    r.pos = r.block < 0 ? r.size : sb->buffer_pos < r.size ? sb->buffer_pos : r.size;
    r.valid = r.block < 0 ? 0 : r.size;
    r.max_blocks = READER_MAX_BLOCKS;
    r.eof_bit = ST_BAD_DATA;
    // The character starts at the reader's next byte.
    uint64_t offset = r.pos < r.size ? uint64_t(r.block) * r.size + r.pos
                                     : uint64_t(r.block + 1) * r.size;
    int dyn_f = sb->packing >> 8;
    // The offset and dyn_f share one 32-bit index entry, so each must fit its own bits before they
    // are combined.
    if (offset > pz::V0_OFFSET_MASK || dyn_f > 15) {
        drv.status |= ST_BAD_DATA;
        return;
    }
    // The two-entry index, as an open version-0 file would hold it.
    uint32_t e0 = uint32_t(offset) | uint32_t(dyn_f) << pz::V0_DYNF_SHIFT |
                  ((sb->packing & 0xFF) ? pz::V0_BLACK_FIRST : 0u);
    uint32_t e1 = uint32_t(offset) + sb->data_length;
    // Entries are stored low byte first, whatever the host's byte order. The earlier test for
    // work_size of at least 8 makes room for both.
    for (int i = 0; i < 4; i++) {
        sb->work_area[i] = static_cast<uint8_t>(e0 >> 8 * i);
        sb->work_area[4 + i] = static_cast<uint8_t>(e1 >> 8 * i);
    }
    if (reader_seek(r, uint32_t(offset), drv.status)) {
        bitmap_source src;
        src.data_left = sb->data_length;
        src.dyn_f = dyn_f;
        src.black_first = (sb->packing & 0xFF) != 0;
        src.design_width = sb->design_width;
        src.design_height = sb->design_height;
        // Decoding starts behind the two entries, which leaves work_size - 8 bytes for it.
        src.work = sb->work_area + 8;
        src.work_end = sb->work_area + sb->work_size;
        render_bitmap_char(drv, r, src, q);
    }
    // Moves to the end of the character's data, however much of it the decoder took, so that the
    // next request can carry on with the following character. After a read failure the position is
    // left alone.
    if (!(drv.status & ST_IO_ERROR))
        reader_seek(r, e1, drv.status);
    // The caller keeps the buffer, so it needs the position and block back to describe what the
    // buffer now holds.
    sb->buffer_pos = r.pos;
    sb->buffer_block = r.block;
}

// Service 4. The turned box must still fit the 16-bit box fields.
static void rotation(driver_state& drv, fontdrv_request& q)
{
    if (drv.reader.fd < 0) {
        drv.status |= ST_NOT_OPEN;
        return;
    }
    if (drv.font_version == 0) {
        drv.status |= ST_UNSUPPORTED;
        return;
    }
    if (q.flags == 0) {
        drv.rotation_on = false;
        return;
    }
    // The negation is done in int, so -32768 becomes 32768 without overflow.
    uint32_t as = static_cast<uint32_t>(q.sine < 0 ? -q.sine : q.sine);
    uint32_t ac = static_cast<uint32_t>(q.cosine < 0 ? -q.cosine : q.cosine);
    // Rounds up, so the box is never a pixel short: sine and cosine 23170 with a 100 x 50 box give
    // 3475500 / 32767 = 106.07, hence 107. The largest sum, 2 x 32768 x 65535 + 32766, still fits
    // 32 bits.
    uint32_t w = (ac * q.box_width + as * q.box_height + 32766) / 32767;
    uint32_t h = (ac * q.box_height + as * q.box_width + 32766) / 32767;
    // Tested before anything is stored, so a refused request leaves an earlier rotation in force.
    if (q.box_width == 0 || q.box_height == 0 || w > 0xFFFF || h > 0xFFFF) {
        drv.status |= ST_BAD_SIZE;
        return;
    }
    drv.sine = q.sine;
    drv.cosine = q.cosine;
    drv.rot_box_width = q.box_width;
    drv.rot_box_height = q.box_height;
    drv.rot_width = static_cast<uint16_t>(w);
    drv.rot_height = static_cast<uint16_t>(h);
    drv.rotation_on = true;
    // Tells the caller the bitmap size that holds the turned box.
    q.box_width = drv.rot_width;
    q.box_height = drv.rot_height;
}

// Service 5.
static void row_window(driver_state& drv, const fontdrv_request& q)
{
    // A fresh driver has font_version 0, so a window set before the first open is refused here as
    // well.
    if (drv.font_version == 0) {
        drv.status |= ST_UNSUPPORTED;
        return;
    }
    if (q.first_row < 0 || q.last_row < q.first_row) {
        drv.status |= ST_BAD_WINDOW;
        return;
    }
    drv.first_row = q.first_row;
    drv.last_row = q.last_row;
}

driver_state* fontdrv_new_driver()
{
    // The nothrow form gives nullptr instead of an exception when memory runs out.
    driver_state* d = new (std::nothrow) driver_state;
    if (d != nullptr)
        driver_init(*d);
    return d;
}

void fontdrv_delete_driver(driver_state* d)
{
    if (d == nullptr)
        return;
    pz_close(*d);
    delete d;
}

fontdrv_carry fontdrv_get_carry(const driver_state& d)
{
    return fontdrv_carry{d.design_x, d.design_y, d.cur_x, d.cur_y};
}

void fontdrv_set_carry(driver_state& d, const fontdrv_carry& c)
{
    d.design_x = c.design_x;
    d.design_y = c.design_y;
    d.cur_x = c.cur_x;
    d.cur_y = c.cur_y;
}

fontdrv_carry fontdrv_moved_carry(const driver_state& d, const fontdrv_carry& c)
{
    // At least 2, so that half of it is never 0 and the pen does move.
    uint32_t w = d.design_width > 1 ? static_cast<uint32_t>(d.design_width) : 2;
    uint32_t h = d.design_height > 1 ? static_cast<uint32_t>(d.design_height) : 2;
    fontdrv_carry m = c;
    // The pen wraps within the design grid: with width 100, 70 becomes 20 and 20 becomes 70.
    m.design_x = static_cast<uint16_t>((c.design_x + w / 2) % w);
    m.design_y = static_cast<uint16_t>((c.design_y + h / 2) % h);
    // Steps down where there is room and up otherwise, so a point that is not negative stays so.
    m.cur_x = c.cur_x >= w / 2 ? c.cur_x - w / 2 : c.cur_x + w / 2;
    m.cur_y = c.cur_y >= h / 2 ? c.cur_y - h / 2 : c.cur_y + h / 2;
    return m;
}

uint16_t fontdrv_entry(fontdrv_request& q)
{
    // Set up on first use, without a lock.
    if (!own_driver_ready) {
        driver_init(own_driver);
        own_driver_ready = true;
    }
    return fontdrv_entry(own_driver, q);
}

uint16_t fontdrv_entry(driver_state& drv, fontdrv_request& q)
{
    drv.status = 0;
    switch (q.service) {
    case FD_INSTALL_CHECK:
        // Here 1 means the driver is present, although it equals ST_UNSUPPORTED; callers must read
        // it by service.
        drv.status = 1;
        break;
    case FD_OPEN:
        pz_open(drv, q.file_name, q.work_size, q.index_area, q.index_entries);
        break;
    case FD_UNPACK:
        unpack(drv, q);
        // Runs after failed unpacks too, so a row window serves one FD_UNPACK at most.
        drv.first_row = 0;
        drv.last_row = WINDOW_LAST_RESET;
        break;
    case FD_CLOSE:
        pz_close(drv);
        break;
    case FD_UNPACK_STREAM:
        unpack_stream(drv, q);
        break;
    case FD_ROTATION:
        rotation(drv, q);
        break;
    case FD_ROW_WINDOW:
        row_window(drv, q);
        break;
    case FD_OUTLINE:
        outline_service(drv, q);
        break;
    default:
        drv.status |= ST_UNSUPPORTED;
        break;
    }
    q.status = drv.status;
    return drv.status;
}
