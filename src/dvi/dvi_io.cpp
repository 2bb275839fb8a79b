// dvi_io: bytes in and out of the DVI files.
//
// Every input byte goes through read_byte or read_input, which end the run when
// the input ends early. The input is read a block at a time into in_block;
// in_window marks its unread bytes, so the file's own position is always the
// end of the block. The writers produce the shortest form of each command into
// out_block, which goes to the file when it is full and when the file is
// closed; they write only in the second pass, so that both passes can run the
// same code.
#include "dvi/dvi_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/host.h"
#include "base/molveran.h"
#include "base/signals.h"
#include "dvi/dvi_commands.h"

static uint8_t in_block[IO_BLOCK_SIZE];     // the current input block
static uint8_t out_block[IO_BLOCK_SIZE];    // output not yet handed to the output handle

// The context at the start of a run: no files, no work area, empty blocks.
static dvi_stream initial_stream()
{
    dvi_stream s{};
    s.cur_out_font = FONT_NONE;
    s.in_window = {in_block, in_block};
    s.out_window = {out_block, out_block + IO_BLOCK_SIZE};
    return s;
}

dvi_stream dvi_io_detail::stream = initial_stream();
const dvi_stream& dvi_io = dvi_io_detail::stream;
static dvi_stream& st = dvi_io_detail::stream;

void set_pass(int which)
{
    st.pass = which;
}

bool allocate_work_area()
{
    if (st.buffer == nullptr)
        st.buffer = (uint8_t*)malloc(DVI_BUFFER_SIZE);
    return st.buffer != nullptr;
}

void forget_output_font()
{
    st.cur_out_font = FONT_NONE;
}

// Byte order is a matter of shifts alone: the host's own order never shows.
uint8_t* to_big_endian(uint32_t value, int n)
{
    for (int i = 0; i < n; i++)
        st.be_bytes[i] = (uint8_t)(value >> (8 * (n - 1 - i)));
    return st.be_bytes;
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
    const char* reason = st.in != nullptr && ferror(st.in) ? strerror(errno) : "the file ends before its postamble";
    fatal_about("Unexpected end of the input file (no post_post)!", options.infile, reason);
}

static uint32_t unread()
{
    return (uint32_t)(st.in_window.end - st.in_window.next);
}

// Reads the next block; false at the end of the input.
static bool refill()
{
    size_t got = st.in != nullptr ? fread(in_block, 1, sizeof in_block, st.in) : 0;
    st.in_window = {in_block, in_block + got};
    return got > 0;
}

void attach_output(FILE* f)
{
    st.out = f;
    st.out_window = {out_block, out_block + IO_BLOCK_SIZE};
    st.out_flushed = f != nullptr ? ftell(f) : 0;
}

void attach_input(FILE* f)
{
    st.in = f;
    st.in_window = {in_block, in_block};
}

bool seek_input(long offset)
{
    st.in_window = {in_block, in_block};
    return fseek(st.in, offset, SEEK_SET) == 0;
}

long input_position()
{
    return st.in != nullptr ? ftell(st.in) - (long)unread() : 0;
}

uint8_t read_byte_refill()
{
    if (!refill())
        input_ended();
    return *st.in_window.next++;
}

void read_input(void* dst, uint32_t n)
{
    uint8_t* to = (uint8_t*)dst;
    while (n > 0) {
        if (st.in_window.next == st.in_window.end && !refill())
            input_ended();
        uint32_t chunk = n < unread() ? n : unread();
        memcpy(to, st.in_window.next, chunk);
        st.in_window.next += chunk;
        to += chunk;
        n -= chunk;
    }
}

int32_t read_be(int n)
{
    if ((uint32_t)n <= unread()) {  // the usual case: in the block
        int32_t value = from_big_endian(st.in_window.next, n);
        st.in_window.next += n;
        return value;
    }
    uint8_t bytes[4];
    read_input(bytes, (uint32_t)n);
    return from_big_endian(bytes, n);
}

void copy_bytes(uint32_t n)
{
    // Short parameters go straight from the input block to the output block.
    if (n <= unread() && n <= (uint32_t)(st.out_window.end - st.out_window.next)) {
        if (st.pass == 1) {
            memcpy(st.out_window.next, st.in_window.next, n);
            st.out_window.next += n;
        }
        st.in_window.next += n;
        return;
    }
    while (n != 0) {
        uint32_t chunk = n < DVI_BUFFER_SIZE ? n : DVI_BUFFER_SIZE;
        read_input(st.buffer, chunk);
        write_bytes(st.buffer, chunk);
        n -= chunk;
    }
}

