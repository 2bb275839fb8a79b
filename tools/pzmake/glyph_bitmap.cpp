// glyph_bitmap: FreeType renders into its own buffer; the bits are copied into
// the cell at the glyph's offsets, whatever falls outside the cell is cut off.
#include "glyph_bitmap.h"

#include FT_OUTLINE_H

#include "glyph_outline.h"

#include <cmath>

namespace {

// FreeType gives ppem in 26.6 fixed point, 64 units to a pixel, and adding 32 rounds to the
// nearest pixel: 2590 gives 40, 2592 (40.5 pixels) gives 41.
int strike_size(FT_Pos ppem) { return static_cast<int>((ppem + 32) >> 6); }

// Both dimensions must match after rounding; the first such strike wins, and -1 means none.
int find_strike(FT_Face face, int width, int height) {
    for (int i = 0; i < face->num_fixed_sizes; i++) {
        const FT_Bitmap_Size& s = face->available_sizes[i];
        if (strike_size(s.x_ppem) == width && strike_size(s.y_ppem) == height) return i;
    }
    return -1;
}

// Baseline row of the cell.
int baseline_row(const source_font& font, int height) {
    FT_Face face = font.face;
    if (FT_IS_SCALABLE(face)) return static_cast<int>(std::lround(font.em_top * height));
    // Without outlines the split comes from the metrics of the active size, so bitmap_setup must
    // have selected a strike before. An ascender of 20 and a descender of -5 pixels put the
    // baseline of a 24-row cell at 24 * 20 / 25 = 19.2, so row 19.
    const long ascent = face->size->metrics.ascender >> 6;
    const long descent = -(face->size->metrics.descender >> 6);
    // Metrics that give no usable split put the baseline a fifth above the bottom, row 32 of 40.
    // Past this test the divisor is above 0.
    if (ascent <= 0 || descent < 0) return height - height / 5;
    return static_cast<int>(std::lround(double(height) * ascent / (ascent + descent)));
}

bool pixel_set(const FT_Bitmap& bm, unsigned x, unsigned y) {
    // pitch is signed and y unsigned: without the cast to long, a negative pitch would be
    // converted to unsigned and spoil the offset.
    const unsigned char* row = bm.buffer + static_cast<long>(y) * bm.pitch;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) return row[x] >= 128;
    return false;
}

// Sets pixels but clears none, so the cell must be white before the call.
void copy_into_cell(const FT_Bitmap& bm, int left, int top, mono_bitmap& cell) {
    for (unsigned y = 0; y < bm.rows; y++) {
        const int cy = top + static_cast<int>(y);
        if (cy < 0 || cy >= cell.height) continue;
        for (unsigned x = 0; x < bm.width; x++) {
            const int cx = left + static_cast<int>(x);
            if (cx >= 0 && cx < cell.width && pixel_set(bm, x, y)) cell.at(cx, cy) = 1;
        }
    }
}

// A cell from rows of (width + 7) / 8 bytes, most significant bit leftmost.
mono_bitmap from_rows(const std::vector<unsigned char>& bits, int width, int height) {
    FT_Bitmap rows{};
    rows.rows = height;
    rows.width = width;
    rows.pitch = (width + 7) / 8;
    // FT_Bitmap has a non-const buffer, hence the cast; copy_into_cell just reads it.
    rows.buffer = const_cast<unsigned char*>(bits.data());
    rows.pixel_mode = FT_PIXEL_MODE_MONO;
    mono_bitmap cell;
    clear_bitmap(cell, width, height);
    copy_into_cell(rows, 0, 0, cell);
    return cell;
}

}  // namespace

void default_cell_size(const source_font& font, int& width, int& height) {
    width = height = 40;
    FT_Face face = font.face;
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes == 0) return;
    int best = 0;
    // The strict comparison keeps the first of several equally tall strikes.
    for (int i = 1; i < face->num_fixed_sizes; i++)
        if (face->available_sizes[i].y_ppem > face->available_sizes[best].y_ppem) best = i;
    width = strike_size(face->available_sizes[best].x_ppem);
    height = strike_size(face->available_sizes[best].y_ppem);
}

