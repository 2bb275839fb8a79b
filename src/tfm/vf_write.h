// vf_write: virtual font files whose characters each set one character of a
// local font, at its own size and offset, and advance by their TFM width.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct vf_local_font {
    std::string name;      // TFM name
    uint32_t checksum;     // its TFM's checksum (0: not checked)
    uint32_t scale;        // size, fix_word relative to the virtual font's size
    uint32_t design_size;  // its TFM's design size, 2^-20 points
};

struct vf_char {
    int cc;              // code in the virtual font, 0..255
    uint32_t tfm;        // TFM width, fix_word relative to the virtual font's size
    int font;            // index into vf_font.fonts
    int code;            // the local font's character, 0..255
    int32_t right;       // where it is set: right of the reference point and
    int32_t down;        // below it, fix_words relative to the virtual font's size
};

struct vf_font {
    uint32_t checksum;                 // the virtual font's TFM checksum
    uint32_t design_size;              // and design size, 2^-20 points
    std::string comment;               // preamble comment, at most 255 bytes
    std::vector<vf_local_font> fonts;  // at most 256
    std::vector<vf_char> chars;
};

// The file's bytes: preamble, one definition per local font (numbers 0, 1,
// ...), one packet per character (push, right, down, font, set, pop; short
// form where it fits), postamble padded to a multiple of four bytes.
std::vector<uint8_t> make_vf(const vf_font& font);
