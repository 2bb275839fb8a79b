/*
 * Measures how two black-and-white pixel grids agree, first by overlap and then by structure:
 * connected black pieces and enclosed white holes. Flood fills over a map of seen pixels answer
 * questions about which pixels a piece or hole contains. Plain piece counts instead join black
 * runs row by row and need just a run finder, so one counter serves both unpacked and bit-packed
 * rows. Functions that take two bitmaps index both with the same pixel number, so the sizes must
 * match. No state outlives a call.
 */
#include "bitmap_compare.h"

#include <algorithm>
#include <vector>

namespace {

// Looks at the 3x3 block around (x, y), the centre included, and skips whatever lies outside bm:
// at a corner such as (0, 0) four pixels are left to test.
bool black_near(const mono_bitmap& bm, int x, int y) {
    for (int dy = -1; dy <= 1; dy++) {
        const int yy = y + dy;
        if (yy < 0 || yy >= bm.height) continue;
        for (int dx = -1; dx <= 1; dx++) {
            const int xx = x + dx;
            if (xx >= 0 && xx < bm.width && bm.at(xx, yy)) return true;
        }
    }
    return false;
}

// Black pixels of a, and how many of them have a black pixel of b nearby.
void near_matches(const mono_bitmap& a, const mono_bitmap& b, long& black, long& matched) {
    black = matched = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (a.at(x, y)) {
                black++;
                if (black_near(b, x, y)) matched++;
            }
}

}  // namespace

// A shift of one pixel separates the two scores. If a vertical stroke one pixel wide stands one
// column further right in the candidate, both is 0 and so is iou, yet each black pixel has a
// neighbour in the other bitmap, so precision, recall and F1 are 1.
match_scores compare_bitmaps(const mono_bitmap& candidate, const mono_bitmap& reference) {
    long both = 0, either = 0;
    for (size_t i = 0; i < candidate.pixels.size(); i++) {
        both += candidate.pixels[i] && reference.pixels[i];
        either += candidate.pixels[i] || reference.pixels[i];
    }
    // Two white bitmaps must leave here, since either is the divisor of iou below.
    if (either == 0) return {1.0, 1.0};
    long cand_black, cand_matched, ref_black, ref_matched;
    near_matches(candidate, reference, cand_black, cand_matched);
    near_matches(reference, candidate, ref_black, ref_matched);
    // With one side white, its precision or recall would be 0 / 0.
    if (cand_black == 0 || ref_black == 0) return {0.0, 0.0};
    const double precision = double(cand_matched) / cand_black;
    const double recall = double(ref_matched) / ref_black;
    const double f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0.0;
    return {double(both) / either, f1};
}

