// pz_build: one glyph font file from one source font.
#pragma once
#include <cstddef>
#include <string>

#include "char_range.h"

// Grid units by which outline files thin the strokes by default: the driver
// blackens about half a pixel beyond every edge, 0.77 grid units at 166 pixels
// per em, 3 at 42.
constexpr double DEFAULT_INSET = 1.0;
constexpr double MAX_INSET = 16.0;
// Pixels per em at which each outline character's separate black pieces are
// matched with FreeType's by choosing its inset (the driver's rendering at text
// sizes and above parts strokes as it does here).
constexpr int DEFAULT_PIECE_SIZE = 166;
constexpr int MAX_PIECE_SIZE = 1000;

struct build_options {
    std::string source;          // font file (TrueType, OpenType, collections, PCF, BDF, ...)
    std::string output;          // the .pz file to write
    int version = 1;             // 0 bitmap, 1..3 outline
    char_range range;            // rows of the file's indices
    bool vorsteg = false;        // indices coded as in Vorsteg documents
    bool except_gb2312 = false;  // a range of code points: its GB 2312 characters stored empty
    bool skip_empty = false;     // no file when every character would be empty
    int face_index = 0;          // face of a collection
    int cell_width = 0;          // version 0: design size; 0 = default
    int cell_height = 0;
    double em_top = 0;           // em square above the baseline, in ems; 0 = from the font
    double embolden = 0;         // grid units every edge moves out of the strokes first (a bold form); 0 none
    double inset = DEFAULT_INSET;  // outline versions: grid units every edge moves into the strokes
    int piece_size = DEFAULT_PIECE_SIZE;  // outline versions with an inset: pixels per em of
                                          // the per-character piece check; 0 none
    bool type1 = false;          // outline versions: also the Type 1 font beside the file
};

struct build_report {
    int chars = 0;           // characters in the file
    int missing = 0;         // GB 2312 characters the font lacks (stored empty)
    int unassigned = 0;      // positions without a GB 2312 character (stored empty)
    int left_out = 0;        // code points of GB 2312 left out (except_gb2312, stored empty)
    bool written = true;     // false: every character empty and skip_empty (no file)
    int unreadable = 0;      // glyphs FreeType could not load or render (stored empty)
    int merged = 0;          // outlines whose overlapping contours were merged
    int unresolved = 0;      // outlines whose overlaps could not be resolved
    int other_inset = 0;     // outlines the piece check gave another inset
    int pieces_off = 0;      // outlines whose pieces no inset tried matches with FreeType's
    size_t bytes = 0;        // file size
    int record_size = 0;     // version 2
    int code_nodes = 0;      // version 3
    int cell_width = 0;      // version 0: the design size used
    int cell_height = 0;
    bool from_strike = false;  // version 0: glyphs from the font's own strike
    double em_top = 0;       // the em square's top above the baseline, in ems
    std::string type1_path;  // the Type 1 font written, "" none
    int type1_glyphs = 0;    // its glyphs
    size_t type1_bytes = 0;  // its size
};

// Builds and writes the file. False with a one-line message.
bool build_pz(const build_options& options, build_report& report, std::string& error);
