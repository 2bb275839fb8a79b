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

extern FILE* dvi_in;            // the input DVI file, or nullptr
extern FILE* out_file;          // the output handle: output DVI, later the open PK file
extern int pass;                // 0 first pass (nothing written), 1 second pass
extern uint8_t* dvi_buffer;     // DVI_BUFFER_SIZE bytes, allocated at start-up
extern font_number cur_out_font;   // font last selected in the output, FONT_NONE none
extern int host_big_endian;     // byte order of this host, from probe_byte_order
extern uint8_t be_bytes[4];     // filled by to_big_endian, valid until the next call
// Parameter bytes that follow opcodes 128..255 (index opcode - 128).
extern const uint8_t param_length[128];

// Looks at how the host stores 0x4321 and sets host_big_endian.
void probe_byte_order();
// The n (1..4) low-order bytes of value, most significant first, in be_bytes.
uint8_t* to_big_endian(uint32_t value, int n);
// Unsigned big-endian value of n bytes (only the last four count); 0 for n = 0.
int32_t from_big_endian(const uint8_t* bytes, int n);

// Reads exactly n bytes of the input; an early end of the input is fatal.
void read_input(void* dst, uint32_t n);
// fatal "Unexpected end of the input file (no post_post)!" with the input's
// name and the reason: the system's on a read error, else that the file ends.
[[noreturn]] void input_ended();
// Reads an n-byte (1..4) big-endian parameter.
int32_t read_be(int n);
// Reads n bytes and, in the second pass, writes them, in chunks of DVI_BUFFER_SIZE.
void copy_bytes(uint32_t n);
// Skips n bytes of the input.
void skip_input(uint32_t n);

// Writers: output only in the second pass.
void write_byte(int b);
void write_bytes(const void* src, uint32_t n);
void write_be(int32_t value, int n);
void write_set(int32_t c);
void write_put(int32_t c);
void write_fnt(font_number k);
void write_xxx(const char* text);
void write_fnt_def(font_number k, uint32_t c, uint32_t s, uint32_t d, int a, int l, const char* name);
// Current position of the output.
long output_position();
// Creates (or truncates) `name` for update in the output handle and remembers
// the name until the file is closed; false when it cannot be created.
bool create_output_file(const char* name);
// Closes the finished file in the output handle, if any.
void close_output_file();
// Closes the input and the output handle if open.
void close_dvi_files();
// After a failure (fatal): closes the input, and empties and removes the
// unfinished file that the output handle holds, if any.
void abandon_output();
// Back to the state before a run: files closed, work area released.
void reset_dvi_io();
