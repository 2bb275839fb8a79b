// glyph_outline: a source glyph's outline on the design grid.
#pragma once
#include "outline.h"
#include "source_font.h"

constexpr int DESIGN_GRID = 256;  // design width and height of outline glyph font files

// The outline of glyph, unscaled and unhinted, mapped onto the design grid: the
// em square becomes 0..DESIGN_GRID in x and y, y downwards, its top font.em_top
// ems above the baseline. Quadratic segments become the equal cubics. False when
// FreeType cannot load the glyph or it has no outline (a bitmap-only font).
bool glyph_outline(const source_font& font, unsigned glyph, outline& shape);
