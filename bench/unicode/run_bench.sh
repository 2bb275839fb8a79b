#!/bin/sh
# The goals of the characters outside GB 2312, measured:
#  - the whole font set of tools/make_fontset.sh (with the files of code
#    points) and the GB 2312 set alone (--gb2312-only): wall time and size;
#  - the driver's glyphs against FreeType's (pzquality), per typeface A, B and
#    C: every file of code points (GB 2312 left out) against the level-1 file,
#    mean tolerant F1 over the characters and the lowest, at 42, 83, 166 px;
#  - a document of N distinct characters (make_document.py, default 20000)
#    converted with PK files at 600 dpi and -t: best and median wall time.
#
#   sh bench/unicode/run_bench.sh [BUILD_DIR] [--reps N] [--chars N] [--no-quality]
#
# BUILD_DIR (default build-bench) gets an optimised build of molveran, pzmake
# and pzquality. Needs tex, python3 and the fonts of make_fontset.sh.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$repo/build-bench
case ${1:-} in
    ''|-*) ;;
    *) build=$(realpath "$1"); shift ;;
esac
reps=5
chars=20000
quality=1
while [ $# -gt 0 ]; do
    case $1 in
        --reps) reps=$2; shift 2 ;;
        --chars) chars=$2; shift 2 ;;
        --no-quality) quality=0; shift ;;
        *) echo "$0: unknown argument $1" >&2; exit 1 ;;
    esac
done
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target molveran pzmake pzquality tex_table >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# best and median of the numbers on standard input
best_median() { sort -n | awk '{ v[NR] = $1 } END { printf "best %.3f s, median %.3f s", v[1], v[int((NR + 1) / 2)] }'; }

echo "== the font set on $(nproc) processors (load $(cut -d' ' -f1-3 /proc/loadavg))"
start=$(now)
"$repo/tools/make_fontset.sh" -b "$build" "$work/set" >/dev/null
echo "whole set: $(seconds "$start" "$(now)") s, $(du -sb "$work/set" | cut -f1) bytes ($(du -sh "$work/set" | cut -f1)), $(ls "$work/set"/*.pz | wc -l) files"
start=$(now)
"$repo/tools/make_fontset.sh" -b "$build" --gb2312-only "$work/gb" >/dev/null
echo "GB 2312 alone: $(seconds "$start" "$(now)") s, $(du -sb "$work/gb" | cut -f1) bytes ($(du -sh "$work/gb" | cut -f1))"
for face in A B C D; do
    files=$(awk -v f="$face" '$1 == f { print $4 }' "$work/set/unifonts.def")
    total=0
    for f in $files; do total=$((total + $(stat -c %s "$work/set/$f"))); done
    echo "typeface $face: $(echo "$files" | wc -w) files of code points, $total bytes"
done

if [ $quality = 1 ]; then
    echo "== the driver against FreeType: mean tolerant F1 (lowest) at 42 / 83 / 166 px"
    for entry in A:/usr/share/fonts/truetype/arphic/uming.ttc:ming_l1.pz B:/usr/share/fonts/truetype/arphic/ukai.ttc:kai_l1.pz \
                 C:/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc:hei_l1.pz; do
        face=${entry%%:*} rest=${entry#*:}
        source=${rest%%:*} level1=${rest#*:}
        "$build/tools/pzmake/pzquality" -w 0 "$work/set/$level1" "$source" > "$work/q-l1.txt"
        : > "$work/q-u.txt"
        awk -v f="$face" '$1 == f { print $2, $4 }' "$work/set/unifonts.def" | while read -r first file; do
            "$build/tools/pzmake/pzquality" -w 0 -x -u "$first" "$work/set/$file" "$source" >> "$work/q-u.txt"
        done
        for part in l1 u; do
            awk -v face="$face" -v part="$part" '
                $1 == "size" { s = $2 + 0; n = $3 + 0; f = $11; sub(",", "", f); m = $14; sub(",", "", m)
                               if (n > 0) { sum[s] += n * f; count[s] += n; if (!(s in low) || m < low[s]) low[s] = m } }
                END { line = sprintf("typeface %s %-22s", face, part == "l1" ? "level 1 (GB 2312):" : "outside GB 2312:")
                      for (s = 1; s <= 1000; s++) if (s in count)
                          line = line sprintf(" %.4f (%.4f) [%d]", sum[s] / count[s], low[s], count[s])
                      print line }' "$work/q-$part.txt"
        done
    done
fi

echo "== $chars distinct characters, PK files at 600 dpi and -t"
python3 "$repo/bench/unicode/make_document.py" "$chars" > "$work/doc.tex"
(cd "$work" && TEXINPUTS=".:$repo/tex:$build/tex:" TFMFONTS=".:$repo/tex:" tex -interaction=batchmode doc.tex >/dev/null)
: > "$work/times"
i=0
while [ $i -lt "$reps" ]; do
    rm -rf "$work/pk"
    start=$(now)
    (cd "$work" && CCHZPATH=$work/set/ CCPKPATH=pk/dpi\$d "$build/molveran" -q -y -t -r600 doc out 2>/dev/null)
    seconds "$start" "$(now)" >> "$work/times"
    echo >> "$work/times"
    i=$((i + 1))
done
echo "$(ls "$work/pk/dpi888"/*.pk | wc -l) PK files, $(ls "$work/pk/dpi888"/*.pfb | wc -l) Type 1 fonts: $(grep . "$work/times" | best_median)"
