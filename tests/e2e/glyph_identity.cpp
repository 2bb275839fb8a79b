// glyph_identity: is each PK glyph the character it should be? FreeType renders
// the character from the TrueType source at the glyph's size, unhinted; the PK
// glyph and the rendering are compared by tolerant F1 (black pixels of each
// that have a black pixel of the other nearby) at the best shift of up to
// about MAX_SHIFT pixels, since the glyph font builder places the em square its
// own way (searched near the shift that lays the centres of gravity on each other).
// Its own rendering must match it well (0.9) and better than the
// renderings of its neighbours in the list (often look-alikes of one radical).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gb_map.h"
#include "pipeline.h"

namespace {

const int MAX_SHIFT = 5;  // pixels the two placements may differ by

// A one-bit picture on a grid padded by MAX_SHIFT + 1 on every side.
struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    int black = 0;
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && px[static_cast<size_t>(y) * width + x];
    }
};

const int PAD = MAX_SHIFT + 2;

// How near a matching pixel must be: one pixel, two from 60 pixels per em on
// (strokes may come out a pixel bolder or thinner on each side).
int tolerance(int size) { return size < 60 ? 1 : 2; }

picture from_pk(const pk_char& g)
{
    picture p{g.width + 2 * PAD, g.height + 2 * PAD, {}, 0};
    p.px.assign(static_cast<size_t>(p.width) * p.height, 0);
    const int row_bytes = (g.width + 7) / 8;
    for (int y = 0; y < g.height; y++)
        for (int x = 0; x < g.width; x++)
            if (g.bitmap[static_cast<size_t>(y) * row_bytes + x / 8] & (0x80 >> (x % 8))) {
                p.px[static_cast<size_t>(y + PAD) * p.width + x + PAD] = 1;
                p.black++;
            }
    return p;
}

// The Unicode code point of GB 2312 index `index`, or 0 for none.
uint32_t unicode_of(int index)
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t;
        std::string error;
        gb_unicode_table(t, error);  // empty without a converter: every lookup gives 0
        return t;
    }();
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : 0;
}

// FreeType's monochrome rendering in a width x height em cell, baseline at 4/5.
std::string render(FT_Face face, int index, bool code_points, int width, int height, picture* p)
{
    const uint32_t u = code_points ? static_cast<uint32_t>(index) : unicode_of(index);
    if (u == 0)
        return "index " + std::to_string(index) + " is not a GB 2312 character";
    if (FT_Set_Pixel_Sizes(face, width, height) ||
        FT_Load_Char(face, u, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        return "FreeType cannot render U+" + std::to_string(u);
    const FT_Bitmap& b = face->glyph->bitmap;
    *p = {width + 2 * PAD, height + 2 * PAD, {}, 0};
    p->px.assign(static_cast<size_t>(p->width) * p->height, 0);
    const int left = face->glyph->bitmap_left;
    const int top = height * 4 / 5 - face->glyph->bitmap_top;
    for (unsigned y = 0; y < b.rows; y++)
        for (unsigned x = 0; x < b.width; x++) {
            if (!(b.buffer[y * b.pitch + x / 8] & (0x80 >> (x % 8))))
                continue;
            const int cx = left + static_cast<int>(x) + PAD;
            const int cy = top + static_cast<int>(y) + PAD;
            if (cx >= 0 && cy >= 0 && cx < p->width && cy < p->height) {
                p->px[static_cast<size_t>(cy) * p->width + cx] = 1;
                p->black++;
            }
        }
    return "";
}

// The picture with every black pixel grown to the square of `radius` around it.
picture dilated(const picture& p, int radius)
{
    picture d = p;
    d.black = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            bool any = false;
            for (int dy = -radius; dy <= radius && !any; dy++)
                for (int dx = -radius; dx <= radius && !any; dx++)
                    any = p.at(x + dx, y + dy);
            d.px[static_cast<size_t>(y) * p.width + x] = any;
            d.black += any;
        }
    return d;
}

// Tolerant F1 of `a` against `b` moved by (dx, dy): a black pixel of one
// counts as matched when the other has a black pixel near it (the grown pictures).
double tolerant_f1(const picture& a, const picture& a_grown, const picture& b, const picture& b_grown, int dx, int dy)
{
    if (a.black == 0 || b.black == 0)
        return 0.0;
    int a_hits = 0, b_hits = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            const size_t i = static_cast<size_t>(y) * a.width + x;
            a_hits += a.px[i] && b_grown.at(x + dx, y + dy);
            b_hits += a_grown.px[i] && b.at(x + dx, y + dy);
        }
    const double precision = static_cast<double>(a_hits) / a.black;
    const double recall = static_cast<double>(b_hits) / b.black;
    return precision + recall == 0 ? 0.0 : 2 * precision * recall / (precision + recall);
}

