// dvi_commands: the DVI vocabulary: the opcodes by name, and for each of the
// 256 opcodes how the rewriting handles it and how many parameter bytes of a
// fixed length follow it.
#pragma once
#include <array>
#include <cstdint>

// Opcodes (TeX's DVI format, id byte 2). A name with a number 1 stands for the
// first of four forms with 1..4 parameter bytes.
enum dvi_opcode : uint8_t {
    OP_SET_CHAR_0 = 0,      // 0..127 set_char_c
    OP_SET1 = 128,
    OP_SET_RULE = 132,
    OP_PUT1 = 133,
    OP_PUT_RULE = 137,
    OP_NOP = 138,
    OP_BOP = 139,
    OP_EOP = 140,
    OP_PUSH = 141,
    OP_POP = 142,
    OP_RIGHT1 = 143,
    OP_RIGHT4 = 146,
    OP_W0 = 147,
    OP_W1 = 148,
    OP_X0 = 152,
    OP_X1 = 153,
    OP_DOWN1 = 157,
    OP_DOWN4 = 160,
    OP_Y0 = 161,
    OP_Y1 = 162,
    OP_Z0 = 166,
    OP_Z1 = 167,
    OP_FNT_NUM_0 = 171,     // 171..234 fnt_num_k
    OP_FNT1 = 235,
    OP_XXX1 = 239,
    OP_FNT_DEF1 = 243,
    OP_PRE = 247,
    OP_POST = 248,
    OP_POST_POST = 249,
    OP_UNDEFINED_FIRST = 250,  // 250..255 undefined
};

constexpr uint8_t DVI_ID = 2;           // id byte of the preamble and the trailer
constexpr uint8_t TRAILER_BYTE = 223;   // fill byte after post_post
constexpr int FNT_NUM_COUNT = 64;       // fnt_num_0..fnt_num_63

// What the passes do with a command.
enum dvi_action : uint8_t {
    ACT_CHAR,       // set_char_c: a character, no parameter
    ACT_SET,        // set1..set4: a character code of `params` bytes
    ACT_PUT,        // put1..put4: a character code of `params` bytes
    ACT_COPY,       // copied with its `params` parameter bytes
    ACT_BOP,        // bop: `params` bytes, back-pointer recomputed
    ACT_FNT_NUM,    // fnt_num_k: font k, no parameter
    ACT_FNT,        // fnt1..fnt4: a font number of `params` bytes
    ACT_XXX,        // xxx1..xxx4: a length of `params` bytes, then the text
    ACT_FNT_DEF,    // fnt_def1..fnt_def4: a font number of `params` bytes, then the rest
    ACT_POST,       // post: `params` bytes, pointer and magnification recomputed
    ACT_POST_POST,  // post_post: `params` bytes, the end of the passes
    ACT_UNDEFINED,  // 250..255: noted and skipped
};

struct dvi_command {
    dvi_action action;
    uint8_t params;     // parameter bytes of fixed length (see dvi_action)
};

// The command table, one entry per opcode.
constexpr std::array<dvi_command, 256> make_dvi_commands()
{
    std::array<dvi_command, 256> t{};
    auto four = [&t](int first, dvi_action action) {
        for (int n = 1; n <= 4; n++)
            t[(size_t)(first + n - 1)] = {action, (uint8_t)n};
    };
    for (int op = 0; op < 256; op++)
        t[(size_t)op] = {ACT_COPY, 0};
    for (int op = 0; op < OP_SET1; op++)
        t[(size_t)op] = {ACT_CHAR, 0};
    four(OP_SET1, ACT_SET);
    t[OP_SET_RULE] = {ACT_COPY, 8};
    four(OP_PUT1, ACT_PUT);
    t[OP_PUT_RULE] = {ACT_COPY, 8};
    t[OP_BOP] = {ACT_BOP, 44};
    four(OP_RIGHT1, ACT_COPY);
    four(OP_W1, ACT_COPY);
    four(OP_X1, ACT_COPY);
    four(OP_DOWN1, ACT_COPY);
    four(OP_Y1, ACT_COPY);
    four(OP_Z1, ACT_COPY);
    for (int k = 0; k < FNT_NUM_COUNT; k++)
        t[(size_t)(OP_FNT_NUM_0 + k)] = {ACT_FNT_NUM, 0};
    four(OP_FNT1, ACT_FNT);
    four(OP_XXX1, ACT_XXX);
    four(OP_FNT_DEF1, ACT_FNT_DEF);
    // pre is read before the passes; one met in the stream is copied like nop.
    t[OP_PRE] = {ACT_COPY, 0};
    t[OP_POST] = {ACT_POST, 28};
    t[OP_POST_POST] = {ACT_POST_POST, 5};
    for (int op = OP_UNDEFINED_FIRST; op < 256; op++)
        t[(size_t)op] = {ACT_UNDEFINED, 0};
    return t;
}

constexpr std::array<dvi_command, 256> dvi_commands = make_dvi_commands();
