// piece_check: whether a character, as molveran's driver renders its element
// stream, falls into as many separate black pieces as FreeType's rendering of
// the source glyph: a stroke that comes apart or two that run together show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap_compare.h"
#include "driver_render.h"
#include "outline.h"
#include "source_font.h"

// One checker per thread: its own FreeType face and its own driver.
struct piece_checker {
    source_font font;       // the source font, opened again for this checker
    driver_font pz;         // the driver, reading the candidate from `scratch`
    std::string scratch;    // a one-character file in the temporary directory
    int size = 0;           // pixels per em of both renderings
    double embolden = 0;    // grid units FreeType's renderings are emboldened by (FT_Outline_Embolden)
    std::vector<unsigned char> reference;  // FreeType's last rendering, in the driver's layout
};

// Opens face face_index of source (em square top em_top, as in the build) and
// makes the scratch file ($TMPDIR, else /tmp). False with a message.
bool piece_checker_open(piece_checker& c, const std::string& source, int face_index, double em_top, int size,
                        std::string& error);
// Removes the scratch file and closes the font.
void piece_checker_close(piece_checker& c);

// Separate black pieces of FreeType's unhinted rendering of glyph; -1 when
// FreeType cannot render it.
int reference_pieces(piece_checker& c, unsigned glyph);

// Separate black pieces of the driver's rendering of an element stream (as
// outline_stream gives it); -1 when it cannot be rendered.
int stream_pieces(piece_checker& c, const std::vector<uint8_t>& stream);

// Scores of the driver's last rendering against FreeType's.
match_scores rendering_scores(const piece_checker& c);

// How far a count of pieces may stray from FreeType's: 3% of it.
bool pieces_match(int pieces, int reference);
