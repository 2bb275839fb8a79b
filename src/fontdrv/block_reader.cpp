// block_reader: seek_to, fill_buffer and read_byte over one block buffer.
// A positioning inside the held block costs no system call; sequential reading
// costs one read per block. Failures mark the buffer empty.
#include "block_reader.h"

#include <cstring>

#include "file_io.h"
#include "fontdrv.h"

void reader_reset(block_reader& r, int fd, uint8_t* buffer, uint16_t size, uint32_t max_blocks)
{
    r.max_blocks = max_blocks;
    r.fd = fd;
    r.buffer = buffer;
    r.size = size;
    r.pos = size;
    r.valid = 0;
    r.block = -1;
}

static void mark_empty(block_reader& r)
{
    r.block = -1;
    r.pos = r.size;
    r.valid = 0;
}

// One read of a whole block at the current file position.
static bool fill_buffer(block_reader& r, uint16_t& status)
{
    long n = fio_read(r.fd, r.buffer, r.size);
    if (n < 0) {
        mark_empty(r);
        status |= ST_IO_ERROR;
        return false;
    }
    r.valid = static_cast<uint16_t>(n);
    return true;
}

bool reader_seek(block_reader& r, uint32_t offset, uint16_t& status)
{
    uint32_t b = offset / r.size;
    uint16_t p = static_cast<uint16_t>(offset % r.size);
    if (b >= r.max_blocks) {
        status |= r.eof_bit;
        return false;
    }
    if (static_cast<int32_t>(b) == r.block) {
        r.pos = p;
        return true;
    }
    if (!fio_seek(r.fd, b * r.size)) {
        mark_empty(r);
        status |= ST_IO_ERROR;
        return false;
    }
    r.block = static_cast<int32_t>(b);
    r.pos = p;
    return fill_buffer(r, status);
}

int reader_refill_byte(block_reader& r, uint16_t& status)
{
    if (r.pos < r.size) {  // inside a short block: the file ends here
        status |= r.eof_bit;
        return -1;
    }
    int32_t next = r.block + 1;
    if (static_cast<uint32_t>(next) >= r.max_blocks) {
        status |= r.eof_bit;
        return -1;
    }
    if (!fill_buffer(r, status))
        return -1;
    r.block = next;
    r.pos = 0;
    if (r.valid == 0) {
        status |= r.eof_bit;
        return -1;
    }
    return r.buffer[r.pos++];
}

bool reader_bytes(block_reader& r, uint8_t* dest, uint32_t n, uint16_t& status)
{
    while (n > 0) {
        if (r.pos >= r.valid) {
            int c = reader_refill_byte(r, status);
            if (c < 0)
                return false;
            *dest++ = static_cast<uint8_t>(c);
            n--;
            continue;
        }
        uint32_t k = r.valid - r.pos;
        if (k > n)
            k = n;
        std::memcpy(dest, r.buffer + r.pos, k);
        r.pos = static_cast<uint16_t>(r.pos + k);
        dest += k;
        n -= k;
    }
    return true;
}
