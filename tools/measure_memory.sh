#!/usr/bin/env bash
# Peak memory (maximum resident set size) and time of molveran on inputs made
# to be large: many font definitions, many distinct Chinese characters, a
# special with a length of 4 GB. The inputs are generated here (python3).
#
#   tools/measure_memory.sh [MOLVERAN] [FONT_DIR]
#
# MOLVERAN defaults to build/molveran; FONT_DIR (default tests/fuzz/fontset, the
# fuzzing font set, which covers rows 1-2 and 16 of the code table) serves the
# runs with PK generation. Prints one line per case: peak RSS in MB, seconds,
# exit status and the case.
set -euo pipefail
cd "$(dirname "$0")/.."
molveran=$(realpath "${1:-build/molveran}")
fonts=$(realpath "${2:-tests/fuzz/fontset}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import struct, sys
work = sys.argv[1]
NUM, DEN, PT = 25400000, 473628672, 65536

class Dvi:
    def __init__(self):
        self.b = bytearray()
        self.last_bop = -1
        self.pages = 0
        self.b += bytes([247, 2]) + struct.pack('>III', NUM, DEN, 1000) + bytes([4]) + b'size'
    def fnt_def(self, k, name, checksum, s):
        self.b += bytes([246]) + struct.pack('>iIII', k, checksum, s, s) + bytes([0, len(name)]) + name
    def fnt(self, k):
        self.b += bytes([238]) + struct.pack('>i', k)
    def chars(self, codes):
        self.b += bytes(codes)
    def xxx(self, text):
        self.b += bytes([239, len(text)]) + text
    def bop(self):
        here = len(self.b)
        self.b += bytes([139]) + struct.pack('>10ii', self.pages + 1, *([0] * 9), self.last_bop)
        self.last_bop = here
        self.pages += 1
    def eop(self):
        self.b += bytes([140])
    def finish(self):
        post = len(self.b)
        self.b += bytes([248]) + struct.pack('>iIIIIIHH', self.last_bop, NUM, DEN, 1000, 10**9, 10**9, 10, self.pages)
        self.b += bytes([249]) + struct.pack('>i', post) + bytes([2])
        self.b += bytes([223]) * (4 + (-len(self.b)) % 4)
    def write(self, name):
        open(work + '/' + name, 'wb').write(self.b)

def cc(points):
    return (points << 20, points * PT)

def pair(index):
    return [0x21 + index // 94, 0x21 + index % 94]

# 100,000 ordinary fonts, each defined and selected once.
d = Dvi(); d.bop()
for k in range(100000):
    d.fnt_def(k, b'cmr10', 0, 10 * PT)
    d.fnt(k)
    d.chars([65])
d.eop(); d.finish(); d.write('fonts_100000.dvi')

# 100,000 placeholder fonts with one Chinese character each.
d = Dvi(); d.bop(); d.xxx(b'ZiTi=A')
for k in range(100000):
    d.fnt_def(k, b'ccfnt10', *cc(10))
    d.fnt(k)
    d.chars(pair(1410 + k % 94))
d.eop(); d.finish(); d.write('cc_fonts_100000.dvi')

# 50,000 distinct characters: 7 placeholder fonts, every level-1 and level-2
# index of typeface A in each (8178 - 1410 = 6768 a font), and symbols.
d = Dvi(); d.xxx(b'ZiTi=A')
count = 0
for k in range(8):
    d.bop()
    d.fnt_def(k, b'ccfnt%d' % (10 + k), *cc(10 + k))
    d.fnt(k)
    for index in range(8178):
        if count == 50000:
            break
        d.chars(pair(index))
        count += 1
    d.eop()
d.finish(); d.write('chars_50000.dvi')

# A special whose length field says 4 GB, then nothing: the input ends.
d = Dvi(); d.bop()
d.b += bytes([242]) + struct.pack('>I', 0xFFFFFFFF)
d.write('special_4gb.dvi')

# The same, with 70,000 bytes of special text and the rest of the file.
d = Dvi(); d.bop()
d.b += bytes([242]) + struct.pack('>I', 70000) + b'x' * 70000
d.eop(); d.finish(); d.write('special_70000.dvi')

# PK generation: 188 symbols (rows 1 and 2) in 100 sizes, 18,800 characters.
d = Dvi(); d.bop()
for k in range(100):
    d.fnt_def(k, b'ccfnt', (5 + k // 4) << 20, (5 + k // 4) * PT + k)
    d.fnt(k)
    for index in range(188):
        d.chars(pair(index))
d.eop(); d.finish(); d.write('pk_18800.dvi')
EOF

printf '%10s %8s %6s  %s\n' "peak MB" seconds status case
run() {
  local name=$1; shift
  local out
  out=$( { CCPKPATH="$work/pk/dpi\$d" CCHZPATH="$fonts" /usr/bin/time -f '%M %e' \
           "$molveran" -q -y "$@" "$work/$name" "$work/out.dvi" 2>&1 >/dev/null; echo "status $?"; } | tail -2)
  local kb secs status
  read -r kb secs <<<"$(echo "$out" | head -1)"
  status=$(echo "$out" | sed -n 's/^status //p')
  printf '%10.1f %8s %6s  %s %s\n' "$(echo "$kb / 1024" | bc -l)" "$secs" "$status" "$name" "$*"
}
run fonts_100000.dvi -f
run cc_fonts_100000.dvi -f
run chars_50000.dvi -f
run special_4gb.dvi -f
run special_70000.dvi -f
run pk_18800.dvi -r300 -j1
run pk_18800.dvi -r300 -j4
run pk_18800.dvi -r300
