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

#include "app/molveran.h"
#include "app/reports.h"
#include "dvi/chars.h"
#include "dvi/dvi_io.h"
#include "dvi/fonts.h"

int32_t dvi_num = 0;
int32_t dvi_den = 0;
int vorsteg_input = 0;
int in_postamble = 0;
int extra_depth = 0;

static long last_bop = -1;      // output position of the last bop (or post) written
long preamble_end = 0;

enum { OP_SET1 = 128, OP_PUT1 = 133, OP_BOP = 139, OP_FNT_NUM_0 = 171, OP_FNT1 = 235,
       OP_XXX1 = 239, OP_FNT_DEF1 = 243, OP_PRE = 247, OP_POST = 248, OP_POST_POST = 249 };

int32_t to_int32_checked(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        fatal("Invalid sizes in the input file (value out of range)!");
    return (int32_t)value;
}

static void bop_command()
{
    long position = output_position();
    uint8_t params[44];
    write_byte(OP_BOP);
    read_input(params, sizeof params);
    if (pass == 1) {
        memcpy(params + 40, to_big_endian((uint32_t)last_bop, 4), 4);
        write_bytes(params, sizeof params);
        last_bop = position;
    }
    if (!options.quiet)
        fprintf(stderr, "Pass %d, page %-8d\r", pass + 1, (int)from_big_endian(params, 4));
    if (pass == 0)
        report_page((int32_t)from_big_endian(params, 4));
    cur_out_font = FONT_NONE;
    reset_page_fonts();
}

static void special_command(int opcode)
{
    uint32_t len = (uint32_t)read_be(opcode - (OP_XXX1 - 1));
    if (len >= DVI_BUFFER_SIZE) {
        if (pass == 0 && !options.quiet)
            warning("\\special string too long (ignored)!", __LINE__);
        skip_input(len);
        return;
    }
    read_input(dvi_buffer, len);
    dvi_buffer[len] = '\0';
    do_special((char*)dvi_buffer);
}

static void font_def_command(int opcode)
{
    font_number k = read_be(opcode - (OP_FNT_DEF1 - 1));
    uint32_t checksum = (uint32_t)read_be(4);
    uint32_t s = (uint32_t)read_be(4);
    uint32_t d = (uint32_t)read_be(4);
    int a = (uint8_t)read_be(1);
    int l = (uint8_t)read_be(1);
    read_input(dvi_buffer, (uint32_t)(a + l));
    define_font(k, checksum, s, d, a, l, (char*)dvi_buffer);
}

static void post_command()
{
    long position = output_position();
    uint8_t params[28];
    write_byte(OP_POST);
    read_input(params, sizeof params);
    if (pass == 1) {
        memcpy(params, to_big_endian((uint32_t)last_bop, 4), 4);
        memcpy(params + 12, to_big_endian(options.mag, 4), 4);
        int depth = (uint16_t)from_big_endian(params + 24, 2) + extra_depth;
        memcpy(params + 24, to_big_endian((uint32_t)depth, 2), 2);
        write_bytes(params, sizeof params);
        last_bop = position;
        write_pk_font_defs();
    }
    in_postamble = 1;
}

static void post_post_command()
{
    uint8_t params[5];
    write_byte(OP_POST_POST);
    read_input(params, sizeof params);
    if (pass == 1) {
        memcpy(params, to_big_endian((uint32_t)last_bop, 4), 4);
        write_bytes(params, sizeof params);
    }
}

// Dispatches one command; returns 0 after post_post.
static int command(int opcode)
{
    if (opcode < OP_SET1) {
        char_command(opcode, 0);
    } else if (opcode < OP_SET1 + 4) {
        char_command(read_be(opcode - (OP_SET1 - 1)), 0);
    } else if (opcode >= OP_PUT1 && opcode < OP_PUT1 + 4) {
        char_command(read_be(opcode - (OP_PUT1 - 1)), 1);
    } else if (opcode == OP_BOP) {
        bop_command();
    } else if (opcode >= OP_FNT_NUM_0 && opcode < OP_FNT1) {
        select_font(opcode - OP_FNT_NUM_0);
    } else if (opcode >= OP_FNT1 && opcode < OP_XXX1) {
        select_font(read_be(opcode - (OP_FNT1 - 1)));
    } else if (opcode >= OP_XXX1 && opcode < OP_FNT_DEF1) {
        special_command(opcode);
    } else if (opcode >= OP_FNT_DEF1 && opcode < OP_PRE) {
        font_def_command(opcode);
    } else if (opcode == OP_POST) {
        post_command();
    } else if (opcode == OP_POST_POST) {
        post_post_command();
        return 0;
    } else if (opcode > OP_POST_POST) {
        if (pass == 0 && !options.quiet)
            fprintf(stderr, "Undefined command: 0x%x\n", opcode);
    } else {
        write_byte(opcode);
        copy_bytes(param_length[opcode - 128]);
    }
    return 1;
}

void reset_dvi_pass()
{
    dvi_num = 0;
    dvi_den = 0;
    vorsteg_input = 0;
    in_postamble = 0;
    extra_depth = 0;
    last_bop = -1;
    preamble_end = 0;
}

void run_pass(int which)
{
    pass = which;
    if (fseek(dvi_in, preamble_end, SEEK_SET) != 0)
        input_ended();
    if (pass == 1)
        write_pk_font_defs();
    last_bop = -1;
    in_postamble = 0;
    reset_typeface_state();
    reset_pairs();
    cur_out_font = FONT_NONE;
    reset_page_fonts();
    for (;;) {
        uint8_t opcode;
        read_input(&opcode, 1);
        if (!command(opcode))
            break;
    }
}

