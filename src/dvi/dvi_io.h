// dvi_io: the DVI stream context, big-endian conversion, the checked input reader
// and the writers of the DVI commands that the rewriting produces.
#pragma once
#include <cstdint>
#include <cstdio>

// Size of the one work area of the run (the largest block below 64 KB).
constexpr uint32_t DVI_BUFFER_SIZE = 65520;
// Font numbers are kept in 64 bits so that "no font" differs from every number
// the input can carry (fnt4 and fnt_def4 take any signed 32-bit value).
using font_number = int64_t;
constexpr font_number FONT_NONE = INT64_MIN;

// The input is read in blocks of IO_BLOCK_SIZE bytes, and the output written in
// blocks of that size (neither file is ever held whole; blocks of 64 KB cost
// about 5 % more time in system calls).
constexpr uint32_t IO_BLOCK_SIZE = 262144;

// A part of an I/O block.
struct byte_window {
    uint8_t* next;  // first unread (input) or free (output) byte
    uint8_t* end;   // end of the unread bytes or of the free room
};

// The DVI stream context, one for the run. Initial values in brackets.
struct dvi_stream {
    FILE* in;                   // the input DVI file, or nullptr [nullptr]
    FILE* out;                  // the output handle: output DVI, later the open PK file [nullptr]
    int pass;                   // 0 first pass (nothing written), 1 second pass [0]
    uint8_t* buffer;            // the work area of DVI_BUFFER_SIZE bytes, or nullptr [nullptr]
    font_number cur_out_font;   // font last selected in the output [FONT_NONE]
    byte_window in_window;      // the unread bytes of the input block [none]
    byte_window out_window;     // the free room of the output block [all of it]
    long out_flushed;           // position of `out` after the bytes handed to it (kept here:
                                // asking the file costs a system call) [0]
    uint8_t be_bytes[4];        // filled by to_big_endian, valid until the next call
    char out_name[4096];        // name with which `out` was created; "" when none [""]
};
// The context, to read (dvi_io.cpp changes it).
extern const dvi_stream& dvi_io;

// The n (1..4) low-order bytes of value, most significant first, in a staging
// area that stays valid until the next call.
uint8_t* to_big_endian(uint32_t value, int n);
// Unsigned big-endian value of n bytes (only the last four count); 0 for n = 0.
int32_t from_big_endian(const uint8_t* bytes, int n);

// read_byte and write_byte, inline for speed, take the context itself.
namespace dvi_io_detail {
extern dvi_stream stream;
}

// 0 for the first pass (nothing is written), 1 for the second.
void set_pass(int which);
// Allocates the work area if there is none; false when memory is short.
bool allocate_work_area();
// The output has no font selected (at every bop).
void forget_output_font();
// Makes `f` (positioned where reading starts) the input, with an empty block.
void attach_input(FILE* f);
// Moves the input to absolute position `offset`; false when the file cannot seek.
bool seek_input(long offset);
// Position in the input of the next byte to be read.
long input_position();
// Reads exactly n bytes of the input; an early end of the input is fatal.
void read_input(void* dst, uint32_t n);
// Refills the input block and returns its first byte (read_byte's slow path).
uint8_t read_byte_refill();
// Reads one byte; an early end of the input is fatal.
inline uint8_t read_byte()
{
    byte_window& w = dvi_io_detail::stream.in_window;
    return w.next < w.end ? *w.next++ : read_byte_refill();
}
// fatal "Unexpected end of the input file (no post_post)!" with the input's
// name and the reason: the system's on a read error, else that the file ends.
[[noreturn]] void input_ended();
// Reads an n-byte (1..4) big-endian parameter.
int32_t read_be(int n);
// Reads n bytes and, in the second pass, writes them, in chunks of DVI_BUFFER_SIZE.
void copy_bytes(uint32_t n);
// Skips n bytes of the input.
void skip_input(uint32_t n);

// Writes the filled part of the output block to the output handle.
void flush_output();
// Writers: output only in the second pass.
inline void write_byte(int b)
{
    dvi_stream& s = dvi_io_detail::stream;
    if (s.pass != 1)
        return;
    if (s.out_window.next == s.out_window.end)
        flush_output();
    *s.out_window.next++ = (uint8_t)b;
}
void write_bytes(const void* src, uint32_t n);
void write_be(int32_t value, int n);
void write_set(int32_t c);
void write_put(int32_t c);
void write_fnt(font_number k);
void write_xxx(const char* text);
void write_fnt_def(font_number k, uint32_t c, uint32_t s, uint32_t d, int a, int l, const char* name);
// Current position of the output (written and still buffered bytes).
long output_position();
// Makes `f` the output handle (a file that someone else made and will close).
void attach_output(FILE* f);
// Creates (or truncates) `name` for update in the output handle and remembers
// the name until the file is closed; false when it cannot be created.
bool create_output_file(const char* name);
// Writes what is buffered and closes the finished file in the output handle, if any.
void close_output_file();
// Closes the input and the output handle if open.
void close_dvi_files();
// After a failure (fatal): closes the input, and empties and removes the
// unfinished file that the output handle holds, if any (its buffered bytes are
// dropped).
void abandon_output();
// Back to the state before a run: files closed, work area released.
void reset_dvi_io();
