// glyph_sources: the glyph font file of every record. The 54 kinds of the GB
// 2312 pairs have theirs in ccfonts.def; the wide characters (base/char_kinds.h)
// theirs in the second catalogue "unifonts.def" beside it, one line per glyph
// font file:
//
//     # typeface  first  last  file          factor
//     A           4E00   4FFF  ming_u4e.pz   1.0
//
// typeface '@' or 'A'..'Z', the first and last code point (hexadecimal, one
// plane, at most 32768 of them) of the file's characters (character i of the
// file is code point first + i), the file's name in the glyph font directory
// and its size factor as in ccfonts.def. '#' begins a comment. A wide
// character that no line covers (or every one when unifonts.def is missing)
// prints blank and is reported.
#pragma once
#include <cstddef>
#include <cstdint>

struct used_char;
struct driver_state;

constexpr int NO_GLYPH_SOURCE = -2;         // a wide character that no file covers
constexpr int WIDE_FILE_CHARS = 32768;      // characters of a wide glyph font file at most
constexpr uint32_t WIDE_INDEX_BUFFER_SIZE = 4 * (WIDE_FILE_CHARS + 1);

// Reads hz_path + "unifonts.def" when the run has wide characters and it was
// not read yet; fatal for a line that cannot be read, none when it is missing.
void read_wide_catalogue();
// Start-of-run state: no lines, not read.
void reset_wide_catalogue();
// The number of sources: the 54 kinds and the lines of unifonts.def.
int glyph_source_count();
// The source of record r: its kind for a GB 2312 kind (0..53, or its kind
// beyond them when it has none), CATALOGUE_KINDS + line for a wide one, or
// NO_GLYPH_SOURCE.
int glyph_source(const used_char& r);
// Size factor of a source in 1/10000 (10000 for NO_GLYPH_SOURCE).
int32_t glyph_source_scale(int source);
// The glyph font file of a source as reports name it, or why there is none.
const char* glyph_source_name(int source);
// The character of a wide record in its file (record of a covering line).
int wide_glyph_number(const used_char& r);
// Opens the glyph font file of `source` (not NO_GLYPH_SOURCE) in `driver`
// with the index area `index_area` (INDEX_BUFFER_SIZE bytes) for a kind, or
// *wide_area (WIDE_INDEX_BUFFER_SIZE bytes, allocated here on first need and
// released by the caller with free) for a line; false with the message. The
// file's name as messages show it goes to `shown` (GLYPH_FONT_SHOWN_CAP bytes)
// unless it is nullptr.
bool open_glyph_source_in(driver_state* driver, uint8_t* index_area, uint8_t** wide_area, int source,
                          char* message, size_t cap, char* shown = nullptr);
