// dvi_io: bytes in and out of the DVI files.
//
// Every input byte goes through read_input, which ends the run when the input
// ends early. The writers produce the shortest form of each command and write
// only in the second pass, so that both passes can run the same code.
#include "dvi/dvi_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/host.h"
#include "app/molveran.h"
#include "app/signals.h"

FILE* dvi_in = nullptr;
FILE* out_file = nullptr;
int pass = 0;
uint8_t* dvi_buffer = nullptr;
font_number cur_out_font = FONT_NONE;
int host_big_endian = 0;
uint8_t be_bytes[4];

// Name with which the file in the output handle was created; "" when none.
static char out_name[4096];

const uint8_t param_length[128] = {
    1, 2, 3, 4, 8,          // 128-131 set1..set4, 132 set_rule
    1, 2, 3, 4, 8,          // 133-136 put1..put4, 137 put_rule
    0, 44, 0, 0, 0,         // 138 nop, 139 bop, 140 eop, 141 push, 142 pop
    1, 2, 3, 4,             // 143-146 right1..right4
    0, 1, 2, 3, 4,          // 147 w0, 148-151 w1..w4
    0, 1, 2, 3, 4,          // 152 x0, 153-156 x1..x4
    1, 2, 3, 4,             // 157-160 down1..down4
    0, 1, 2, 3, 4,          // 161 y0, 162-165 y1..y4
    0, 1, 2, 3, 4,          // 166 z0, 167-170 z1..z4
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 171-234 fnt_num_0..63
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 2, 3, 4,             // 235-238 fnt1..fnt4
    0, 0, 0, 0,             // 239-242 xxx1..xxx4
    0, 0, 0, 0,             // 243-246 fnt_def1..fnt_def4
    0, 28, 5,               // 247 pre, 248 post, 249 post_post
    0, 0, 0, 0, 0, 0,       // 250-255 undefined
};
static_assert(sizeof param_length == 128, "one entry per opcode 128..255");

void probe_byte_order()
{
    uint32_t probe = 0x4321;
    uint8_t first;
    memcpy(&first, &probe, 1);
    host_big_endian = first == 0x21 ? 0 : 1;
}

uint8_t* to_big_endian(uint32_t value, int n)
{
    uint8_t stored[4];
    memcpy(stored, &value, 4);
    for (int i = 0; i < n; i++)
        be_bytes[i] = host_big_endian ? stored[4 - n + i] : stored[n - 1 - i];
    return be_bytes;
}

int32_t from_big_endian(const uint8_t* bytes, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; i++)
        value = (value << 8) | bytes[i];
    return (int32_t)value;
}

void input_ended()
{
    const char* reason = dvi_in != nullptr && ferror(dvi_in) ? strerror(errno) : "the file ends before its postamble";
    fatal_about("Unexpected end of the input file (no post_post)!", options.infile, reason);
}

void read_input(void* dst, uint32_t n)
{
    if (n > 0 && fread(dst, 1, n, dvi_in) != n)
        input_ended();
}

int32_t read_be(int n)
{
    uint8_t bytes[4];
    read_input(bytes, (uint32_t)n);
    return from_big_endian(bytes, n);
}

void copy_bytes(uint32_t n)
{
    while (n != 0) {
        uint32_t chunk = n < DVI_BUFFER_SIZE ? n : DVI_BUFFER_SIZE;
        read_input(dvi_buffer, chunk);
        write_bytes(dvi_buffer, chunk);
        n -= chunk;
    }
}

void skip_input(uint32_t n)
{
    if (fseek(dvi_in, (long)n, SEEK_CUR) != 0)
        input_ended();
}

void write_byte(int b)
{
    if (pass == 1)
        putc(b, out_file);
}

void write_bytes(const void* src, uint32_t n)
{
    if (pass == 1 && n > 0)
        fwrite(src, 1, n, out_file);
}

void write_be(int32_t value, int n)
{
    write_bytes(to_big_endian((uint32_t)value, n), (uint32_t)n);
}

// Opcode of the shortest of four forms (1..4 parameter bytes) for value v, and
// the byte count in *n; values that are negative need all four bytes.
static int length_form(int64_t v, int first_opcode, int* n)
{
    *n = v >= 0 && v <= 0xFF ? 1 : v >= 0 && v <= 0xFFFF ? 2 : v >= 0 && v <= 0xFFFFFF ? 3 : 4;
    return first_opcode + *n - 1;
}

void write_set(int32_t c)
{
    if (c >= 0 && c <= 127) {
        write_byte(c);
        return;
    }
    int n;
    write_byte(length_form(c, 128, &n));
    write_be(c, n);
}

void write_put(int32_t c)
{
    int n;
    write_byte(length_form(c, 133, &n));
    write_be(c, n);
}

void write_fnt(font_number k)
{
    if (k >= 0 && k <= 63) {
        write_byte(171 + (int)k);
    } else {
        int n;
        write_byte(length_form(k, 235, &n));
        write_be((int32_t)k, n);
    }
    cur_out_font = k;
}

void write_xxx(const char* text)
{
    size_t len = strlen(text);
    int n;
    write_byte(length_form((int64_t)len, 239, &n));
    write_be((int32_t)len, n);
    write_bytes(text, (uint32_t)len);
}

void write_fnt_def(font_number k, uint32_t c, uint32_t s, uint32_t d, int a, int l, const char* name)
{
    int n;
    write_byte(length_form(k, 243, &n));
    write_be((int32_t)k, n);
    write_be((int32_t)c, 4);
    write_be((int32_t)s, 4);
    write_be((int32_t)d, 4);
    write_byte(a);
    write_byte(l);
    write_bytes(name, (uint32_t)(a + l));
}

long output_position()
{
    return out_file != nullptr ? ftell(out_file) : 0;
}

bool create_output_file(const char* name)
{
    out_file = host_open_create(name, "w+b");
    if (out_file == nullptr)
        return false;
    snprintf(out_name, sizeof out_name, "%s", name);
    signals_watch_output(fileno(out_file), name);
    return true;
}

void close_output_file()
{
    signals_forget_output();
    if (out_file != nullptr)
        fclose(out_file);
    out_file = nullptr;
    out_name[0] = '\0';
}

void close_dvi_files()
{
    if (dvi_in != nullptr)
        fclose(dvi_in);
    dvi_in = nullptr;
    close_output_file();
}

void abandon_output()
{
    if (dvi_in != nullptr)
        fclose(dvi_in);
    dvi_in = nullptr;
    if (out_file != nullptr)
        host_discard_file(out_file, out_name);
    signals_forget_output();
    out_file = nullptr;
    out_name[0] = '\0';
}

void reset_dvi_io()
{
    close_dvi_files();
    free(dvi_buffer);
    dvi_buffer = nullptr;
    pass = 0;
    cur_out_font = FONT_NONE;
}
