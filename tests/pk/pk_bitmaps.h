// Bitmaps for the PK tests: ASCII art, random noise and glyph-like strokes, in
// the encoder's layout (rows of (width + 7) / 8 bytes, MSB leftmost, 1 black).
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct test_bitmap {
    int width;
    int height;
    std::vector<uint8_t> bytes;
};

inline int row_bytes(int width)
{
    return (width + 7) / 8;
}

inline void set_pixel(test_bitmap& b, int x, int y)
{
    if (x >= 0 && x < b.width && y >= 0 && y < b.height)
        b.bytes[static_cast<size_t>(y * row_bytes(b.width) + x / 8)] |=
            static_cast<uint8_t>(0x80 >> (x % 8));
}

inline test_bitmap blank_bitmap(int width, int height)
{
    return {width, height,
            std::vector<uint8_t>(static_cast<size_t>(row_bytes(width) * height), 0)};
}

// Rows of '#' (black) and '.' (white), all of one length.
inline test_bitmap art_bitmap(const std::vector<std::string>& rows)
{
    test_bitmap b = blank_bitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++)
            if (rows[y][x] == '#')
                set_pixel(b, static_cast<int>(x), static_cast<int>(y));
    return b;
}

// The bitmap with its spare bits cleared (what a decoder gives back).
inline std::vector<uint8_t> without_spare_bits(const test_bitmap& b)
{
    std::vector<uint8_t> v = b.bytes;
    int spare = 8 * row_bytes(b.width) - b.width;
    for (int y = 0; y < b.height; y++)
        v[static_cast<size_t>((y + 1) * row_bytes(b.width) - 1)] &=
            static_cast<uint8_t>(0xFF << spare);
    return v;
}

// Each pixel black with the given probability.
inline test_bitmap noise_bitmap(int width, int height, double black, std::mt19937& rng)
{
    test_bitmap b = blank_bitmap(width, height);
    std::bernoulli_distribution pick(black);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (pick(rng))
                set_pixel(b, x, y);
    return b;
}

// Random spare bits, which the encoder must never send as pixels.
inline void scramble_spare_bits(test_bitmap& b, std::mt19937& rng)
{
    int spare = 8 * row_bytes(b.width) - b.width;
    if (spare == 0)
        return;
    for (int y = 0; y < b.height; y++)
        b.bytes[static_cast<size_t>((y + 1) * row_bytes(b.width) - 1)] |=
            static_cast<uint8_t>(rng() & ((1u << spare) - 1));
}

inline void fill_box(test_bitmap& b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            set_pixel(b, x, y);
}

// A character-like picture: horizontal and vertical bars, a box and two
// diagonal strokes, with stroke widths of about a fifteenth of the size.
inline test_bitmap glyph_bitmap(int width, int height, std::mt19937& rng)
{
    test_bitmap b = blank_bitmap(width, height);
    int t = std::max(1, std::min(width, height) / 15);
    // A random position between lo and hi per cent of n.
    auto at = [&rng](int n, int lo, int hi) {
        unsigned span = static_cast<unsigned>(std::max(1, n * (hi - lo) / 100));
        return n * lo / 100 + static_cast<int>(rng() % span);
    };
    for (int i = 0; i < 3; i++) {
        int y = at(height, 10, 90);
        fill_box(b, at(width, 5, 30), y, at(width, 70, 95), y + t);
    }
    for (int i = 0; i < 2; i++) {
        int x = at(width, 15, 85);
        fill_box(b, x, at(height, 5, 30), x + t, at(height, 70, 95));
    }
    int bx0 = at(width, 20, 40), by0 = at(height, 20, 40);
    int bx1 = at(width, 60, 80), by1 = at(height, 60, 80);
    fill_box(b, bx0, by0, bx1, by0 + t);
    fill_box(b, bx0, by1 - t, bx1, by1);
    fill_box(b, bx0, by0, bx0 + t, by1);
    fill_box(b, bx1 - t, by0, bx1, by1);
    for (int y = 0; y < height; y++) {
        int x = width / 2 - y * width / (2 * height);
        fill_box(b, x, y, x + t + 1, y + 1);
        int x2 = width / 2 + y * width / (2 * height);
        fill_box(b, x2 - t, y, x2 + 1, y + 1);
    }
    return b;
}
