// block_reader: every byte the driver reads from a file comes through here, one
// buffer of whole blocks at a time; a short block marks the end of the file.
#pragma once
#include <cstdint>

// Block numbers are 16-bit: offsets at or beyond 65536 blocks of a caller's
// buffer cannot be read, nor offsets at or beyond 65536 blocks of 512 bytes
// (32 MB) through the driver's own larger buffer.
constexpr uint32_t READER_MAX_BLOCKS = 65536;
constexpr uint32_t READER_MAX_OFFSET = READER_MAX_BLOCKS * 512;

// Reader state. While a block is held the system file position stands just past
// it, so refilling by a plain read fetches the next block.
struct block_reader {
    int fd;            // the file read; -1 none
    uint8_t* buffer;   // the block buffer: the driver's own, or a service-3 caller's
    uint16_t size;     // bytes per block (512 for the driver's own buffer)
    uint16_t pos;      // next byte in buffer; size when nothing is left in it
    uint16_t valid;    // bytes of the held block that lie inside the file
    int32_t block;     // number of the block held; -1 none
    uint32_t max_blocks; // blocks that may be read: those before READER_MAX_BLOCKS
                       // blocks of a caller's buffer, or before READER_MAX_OFFSET
    uint16_t eof_bit;  // status bit set when a read runs past the end of the file
};

// Points the reader at fd and an empty buffer of `size` bytes, which may read
// max_blocks blocks.
void reader_reset(block_reader& r, int fd, uint8_t* buffer, uint16_t size, uint32_t max_blocks);
// Positions the reader so that the next byte read is the byte at offset.
bool reader_seek(block_reader& r, uint32_t offset, uint16_t& status);
// The byte after the held block's end (the slow path of reader_byte); -1 on failure.
int reader_refill_byte(block_reader& r, uint16_t& status);
// Reads n bytes into dest; false (status set) on failure.
bool reader_bytes(block_reader& r, uint8_t* dest, uint32_t n, uint16_t& status);

// The next byte of the file, or -1 with ST_IO_ERROR or eof_bit set in status.
inline int reader_byte(block_reader& r, uint16_t& status)
{
    if (r.pos < r.valid)
        return r.buffer[r.pos++];
    return reader_refill_byte(r, status);
}
