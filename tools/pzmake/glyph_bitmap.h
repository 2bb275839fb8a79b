// glyph_bitmap: source glyphs as bitmaps in a character cell.
#pragma once
#include <string>
#include <vector>

#include "outline.h"
#include "source_font.h"

// The cell size for bitmap files when none is asked for: 40 x 40, or for a font
// without outlines its largest strike.
void default_cell_size(const source_font& font, int& width, int& height);

// Prepares font for cells of width x height pixels: its own strike of exactly that
// size when it has one (from_strike), else its outlines scaled to the cell.
// False with a message when the font has neither.
bool bitmap_setup(source_font& font, int width, int height, bool& from_strike, std::string& error);

// The glyph in a width x height cell as bitmap_setup prepared it: the strike's
// bitmap, or FreeType's hinted monochrome rendering; the baseline lies at the
// cell row nearest to the em square's top edge plus font.em_top of the height.
// False when FreeType cannot load or render the glyph.
bool bitmap_glyph(const source_font& font, unsigned glyph, int width, int height, mono_bitmap& cell);

// A bolder form of a bitmap glyph: pixels times, every black pixel spreads to
// the white one on its right and to the one below it, except where that white
// pixel has black beyond it (a gap of one pixel, in a counter or between
// strokes, stays open).
void embolden_bitmap(mono_bitmap& cell, int pixels);

// FreeType's unhinted monochrome rendering (no embedded bitmaps) of glyph in a
// width x height cell, with the em square on the cell exactly as outline files
// place it on the design grid. Sets the font's pixel size.
// With embolden > 0 the outline is first made bolder by FreeType's own
// FT_Outline_Embolden, every edge embolden grid units outwards.
bool reference_glyph(const source_font& font, unsigned glyph, int width, int height, mono_bitmap& cell,
                     double embolden = 0);
// The same as rows of (width + 7) / 8 bytes, most significant bit leftmost.
bool reference_rows(const source_font& font, unsigned glyph, int width, int height, std::vector<unsigned char>& bits,
                    double embolden = 0);
