// glyph_match: how closely the glyphs of a page image match FreeType's
// rendering of the source TrueType font at the same size.
//
//   glyph_match TTF FACE [SHIFT] < LIST
//
// LIST has one glyph per line: "PBM X Y EM INDEX CODEPOINT", the page image (a
// P4 file, e.g. from pdftoppm -mono), the glyph's reference point in pixels, its
// em in pixels, its GB 2312 index and its Unicode code point. FreeType renders the character unhinted in one bit at EM pixels
// per em, with its em square placed on the glyph's cell as the glyph font
// builder places it (the em's top at 0.8 em above the baseline, the font's own
// baseline at its ascender's share of the em below that). Both are compared
// within the cell by tolerant F1 (a black pixel counts when the other image
// has one within a pixel), the page's window moved by up to SHIFT pixels either
// way for the best match. Prints one line per glyph and a summary.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "bitmap_compare.h"
#include "source_font.h"

namespace {

int SHIFT = 4;  // pixels the window moves either way (third argument)

struct page_image {
    int width = 0, height = 0;
    std::vector<unsigned char> rows;  // P4: (width + 7) / 8 bytes per row
    bool black(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        return rows[static_cast<size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8) & 1;
    }
};

bool read_pbm(const std::string& path, page_image& p)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic >> p.width >> p.height;
    in.get();
    if (magic != "P4" || p.width <= 0 || p.height <= 0)
        return false;
    p.rows.resize(static_cast<size_t>((p.width + 7) / 8) * p.height);
    in.read(reinterpret_cast<char*>(p.rows.data()), static_cast<std::streamsize>(p.rows.size()));
    return static_cast<bool>(in);
}

// A white bitmap of w x h (w, h > 0).
mono_bitmap white(int w, int h)
{
    mono_bitmap b;
    b.width = w;
    b.height = h;
    b.pixels = std::vector<unsigned char>(static_cast<size_t>(w) * static_cast<size_t>(h));
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: glyph_match TTF FACE [SHIFT] < LIST\n");
        return 2;
    }
    if (argc == 4)
        SHIFT = std::max(0, std::atoi(argv[3]));
    source_font font;
    std::string error;
    if (!source_open(font, argv[1], std::atoi(argv[2]), error)) {
        std::fprintf(stderr, "glyph_match: %s\n", error.c_str());
        return 1;
    }
    std::map<std::string, page_image> pages;
    std::string line;
    int count = 0, good = 0;
    double sum = 0, worst = 1;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string pbm;
        double x, y, em;
        int index;
        uint32_t cp;
        if (!(fields >> pbm >> x >> y >> em >> index >> cp))
            continue;
        if (!pages.count(pbm) && !read_pbm(pbm, pages[pbm])) {
            std::fprintf(stderr, "glyph_match: %s: not a P4 image\n", pbm.c_str());
            return 1;
        }
        const page_image& page = pages[pbm];
        FT_Face face = font.face;
        FT_Set_Char_Size(face, std::lround(em * 64), std::lround(em * 64), 72, 72);
        const unsigned glyph = source_glyph(font, index, cp);
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING)) {
            std::printf("U+%04X missing in the source font\n", cp);
            continue;
        }
        const FT_GlyphSlot g = face->glyph;
        // The reference in the cell (with a pixel of margin), and the page's
        // pixels in the same window moved by up to SHIFT pixels either way:
        // moving the window, not widening it, keeps the neighbours out.
        const int x0 = static_cast<int>(std::floor(x)) - 1, y0 = static_cast<int>(std::floor(y - 0.8 * em)) - 1;
        const int w = static_cast<int>(std::ceil(em)) + 3, h = w;
        const double baseline = y - 0.8 * em + font.em_top * em;  // the source font's baseline
        mono_bitmap ref = white(w, h);
        const int left = static_cast<int>(std::lround(x)) + g->bitmap_left - x0;
        const int top = static_cast<int>(std::lround(baseline)) - g->bitmap_top - y0;
        for (unsigned r = 0; r < g->bitmap.rows; r++)
            for (unsigned c = 0; c < g->bitmap.width; c++) {
                int px = left + static_cast<int>(c), py = top + static_cast<int>(r);
                if (px >= 0 && py >= 0 && px < w && py < h &&
                    (g->bitmap.buffer[static_cast<int>(r) * g->bitmap.pitch + static_cast<int>(c / 8)] >> (7 - c % 8) &
                     1))
                    ref.at(px, py) = 1;
            }
        double best = 0;
        for (int dy = -SHIFT; dy <= SHIFT; dy++)
            for (int dx = -SHIFT; dx <= SHIFT; dx++) {
                mono_bitmap pdf = white(w, h);
                for (int r = 0; r < h; r++)
                    for (int c = 0; c < w; c++)
                        pdf.at(c, r) = page.black(x0 + dx + c, y0 + dy + r);
                best = std::max(best, compare_bitmaps(pdf, ref).tolerant_f1);
            }
        std::printf("U+%04X %.4f\n", cp, best);
        count++;
        good += best >= 0.99;
        sum += best;
        worst = std::min(worst, best);
    }
    if (count > 0)
        std::printf("glyphs %d, tolerant F1 mean %.4f, worst %.4f, at least 0.99: %d (%.1f%%)\n", count, sum / count,
                    worst, good, 100.0 * good / count);
    source_close(font);
    return 0;
}
