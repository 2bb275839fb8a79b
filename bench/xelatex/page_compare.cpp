// page_compare: ink and per-character overlap of two renderings of one text.
//
//   page_compare ink PAGE.pgm ...
//       the ink of the pages: the sum over every pixel of its darkness
//       (255 - grey) / 255, in pixels
//   page_compare diff A.pgm B.pgm
//       pixels whose grey differs between the two (of the same size)
//   page_compare cells A.pgm B.pgm PITCH_X PITCH_Y COLS ROWS [SHIFT]
//       A and B show the same grid of characters (ROWS lines of COLS
//       characters, PITCH_X pixels apart in a line and PITCH_Y from line to
//       line). The grid's corner is where the block of black pixels (grey
//       below 128) begins in each; every cell of A is compared with the cell
//       of B at the offset of up to SHIFT pixels (default 6) either way that
//       matches best: intersection over union of the black pixels, and the
//       ratio of B's black pixels to A's. Prints the mean IoU over the cells
//       that are not blank in both, its lowest, the ink ratio and the count.
// PGM files as pdftoppm -gray writes them (P5, 8 bits).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct grey_image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool black(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[static_cast<size_t>(y) * width + x] < 128;
    }
};

bool read_pgm(const std::string& path, grey_image& im)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> im.width >> im.height >> maxval;
    if (!in || magic != "P5" || maxval != 255 || im.width <= 0 || im.height <= 0)
        return false;
    in.get();
    im.pixels.resize(static_cast<size_t>(im.width) * im.height);
    in.read(reinterpret_cast<char*>(im.pixels.data()), static_cast<std::streamsize>(im.pixels.size()));
    return static_cast<bool>(in);
}

// Top-left corner of the black pixels.
void corner(const grey_image& im, int& x0, int& y0)
{
    x0 = im.width;
    y0 = im.height;
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++)
            if (im.black(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
            }
}

int ink_main(int argc, char** argv)
{
    double total = 0;
    for (int i = 2; i < argc; i++) {
        grey_image im;
        if (!read_pgm(argv[i], im)) {
            std::fprintf(stderr, "page_compare: %s: not an 8-bit PGM file\n", argv[i]);
            return 1;
        }
        for (unsigned char v : im.pixels)
            total += (255 - v) / 255.0;
    }
    std::printf("%.0f\n", total);
    return 0;
}

int diff_main(int argc, char** argv)
{
    grey_image a, b;
    if (argc < 4 || !read_pgm(argv[2], a) || !read_pgm(argv[3], b) || a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "page_compare: cannot read two PGM files of one size\n");
        return 1;
    }
    long differ = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        differ += a.pixels[i] != b.pixels[i];
    std::printf("%ld\n", differ);
    return 0;
}

int cells_main(int argc, char** argv)
{
    if (argc < 8)
        return 2;
    grey_image a, b;
    if (!read_pgm(argv[2], a) || !read_pgm(argv[3], b)) {
        std::fprintf(stderr, "page_compare: cannot read the two PGM files\n");
        return 1;
    }
    const double px = std::atof(argv[4]), py = std::atof(argv[5]);
    const int cols = std::atoi(argv[6]), rows = std::atoi(argv[7]);
    const int shift = argc > 8 ? std::atoi(argv[8]) : 6;
    int ax, ay, bx, by;
    corner(a, ax, ay);
    corner(b, bx, by);
    // The corner is that of the glyphs' ink: the cells start half the gap
    // between glyphs before it (a quarter of the pitch is ample room).
    const int margin_x = static_cast<int>(px / 8), margin_y = static_cast<int>(py / 8);
    double sum = 0, lowest = 1;
    long black_a = 0, black_b = 0;
    int counted = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const int x0 = ax - margin_x + static_cast<int>(std::lround(c * px));
            const int y0 = ay - margin_y + static_cast<int>(std::lround(r * py));
            const int w = static_cast<int>(px), h = static_cast<int>(py);
            double best = -1;
            long best_a = 0, best_b = 0;
            for (int dy = -shift; dy <= shift; dy++)
                for (int dx = -shift; dx <= shift; dx++) {
                    long inter = 0, uni = 0, na = 0, nb = 0;
                    for (int y = 0; y < h; y++)
                        for (int x = 0; x < w; x++) {
                            const bool pa = a.black(x0 + x, y0 + y);
                            const bool pb = b.black(x0 - ax + bx + x + dx, y0 - ay + by + y + dy);
                            inter += pa && pb;
                            uni += pa || pb;
                            na += pa;
                            nb += pb;
                        }
                    if (uni == 0)
                        continue;
                    const double iou = static_cast<double>(inter) / static_cast<double>(uni);
                    if (iou > best) {
                        best = iou;
                        best_a = na;
                        best_b = nb;
                    }
                }
            if (best < 0)
                continue;
            sum += best;
            lowest = std::min(lowest, best);
            black_a += best_a;
            black_b += best_b;
            counted++;
        }
    if (counted == 0) {
        std::fprintf(stderr, "page_compare: no cell holds black pixels\n");
        return 1;
    }
    std::printf("mean_iou %.4f lowest_iou %.4f ink_ratio %.4f cells %d\n", sum / counted, lowest,
                static_cast<double>(black_b) / static_cast<double>(black_a), counted);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    int status = mode == "ink" ? ink_main(argc, argv) : mode == "cells" ? cells_main(argc, argv)
                                  : mode == "diff" ? diff_main(argc, argv) : 2;
    if (status == 2)
        std::fprintf(stderr, "usage: page_compare ink PAGE.pgm ... | diff A.pgm B.pgm | cells A.pgm B.pgm PITCH_X PITCH_Y COLS ROWS [SHIFT]\n");
    return status;
}