mono_bitmap from_packed_rows(const uint8_t* rows, int width, int height) {
    mono_bitmap bm;
    clear_bitmap(bm, width, height);
    // For width 10 a row takes 2 bytes, and x = 9 is bit 6 of the second one (7 - 9 % 8). Padding
    // bits after the last column are not read.
    const int row_bytes = (width + 7) / 8;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            bm.at(x, y) = (rows[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
    return bm;
}

long black_pixels(const mono_bitmap& bm) {
    long n = 0;
    for (unsigned char p : bm.pixels) n += p != 0;
    return n;
}

namespace {

// Walks the pieces of bm; visit(pixel) for each pixel of a piece, then done()
// at its end.
template <typename Visit, typename Done>
void walk_pieces(const mono_bitmap& bm, Visit visit, Done done) {
    std::vector<unsigned char> seen(bm.pixels.size(), 0);
    std::vector<int> todo;
    for (size_t start = 0; start < bm.pixels.size(); start++) {
        if (!bm.pixels[start] || seen[start]) continue;
        seen[start] = 1;
        todo.assign(1, static_cast<int>(start));
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            visit(at);
            const int x = at % bm.width, y = at / bm.width;
            for (int yy = y - 1; yy <= y + 1; yy++)
                for (int xx = x - 1; xx <= x + 1; xx++) {
                    if (xx < 0 || yy < 0 || xx >= bm.width || yy >= bm.height) continue;
                    const int next = yy * bm.width + xx;
                    if (bm.pixels[next] && !seen[next]) {
                        seen[next] = 1;
                        todo.push_back(next);
                    }
                }
        }
        done();
    }
}

}  // namespace

namespace {

struct pixel_run {
    int first, last;  // columns
};

// Follows the parents to the run that stands for the whole piece, and points runs on the way at
// their grandparents so that later searches are shorter.
int piece_root(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Rows are cut into runs of black pixels (next_run(y, from, first, end) finds
// the next run at or after column `from`: columns first to end - 1); a run
// joins each run of the row above that it overlaps or touches at a corner
// (union-find over runs).
template <typename NextRun>
int count_pieces(int height, NextRun next_run) {
    std::vector<pixel_run> runs;
    std::vector<int> parent;
    int pieces = 0;
    size_t above = 0, row_start = 0;  // runs of the row above start at `above`
    for (int y = 0; y < height; y++) {
        row_start = runs.size();
        int first = 0, end = 0;
        while (next_run(y, end, first, end)) {
            const int me = static_cast<int>(runs.size());
            runs.push_back({first, end - 1});
            parent.push_back(me);
            pieces++;
            while (above < row_start && runs[above].last < first - 1) above++;
            // A run above that ends left of first - 1 cannot touch a later run of this row either,
            // so above moves on for good. k scans separately because a wide run above may also
            // touch the next run here. For columns 3 to 5 (first 3, end 6), a run above that ends
            // at 2 or starts at 6 still joins by a corner.
            for (size_t k = above; k < row_start && runs[k].first <= end; k++) {
                const int a = piece_root(parent, me), b = piece_root(parent, static_cast<int>(k));
                // Each run counted as a new piece when it was added, and joining two roots takes
                // one off. Runs that already share a root, as where a ring closes, must not be
                // subtracted again.
                if (a != b) {
                    // The smaller index becomes the root, so no parent points to a later run and
                    // no cycle can form.
                    parent[std::max(a, b)] = std::min(a, b);
                    pieces--;
                }
            }
        }
        above = row_start;
    }
    return pieces;
}

}  // namespace

int black_pieces(const mono_bitmap& bm) {
    return count_pieces(bm.height, [&](int y, int x, int& first, int& end) {
        // x is the end of the previous run, so the search resumes on the white pixel after it, or
        // at width, which ends the row.
        const unsigned char* row = &bm.pixels[static_cast<size_t>(y) * bm.width];
        while (x < bm.width && !row[x]) x++;
        if (x >= bm.width) return false;
        first = x;
        while (x < bm.width && row[x]) x++;
        end = x;
        return true;
    });
}

namespace {

// The first column at or after x in row whose bit is `black`, or width.
int next_bit(const uint8_t* row, int width, int x, bool black) {
    while (x < width) {
        const int byte = x / 8;
        // The mask drops the columns left of x. With x = 10 it is 0xFF >> 2 = 0x3F; if 0x10
        // remains, 27 leading zeros less 24 give 3, so the column is 8 + 3 = 11. Zero is tested
        // first because the builtin is undefined for it. Padding bits may match too, and min turns
        // such a hit into width.
        const unsigned bits = (black ? row[byte] : ~row[byte] & 0xFFu) & (0xFFu >> (x % 8));
        if (bits) return std::min(width, byte * 8 + __builtin_clz(bits) - 24);
        x = (byte + 1) * 8;
    }
    return width;
}

}  // namespace

// A byte at a time, the first changed bit found by counting leading zeros.
int packed_pieces(const uint8_t* rows, int width, int height) {
    const int row_bytes = (width + 7) / 8;
    return count_pieces(height, [&](int y, int x, int& first, int& end) {
        const uint8_t* row = rows + static_cast<size_t>(y) * row_bytes;
        first = next_bit(row, width, x, true);
        if (first >= width) return false;
        end = next_bit(row, width, first, false);
        return true;
    });
}

int lost_pieces(const mono_bitmap& candidate, const mono_bitmap& reference) {
    int lost = 0;
    bool covered = false;
    // covered gathers over one piece: a visit sets it when candidate is black there, and the end
    // of the piece counts the result and clears it for the next.
    walk_pieces(
        reference, [&](int at) { covered |= candidate.pixels[static_cast<size_t>(at)] != 0; },
        [&] {
            lost += !covered;
            covered = false;
        });
    return lost;
}

namespace {

// Calls hole(pixels) for each hole of bm, with the pixel numbers (y * width + x) in it.
template <typename Hole>
void walk_holes(const mono_bitmap& bm, int min_pixels, Hole hole) {
    const int w = bm.width, h = bm.height;
    std::vector<unsigned char> seen(bm.pixels.size(), 0);
    std::vector<int> stack, group;
    for (int start = 0; start < w * h; start++) {
        if (seen[static_cast<size_t>(start)] || bm.pixels[static_cast<size_t>(start)]) continue;
        bool border = false;
        group.clear();
        stack.assign(1, start);
        seen[static_cast<size_t>(start)] = 1;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            group.push_back(p);
            const int x = p % w, y = p / w;
            // A region that reaches the border is still filled to its end. Stopping early would
            // leave white pixels unseen, and a later start among them could pass for a hole.
            border |= x == 0 || y == 0 || x == w - 1 || y == h - 1;
            // Four neighbours for white go with eight for black: a diagonal black line, joined at
            // its corners, separates the white on its two sides.
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : next) {
                if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
                const size_t k = static_cast<size_t>(q[1]) * w + q[0];
                if (seen[k] || bm.pixels[k]) continue;
                seen[k] = 1;
                stack.push_back(static_cast<int>(k));
            }
        }
        // group is reused for the next region, so hole must be done with it when it returns.
        if (!border && static_cast<int>(group.size()) >= min_pixels) hole(group);
    }
}

}  // namespace

int white_holes(const mono_bitmap& bm, int min_pixels) {
    int holes = 0;
    walk_holes(bm, min_pixels, [&](const std::vector<int>&) { holes++; });
    return holes;
}

int closed_holes(const mono_bitmap& regular, const mono_bitmap& bold, int min_pixels) {
    int closed = 0;
    walk_holes(regular, min_pixels, [&](const std::vector<int>& pixels) {
        // The return leaves the lambda for this hole alone, at the first pixel that bold has
        // white; walk_holes then goes on to the next hole.
        for (int p : pixels)
            if (!bold.pixels[static_cast<size_t>(p)]) return;
        closed++;
    });
    return closed;
}
