#!/usr/bin/env python3
"""A plain TeX document (UTF-8) of N distinct Chinese characters (default
20000): the CJK unified ideographs from U+4E00 on, GB 2312's among them, 40 to
a line, each line in typeface A, B or C in turn.

    python3 bench/unicode/make_document.py [N] > doc.tex
"""
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
faces = ["A", "B", "C"]
print("\\input molveran")
cp = 0x4E00
line = 0
while n > 0:
    k = min(40, n)
    print("\\ziti{%s}%s\\par" % (faces[line % 3], "".join(chr(cp + i) for i in range(k))))
    cp += k
    n -= k
    line += 1
print("\\bye")