void skip_input(uint32_t n)
{
    if (n <= unread()) {
        st.in_window.next += n;
        return;
    }
    // Past the block: the file stands at its end, so move on from there. A seek
    // beyond the end of the file succeeds; the next read then finds the end.
    long beyond = (long)n - (long)unread();
    st.in_window = {in_block, in_block};
    if (fseek(st.in, beyond, SEEK_CUR) != 0)
        input_ended();
}

void flush_output()
{
    size_t n = (size_t)(st.out_window.next - out_block);
    if (n > 0 && st.out != nullptr) {
        fwrite(out_block, 1, n, st.out);  // a failure shows in ferror at the end
        st.out_flushed += (long)n;
    }
    st.out_window = {out_block, out_block + IO_BLOCK_SIZE};
}

void write_bytes(const void* src, uint32_t n)
{
    if (st.pass != 1)
        return;
    const uint8_t* from = (const uint8_t*)src;
    while (n > 0) {
        if (st.out_window.next == st.out_window.end)
            flush_output();
        uint32_t room = (uint32_t)(st.out_window.end - st.out_window.next);
        uint32_t chunk = n < room ? n : room;
        memcpy(st.out_window.next, from, chunk);
        st.out_window.next += chunk;
        from += chunk;
        n -= chunk;
    }
}

void write_be(int32_t value, int n)
{
    if (st.pass != 1)
        return;
    if (st.out_window.end - st.out_window.next < 4) {
        write_bytes(to_big_endian((uint32_t)value, n), (uint32_t)n);
        return;
    }
    // Room in the block: the bytes go straight in, most significant first.
    for (int i = 0; i < n; i++)
        st.out_window.next[i] = (uint8_t)((uint32_t)value >> (8 * (n - 1 - i)));
    st.out_window.next += n;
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
    if (c >= 0 && c < OP_SET1) {
        write_byte(c);
        return;
    }
    int n;
    write_byte(length_form(c, OP_SET1, &n));
    write_be(c, n);
}

void write_put(int32_t c)
{
    int n;
    write_byte(length_form(c, OP_PUT1, &n));
    write_be(c, n);
}

void write_fnt(font_number k)
{
    if (k >= 0 && k < FNT_NUM_COUNT) {
        write_byte(OP_FNT_NUM_0 + (int)k);
    } else {
        int n;
        write_byte(length_form(k, OP_FNT1, &n));
        write_be((int32_t)k, n);
    }
    st.cur_out_font = k;
}

void write_xxx(const char* text)
{
    size_t len = strlen(text);
    int n;
    write_byte(length_form((int64_t)len, OP_XXX1, &n));
    write_be((int32_t)len, n);
    write_bytes(text, (uint32_t)len);
}

void write_fnt_def(font_number k, uint32_t c, uint32_t s, uint32_t d, int a, int l, const char* name)
{
    int n;
    write_byte(length_form(k, OP_FNT_DEF1, &n));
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
    return st.out != nullptr ? st.out_flushed + (long)(st.out_window.next - out_block) : 0;
}

bool create_output_file(const char* name)
{
    // A signal between the creation and the watch would leave the new file
    // behind: it waits until the file is watched.
    signals_block_in_thread();
    st.out = host_open_create(name, "w+b");
    if (st.out != nullptr) {
        st.out_flushed = 0;
        snprintf(st.out_name, sizeof st.out_name, "%s", name);
        signals_watch_output(fileno(st.out), name);
    }
    signals_unblock_in_thread();
    return st.out != nullptr;
}

void close_output_file()
{
    flush_output();
    signals_forget_output();
    if (st.out != nullptr)
        fclose(st.out);
    st.out = nullptr;
    st.out_name[0] = '\0';
}

void close_dvi_files()
{
    if (st.in != nullptr)
        fclose(st.in);
    attach_input(nullptr);
    close_output_file();
}

void abandon_output()
{
    if (st.in != nullptr)
        fclose(st.in);
    attach_input(nullptr);
    st.out_window = {out_block, out_block + IO_BLOCK_SIZE};
    if (st.out != nullptr)
        host_discard_file(st.out, st.out_name);
    signals_forget_output();
    st.out = nullptr;
    st.out_name[0] = '\0';
}

void reset_dvi_io()
{
    close_dvi_files();
    free(st.buffer);
    st = initial_stream();
}
