// dvi_pass: the two passes over the input.
//
// One dispatcher reads the command stream in both passes; the first pass only
// learns (fonts, typefaces, Chinese characters), the second writes the output.
// Running the same code twice guarantees that the second pass meets exactly the
// characters, in the same typeface state, that the first pass collected.
#include "dvi/dvi_pass.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/molveran.h"
#include "base/reports.h"
#include "dvi/chars.h"
#include "dvi/dvi_commands.h"
#include "dvi/dvi_io.h"
#include "dvi/fonts.h"

static const dvi_pass_state initial_state = {0, 0, 0, 0, 0, 0, -1};
static dvi_pass_state st = initial_state;
const dvi_pass_state& dvi_pass = st;

void set_dvi_units(int32_t num, int32_t den)
{
    st.num = num;
    st.den = den;
}

void note_vorsteg_input()
{
    st.vorsteg_input = 1;
    report_vorsteg_input();
}

void set_preamble_end(long offset)
{
    st.preamble_end = offset;
}

void note_picture_depth()
{
    st.extra_depth = 1;
}


double dvi_inches_per_unit()
{
    return ((double)st.num / st.den) * 0.00001 / 2.54;
}

double dvi_units_per_inch()
{
    return (st.den * 2.54) / (st.num * 0.00001);
}

int32_t to_int32_checked(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        fatal("Invalid sizes in the input file (value out of range)!");
    return (int32_t)value;
}

static void bop_command()
{
    long position = output_position();
    uint8_t params[dvi_commands[OP_BOP].params];  // c0..c9, then the back-pointer
    write_byte(OP_BOP);
    read_input(params, sizeof params);
    if (dvi_io.pass == 1) {
        memcpy(params + 40, to_big_endian((uint32_t)st.last_bop, 4), 4);
        write_bytes(params, sizeof params);
        st.last_bop = position;
    }
    if (!options.quiet)
        fprintf(stderr, "Pass %d, page %-8d\r", dvi_io.pass + 1, (int)from_big_endian(params, 4));
    if (dvi_io.pass == 0)
        report_page((int32_t)from_big_endian(params, 4));
    forget_output_font();
    reset_page_fonts();
}

// xxx with a length of `width` bytes.
static void special_command(int width)
{
    uint32_t len = (uint32_t)read_be(width);
    if (len >= DVI_BUFFER_SIZE) {
        if (dvi_io.pass == 0 && !options.quiet)
            warning("\\special string too long (ignored)!", __LINE__);
        skip_input(len);
        return;
    }
    read_input(dvi_io.buffer, len);
    dvi_io.buffer[len] = '\0';
    do_special((char*)dvi_io.buffer);
}

// fnt_def with a font number of `width` bytes.
static void font_def_command(int width)
{
    font_number k = read_be(width);
    uint32_t checksum = (uint32_t)read_be(4);
    uint32_t s = (uint32_t)read_be(4);
    uint32_t d = (uint32_t)read_be(4);
    int a = (uint8_t)read_be(1);
    int l = (uint8_t)read_be(1);
    read_input(dvi_io.buffer, (uint32_t)(a + l));
    define_font(k, checksum, s, d, a, l, (char*)dvi_io.buffer);
}

static void post_command()
{
    long position = output_position();
    uint8_t params[dvi_commands[OP_POST].params];  // p, num, den, mag, l, u, s, t
    write_byte(OP_POST);
    read_input(params, sizeof params);
    if (dvi_io.pass == 1) {
        memcpy(params, to_big_endian((uint32_t)st.last_bop, 4), 4);
        memcpy(params + 12, to_big_endian(options.mag, 4), 4);
        int depth = (uint16_t)from_big_endian(params + 24, 2) + st.extra_depth;
        memcpy(params + 24, to_big_endian((uint32_t)depth, 2), 2);
        write_bytes(params, sizeof params);
        st.last_bop = position;
        write_pk_font_defs();
    }
    st.in_postamble = 1;
}

static void post_post_command()
{
    uint8_t params[dvi_commands[OP_POST_POST].params];  // q, i
    write_byte(OP_POST_POST);
    read_input(params, sizeof params);
    if (dvi_io.pass == 1) {
        memcpy(params, to_big_endian((uint32_t)st.last_bop, 4), 4);
        write_bytes(params, sizeof params);
    }
}

// Dispatches one command; returns 0 after post_post.
static int command(int opcode)
{
    if (opcode < OP_SET1) {  // most commands of a text: tested before the table
        char_command(opcode, 0);
        return 1;
    }
    const dvi_command& c = dvi_commands[(size_t)opcode];
    switch (c.action) {
    case ACT_CHAR:
        char_command(opcode, 0);
        break;
    case ACT_SET:
        char_command(read_be(c.params), 0);
        break;
    case ACT_PUT:
        char_command(read_be(c.params), 1);
        break;
    case ACT_COPY:
        write_byte(opcode);
        if (c.params > 0)
            copy_bytes(c.params);
        break;
    case ACT_BOP:
        bop_command();
        break;
    case ACT_FNT_NUM:
        select_font(opcode - OP_FNT_NUM_0);
        break;
    case ACT_FNT:
        select_font(read_be(c.params));
        break;
    case ACT_XXX:
        special_command(c.params);
        break;
    case ACT_FNT_DEF:
        font_def_command(c.params);
        break;
    case ACT_POST:
        post_command();
        break;
    case ACT_POST_POST:
        post_post_command();
        return 0;
    case ACT_UNDEFINED:
        if (dvi_io.pass == 0 && !options.quiet)
            fprintf(stderr, "Undefined command: 0x%x\n", opcode);
        break;
    }
    return 1;
}

