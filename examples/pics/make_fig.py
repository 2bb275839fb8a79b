#!/usr/bin/env python3
"""Write fig.pcx, the picture of the bundled example.

A monochrome ZSoft PCX (version 5, run-length encoded, 1 bit per pixel,
one plane) of 240 x 120 pixels at 120 dpi, so 2.0 in x 1.0 in: a frame,
a sine curve over a dashed axis, and a filled disc.  Black lines on white.

    python3 examples/pics/make_fig.py [OUT.pcx]
"""
import math
import struct
import sys

WIDTH, HEIGHT, DPI = 240, 120, 120


def draw():
    ink = [[False] * WIDTH for _ in range(HEIGHT)]

    def dot(x, y):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            ink[y][x] = True

    for x in range(WIDTH):                      # frame, 2 px
        for y in (0, 1, HEIGHT - 2, HEIGHT - 1):
            dot(x, y)
    for y in range(HEIGHT):
        for x in (0, 1, WIDTH - 2, WIDTH - 1):
            dot(x, y)
    axis = HEIGHT // 2
    for x in range(10, 170):                    # dashed axis
        if (x // 4) % 2 == 0:
            dot(x, axis)
    prev = None                                 # one period of a sine
    for x in range(10, 170):
        y = axis - round(40 * math.sin((x - 10) / 160 * 2 * math.pi))
        if prev is not None:
            for yy in range(min(prev, y), max(prev, y) + 1):
                dot(x, yy)
                dot(x, yy + 1)
        prev = y
    cx, cy, r = 203, axis, 22                   # disc
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                dot(x, y)
    return ink


def rle(line):
    out = bytearray()
    i = 0
    while i < len(line):
        value, n = line[i], 1
        while i + n < len(line) and line[i + n] == value and n < 63:
            n += 1
        if n > 1 or value >= 0xC0:
            out += bytes((0xC0 | n, value))
        else:
            out.append(value)
        i += n
    return out


def pcx(ink):
    bytes_per_line = (WIDTH + 15) // 16 * 2     # even, as the format asks
    palette = bytes((0, 0, 0, 255, 255, 255)) + bytes(42)
    header = struct.pack('<BBBBHHHHHH48sBBHHHH54s',
                         0x0A, 5, 1, 1,          # ZSoft, version 5, RLE, 1 bpp
                         0, 0, WIDTH - 1, HEIGHT - 1,
                         DPI, DPI, palette, 0, 1,
                         bytes_per_line, 1, 0, 0, bytes(54))
    assert len(header) == 128
    data = bytearray()
    for row in ink:
        line = bytearray([0xFF] * bytes_per_line)   # bit 1 = white
        for x, black in enumerate(row):
            if black:
                line[x // 8] &= ~(0x80 >> (x % 8)) & 0xFF
        data += rle(line)
    return header + data


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else 'fig.pcx'
    with open(out, 'wb') as f:
        f.write(pcx(draw()))
