// pz_writer: a small test-side writer of ".pz" glyph font files, and builders of
// outline element streams.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

// One character of a test font.
struct pz_char {
    bytes data;                // element stream (plain) or version-0 data
    int dyn_f = 0;             // version 0: packing, 14 raw
    bool black_first = false;  // version 0: first run black
};

// A test font; the defaults give a version-1 file with a 256 x 256 design grid.
struct pz_font {
    int version = 1;
    int first_char = 0;
    int design_width = 256;
    int design_height = 256;
    std::vector<pz_char> chars;
    int record_size = -1;      // version 2; -1: the longest character
    bytes code_table;          // version 3: table header and nodes; empty: identity tree
    bool coded = false;        // versions 1 to 3: data is already scrambled or coded
};

// A byte t of character `index` as versions 1 and 2 store it, at positions a and b.
uint8_t scramble_byte(uint8_t t, int pos_a, int pos_b);
// The element stream of character `index` as versions 1 and 2 store it.
bytes scramble(const bytes& plain, int index);
// The 255-node code table whose codes are the bytes themselves (8 bits, MSB first).
bytes identity_code_table();
// The whole file image.
bytes pz_image(const pz_font& font);
// Writes bytes to a new file in the test's temporary directory; returns its path.
std::string write_temp(const bytes& image, const std::string& name);

// A point of an outline, in design units.
struct pt {
    int x;
    int y;
};

// The element stream of closed polygons: each point EL_ABSOLUTE, then EL_END per
// contour, then the final EL_END.
bytes polygons(const std::vector<std::vector<pt>>& contours);
