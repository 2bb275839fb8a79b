// outline_stream: pairs are bytes added mod 256 to the pen (the decoder wraps at
// the design size 256), so any step on the grid is one byte per axis. A run costs
// 1 + 2n + 2 bytes against 3n for single points: runs pay from three points on.
#include "outline_stream.h"

#include <cmath>

#include "fontdrv/pz_format.h"
#include "glyph_outline.h"

namespace {

struct grid_cell {
    int x, y;
    bool operator==(const grid_cell& o) const { return x == o.x && y == o.y; }
    bool operator!=(const grid_cell& o) const { return !(*this == o); }
};

int round_to_grid(double v) {
    const long r = std::lround(v);
    return r < 0 ? 0 : r > DESIGN_GRID - 1 ? DESIGN_GRID - 1 : static_cast<int>(r);
}

grid_cell cell_of(const grid_point& p) { return {round_to_grid(p.x), round_to_grid(p.y)}; }

void put_step(std::vector<uint8_t>& out, grid_cell from, grid_cell to) {
    out.push_back(static_cast<uint8_t>(to.x - from.x));
    out.push_back(static_cast<uint8_t>(to.y - from.y));
}

// Writes the pending straight-line points from pen; returns the new pen.
grid_cell flush_lines(std::vector<uint8_t>& out, grid_cell pen, std::vector<grid_cell>& lines) {
    if (lines.size() >= 3) {
        out.push_back(pz::EL_RUN);
        for (const grid_cell& p : lines) {
            put_step(out, pen, p);
            pen = p;
        }
        out.push_back(0);
        out.push_back(0);
    } else {
        for (const grid_cell& p : lines) {
            out.push_back(pz::EL_RELATIVE);
            put_step(out, pen, p);
            pen = p;
        }
    }
    lines.clear();
    return pen;
}

// Appends one contour; nothing when it is a single point after rounding.
void put_contour(std::vector<uint8_t>& out, const outline_contour& contour) {
    const grid_cell start = cell_of(contour.start);
    std::vector<uint8_t> body;
    std::vector<grid_cell> lines;
    grid_cell pen = start;     // the decoder's pen after what body holds
    grid_cell last = start;    // the last point of the contour so far
    bool moved = false;
    for (const outline_segment& seg : contour.segments) {
        const grid_cell to = cell_of(seg.to);
        if (!seg.curve) {
            if (to != last) lines.push_back(to);
            last = to;
            moved |= to != start;
            continue;
        }
        const grid_cell c1 = cell_of(seg.c1), c2 = cell_of(seg.c2);
        if (c1 == last && c2 == last && to == last) continue;
        pen = flush_lines(body, pen, lines);
        body.push_back(pz::EL_CURVE_FIRST);
        put_step(body, pen, c1);
        put_step(body, c1, c2);
        put_step(body, c2, to);
        pen = last = to;
        moved |= c1 != start || c2 != start || to != start;
    }
    if (!lines.empty() && lines.back() == start) lines.pop_back();  // closed by the decoder
    flush_lines(body, pen, lines);
    if (!moved) return;
    out.push_back(pz::EL_ABSOLUTE);
    out.push_back(static_cast<uint8_t>(start.x));
    out.push_back(static_cast<uint8_t>(start.y));
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(pz::EL_END);
}

}  // namespace

std::vector<uint8_t> outline_stream(const outline& shape) {
    std::vector<uint8_t> out;
    for (const outline_contour& contour : shape) put_contour(out, contour);
    out.push_back(pz::EL_END);
    return out;
}