// The shift (in x, or else in y) that moves the centre of gravity of `a` onto that of `b`, at most MAX_SHIFT.
int centre_shift(const picture& a, const picture& b, bool in_x)
{
    auto centre = [in_x](const picture& p) {
        double sum = 0;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++)
                if (p.px[static_cast<size_t>(y) * p.width + x])
                    sum += in_x ? x : y;
        return p.black ? sum / p.black : 0.0;
    };
    const int shift = static_cast<int>(std::lround(centre(b) - centre(a)));
    return std::max(-MAX_SHIFT, std::min(MAX_SHIFT, shift));
}

}  // namespace

std::string check_glyph_identity(const std::string& ttf, const std::vector<std::pair<int, const pk_char*>>& glyphs,
                                 bool code_points)
{
    FT_Library library;
    if (FT_Init_FreeType(&library))
        return "FreeType does not start";
    std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> library_guard(library, FT_Done_FreeType);
    FT_Face face;
    if (FT_New_Face(library, ttf.c_str(), 0, &face))
        return "FreeType cannot open " + ttf;
    std::vector<picture> pk, pk_grown, rendered, rendered_grown;
    for (const auto& [index, glyph] : glyphs) {
        pk.push_back(from_pk(*glyph));
        pk_grown.push_back(dilated(pk.back(), tolerance(glyph->height)));
        rendered.emplace_back();
        const std::string fault = render(face, index, code_points, glyph->width, glyph->height, &rendered.back());
        if (!fault.empty())
            return fault;
        rendered_grown.push_back(dilated(rendered.back(), tolerance(glyph->height)));
    }
    FT_Done_Face(face);
    std::string report;
    char line[160];
    for (size_t i = 0; i < glyphs.size(); i++) {
        // The best shift for its own rendering near the one that lays the centres
        // of gravity on each other, then its neighbours in the list around that shift.
        double own = -1;
        int sx = 0, sy = 0;
        const int cx = centre_shift(pk[i], rendered[i], true), cy = centre_shift(pk[i], rendered[i], false);
        for (int dy = cy - 2; dy <= cy + 2; dy++)
            for (int dx = cx - 2; dx <= cx + 2; dx++) {
                const double f = tolerant_f1(pk[i], pk_grown[i], rendered[i], rendered_grown[i], dx, dy);
                if (f > own) {
                    own = f;
                    sx = dx;
                    sy = dy;
                }
            }
        double rival = 0;
        size_t rival_at = i;
        for (size_t k = i < 3 ? 0 : i - 3; k < glyphs.size() && k <= i + 3; k++) {
            if (k == i || glyphs[k].second->width != glyphs[i].second->width)
                continue;
            for (int dy = sy - 1; dy <= sy + 1; dy++)
                for (int dx = sx - 1; dx <= sx + 1; dx++) {
                    const double f = tolerant_f1(pk[i], pk_grown[i], rendered[k], rendered_grown[k], dx, dy);
                    if (f > rival) {
                        rival = f;
                        rival_at = k;
                    }
                }
        }
        if (own < 0.9 || rival >= own) {
            std::snprintf(line, sizeof line, "index %d: %.2f alike its own rendering, %.2f alike that of index %d\n",
                          glyphs[i].first, own, rival, glyphs[rival_at].first);
            report += line;
        }
    }
    return report;
}
