// shape_streams: the element streams of many outlines, on several threads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "outline.h"

struct shape_result {
    std::vector<uint8_t> stream;  // the element stream
    bool merged = false;          // overlapping contours were merged
    bool unresolved = false;      // overlaps could not be resolved
    bool other_inset = false;     // the piece check chose another inset than the one asked
    bool pieces_off = false;      // the piece check found no inset that matches FreeType
    outline bold;                 // with keep_bold: the emboldened outline, before the inset
};

// How the strokes are thinned.
struct shape_options {
    double embolden = 0;     // grid units every edge first moves out of its stroke; 0 none
    bool keep_bold = false;  // keep each emboldened outline in its result (for a Type 1 font)
    double inset = 0;        // grid units every edge moves into its stroke; 0 none
    int check_size = 0;      // pixels per em of the piece check; 0 none
    std::string source;      // the piece check: the source font,
    int face_index = 0;      // its face,
    double em_top = 0;       // and the em square's top, as the outlines were made
    unsigned threads = 0;    // threads to use; 0: as many as the machine has, up to 8
};

// For each outline (empty: an empty character): overlaps removed, strokes
// thickened by options.embolden grid units on each side (counters and the gaps
// between strokes kept open; the piece check then holds it against FreeType's
// emboldening of the glyph by as much), thinned
// by options.inset grid units (0: not at all), then the stream. The outlines
// are used up. With a piece check, each character whose rendering at
// check_size pixels breaks into another count of separate black pieces than
// FreeType's rendering of glyphs[i] tries smaller and larger insets and keeps
// the first that matches (else the closest). The results do not depend on the
// number of threads. False with a message when the check cannot be set up.
bool shape_streams(std::vector<outline>& shapes, const std::vector<unsigned>& glyphs,
                   const shape_options& options, std::vector<shape_result>& results, std::string& error);