// An exact strike wins even when the face has outlines; scaling is the fallback. The chosen size
// stays active in the face and bitmap_glyph loads at it, so this call must come first for a new
// cell size.
bool bitmap_setup(source_font& font, int width, int height, bool& from_strike, std::string& error) {
    FT_Face face = font.face;
    const int strike = find_strike(face, width, height);
    from_strike = strike >= 0;
    if (from_strike) {
        if (FT_Select_Size(face, strike) == 0) return true;
        error = "cannot select the font's " + std::to_string(width) + "x" + std::to_string(height) + " strike";
        return false;
    }
    if (FT_IS_SCALABLE(face) && FT_Set_Pixel_Sizes(face, width, height) == 0) return true;
    error = "the font has no outlines and no " + std::to_string(width) + "x" + std::to_string(height) +
            " strike";
    for (int i = 0; i < face->num_fixed_sizes; i++)
        error += (i ? ", " : " (strikes: ") + std::to_string(strike_size(face->available_sizes[i].x_ppem)) +
                 "x" + std::to_string(strike_size(face->available_sizes[i].y_ppem)) +
                 (i + 1 == face->num_fixed_sizes ? ")" : "");
    return false;
}

bool bitmap_glyph(const source_font& font, unsigned glyph, int width, int height, mono_bitmap& cell) {
    // Cleared before anything can fail, so false leaves a white cell of the right size.
    clear_bitmap(cell, width, height);
    FT_Face face = font.face;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return false;
    // bitmap_top counts up from the baseline to the bitmap's first row, while cell rows count
    // down. With the baseline at row 35 and bitmap_top 30 the glyph starts in row 5.
    copy_into_cell(slot->bitmap, slot->bitmap_left, baseline_row(font, height) - slot->bitmap_top, cell);
    return true;
}

void embolden_bitmap(mono_bitmap& cell, int pixels) {
    const int w = cell.width, h = cell.height;
    for (int round = 0; round < pixels; round++) {
        // Each round reads a copy. Reading the grid being written would let a new pixel blacken
        // its right neighbour in the same pass and smear the stroke along the row.
        const mono_bitmap before = cell;
        auto black = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && before.at(x, y) != 0; };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                if (black(x, y)) continue;
                // Growth goes right and down, and each direction stops before a gap of one pixel:
                // 1 0 0 1 becomes 1 1 0 1 in the first round, and from_left keeps it so in the
                // next. The other direction may still fill that gap.
                const bool from_left = black(x - 1, y) && !black(x + 1, y);
                const bool from_above = black(x, y - 1) && !black(x, y + 1);
                if (from_left || from_above) cell.at(x, y) = 1;
            }
    }
}

bool reference_glyph(const source_font& font, unsigned glyph, int width, int height, mono_bitmap& cell,
                     double embolden) {
    clear_bitmap(cell, width, height);
    std::vector<unsigned char> bits;
    if (!reference_rows(font, glyph, width, height, bits, embolden)) return false;
    cell = from_rows(bits, width, height);
    return true;
}

bool reference_rows(const source_font& font, unsigned glyph, int width, int height, std::vector<unsigned char>& bits,
                    double embolden) {
    FT_Face face = font.face;
    // This replaces the active size of the face, so bitmap_setup has to run again before
    // bitmap_glyph is next used.
    if (FT_Set_Pixel_Sizes(face, width, height) != 0) return false;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    // shape is the slot's own outline, changed in place below; the fresh load in each call keeps
    // the widening and the shift from adding up. With em_top 0.75 and 40 rows the shift is 0.25 *
    // 40 * 64 = 640 units, or 10 pixels.
    FT_Outline& shape = face->glyph->outline;
    // FreeType's strength is the whole added width, in 26.6 pixels.
    if (embolden > 0 && FT_Outline_Embolden(&shape, std::lround(2 * embolden * height * 64 / DESIGN_GRID)) != 0)
        return false;
    // The bitmap's bottom row stands at y = 0: lift the baseline to the cell's
    // em_top line, counted from the top.
    FT_Outline_Translate(&shape, 0, std::lround((1.0 - font.em_top) * height * 64));
    // FreeType draws into the target without clearing it, so the rows must start at zero.
    bits.assign(static_cast<size_t>((width + 7) / 8) * height, 0);
    FT_Bitmap target{};
    target.rows = height;
    target.width = width;
    // A positive pitch makes the first row in memory the top one, the order from_rows relies on.
    target.pitch = (width + 7) / 8;
    target.buffer = bits.data();
    target.pixel_mode = FT_PIXEL_MODE_MONO;
    target.num_grays = 2;
    return FT_Outline_Get_Bitmap(font.library, &shape, &target) == 0;
}