// Bytes that the fast loop needs in the input block and free in the output
// block: the longest command it copies (set_rule, put_rule: an opcode and 8 bytes).
constexpr ptrdiff_t FAST_ROOM = 9;

// The position in used_chars of the pair (first, second) of set_char codes
// under `view` (the first pass: -2 when the index is recorded already), or -1
// when the view cannot tell (use_char decides then).
template <int pass>
static inline int32_t known_pair(const pair_view& view, unsigned first, unsigned second)
{
    // Unsigned from here: an index below 0 wraps past the largest.
    uint32_t i = (uint32_t)(((int32_t)first - 33) * 94 + ((int32_t)second - 33));
    if (i > view.max_char_index)
        return -1;
    if (pass == 0)
        return (view.known[i / 64] >> (i % 64) & 1) != 0 ? -2 : -1;
    const pair_class& c =
        view.classes[(i >= (uint32_t)view.level1_start) + (i >= (uint32_t)view.level2_start)];
    uint32_t entry = i - (uint32_t)c.first;
    if (entry > c.last || c.direct[entry] == NO_PAIR)
        return -1;
    return c.base + c.direct[entry];
}

// Runs the commands that dominate a text (characters, the copied moves, rules,
// push and pop, font selections and specials) with the input and output
// windows in local pointers, while both blocks have FAST_ROOM bytes; returns at
// the first other command (unread), or when a block runs short, for command()
// to go on. A pair of codes that the current pair_view answers, and a
// character of a plain font, are done here; every other character, font
// selection and special goes through the calls, with the windows and the output
// font handed back and taken up again. One loop for each pass.
template <int pass>
static void run_fast_commands()
{
    dvi_stream& s = dvi_io_detail::stream;
    const uint8_t* in = s.in_window.next;
    const uint8_t* in_end = s.in_window.end;
    uint8_t* out = s.out_window.next;
    uint8_t* out_end = s.out_window.end;
    font_number out_font = s.cur_out_font;
    const pair_view* view = current_pair_view();
    bool plain = dvi_fonts.plain_font;  // no font command comes in this loop
    // After a call: the windows, the output font and the font's meaning as the
    // call left them.
    auto take_up = [&]() {
        in = s.in_window.next;
        in_end = s.in_window.end;
        out = s.out_window.next;
        out_end = s.out_window.end;
        out_font = s.cur_out_font;
        view = current_pair_view();
        plain = dvi_fonts.plain_font;
    };
    for (;;) {
        if (in_end - in < FAST_ROOM || (pass == 1 && out_end - out < FAST_ROOM))
            break;
        unsigned op = *in;
        if (op < OP_SET1 && plain) {
            // A character of an ordinary font: set_char_c stays as it is.
            if (pass == 1)
                *out++ = (uint8_t)op;
            in++;
            continue;
        }
        if (op < OP_SET1) {
            unsigned second = in[1];
            if (second < OP_SET1 && view != nullptr) {
                int32_t pos = known_pair<pass>(*view, op, second);
                if (pass == 0 && pos == -2) {
                    in += 2;
                    continue;
                }
                if (pass == 1 && pos >= 0) {
                    // The font's selection when it changes (written always, kept only then:
                    // no branch on it), then its code 0..127: set_char_c, one byte.
                    uint32_t at = (uint32_t)pos;
                    const font_select& f = view->selects[at / 128];
                    memcpy(out, f.bytes, sizeof f.bytes);
                    out += f.number != out_font ? f.length : 0;
                    out_font = f.number;
                    *out++ = (uint8_t)(at % 128);
                    if (view->use_counts != nullptr && view->use_counts[at] < UINT32_MAX)
                        view->use_counts[at]++;
                    in += 2;
                    continue;
                }
            }
            s.out_window.next = out;
            s.cur_out_font = out_font;
            if (second < OP_SET1) {
                // A Chinese character is two set_char commands in a row.
                s.in_window.next = const_cast<uint8_t*>(in + 2);
                if (dvi_fonts.pair_font)
                    pair_codes((int32_t)op, (int32_t)second);
                else
                    char_commands((int32_t)op, (int32_t)second);
            } else {
                s.in_window.next = const_cast<uint8_t*>(in + 1);
                char_command((int32_t)op, 0);
            }
            take_up();
            continue;
        }
        const dvi_command c = dvi_commands[op];
        if (c.action == ACT_FNT_NUM || c.action == ACT_XXX) {
            // Font selections and specials, many in a text, are called from here too,
            // with the windows handed over (a special may read past the block).
            s.in_window.next = const_cast<uint8_t*>(in + 1);
            s.out_window.next = out;
            s.cur_out_font = out_font;
            if (c.action == ACT_FNT_NUM)
                select_font(op - OP_FNT_NUM_0);
            else
                special_command(c.params);
            take_up();
            continue;
        }
        if (c.action != ACT_COPY)
            break;
        if (pass == 1) {
            memcpy(out, in, FAST_ROOM);  // the command and what follows; the rest is overwritten later
            out += 1 + c.params;
        }
        in += 1 + c.params;
    }
    s.in_window.next = const_cast<uint8_t*>(in);
    s.out_window.next = out;
    s.cur_out_font = out_font;
}

void reset_dvi_pass()
{
    st = initial_state;
}

void run_pass(int which)
{
    set_pass(which);
    if (!seek_input(st.preamble_end))
        input_ended();
    if (dvi_io.pass == 1)
        write_pk_font_defs();
    st.last_bop = -1;
    st.in_postamble = 0;
    reset_typeface_state();
    reset_pairs();
    forget_output_font();
    reset_page_fonts();
    for (;;) {
        if (dvi_io.pass == 1)
            run_fast_commands<1>();
        else
            run_fast_commands<0>();
        if (!command(read_byte()))
            break;
    }
}

