// dvitype_trace: the characters and specials of a DVI file, with their
// positions, read from the listing of TeX Live's dvitype (output level 4).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One character command or special, in file order.
struct dvi_event {
    bool special;       // a special (text) rather than a character
    int page;           // 1 for the first page
    std::string text;   // the special's text
    int font;           // number of the current font; -1 when none is selected
    int code;           // character code
    bool put;           // put rather than set
    int64_t h, v;       // position before the command, DVI units
    int64_t hh, vv;     // the same in pixels, as dvitype rounds them
};

struct dvi_trace {
    std::vector<dvi_event> events;
    std::map<int, std::string> font_names;   // font number -> name (from the definitions)
    std::map<int, int64_t> font_sizes;       // font number -> scaled size in DVI units
    int pages = 0;
    std::vector<std::string> complaints;     // lines in which dvitype reports a fault
};

// Parses a dvitype listing; fills `out` and returns "" or the reason it could not.
std::string parse_dvitype(const std::string& listing, dvi_trace* out);
