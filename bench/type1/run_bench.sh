#!/bin/sh
# What the Type 1 fonts of -t cost, against the PK generation they come with.
#
#   sh bench/type1/run_bench.sh [BUILD_DIR] [RUNS] [DPI]
#
# Builds molveran and pzmake with optimisation into BUILD_DIR (default
# build-bench), makes the glyph font set (tools/make_fontset.sh) and a plain
# TeX document of 20 pages with 1000 distinct characters of typeface A (the
# version-1 Ming files), and times with hyperfine, RUNS runs each (default 10),
# at DPI (default 600):
#   passes   molveran -f           the two DVI passes only
#   pk       molveran              passes, PK files and TFM files
#   pk+t1    molveran -t           the same and the Type 1 fonts with the map
# The PK generation is pk - passes, the Type 1 fonts pk+t1 - pk; both are
# given as medians of wall-clock time and of CPU time (user + system), since
# the PK generation may run on several threads and the Type 1 fonts on one.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
runs=${2:-10}
dpi=${3:-600}
case $build in
    /*) ;;
    *) build=$repo/$build ;;
esac
for tool in cmake hyperfine tex awk; do
    command -v $tool >/dev/null 2>&1 || { echo "$0: $tool not found" >&2; exit 1; }
done
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOLVERAN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target molveran pzmake >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/molveran-type1-bench.XXXXXX")
[ -n "${KEEP_WORK:-}" ] && echo "work: $work" >&2 || trap 'rm -rf "$work"' EXIT
bash "$repo/tools/make_fontset.sh" -b "$build" "$work/fonts" >/dev/null 2>&1
# 20 pages of 40 lines of 30 characters, indices 1410.. 2409 in turn.
LC_ALL=C awk 'BEGIN {
    print "\\input molveran\n\\nopagenumbers\\parindent=0pt"
    k = 0
    for (page = 0; page < 20; page++) {
        for (line = 0; line < 40; line++) {
            s = ""
            for (c = 0; c < 30; c++) {
                i = 15 * 94 + k % 1000; k++
                s = s sprintf("%c%c", 160 + int(i / 94) + 1, 160 + i % 94 + 1)
            }
            print s "\\par"
        }
        print "\\vfill\\eject"
    }
    print "\\bye"
}' > "$work/doc.tex"
(cd "$work" && TEXINPUTS=".:$repo/tex:" TFMFONTS=".:$repo/tex:" \
    tex -interaction=batchmode doc.tex >/dev/null) || { echo "$0: TeX failed" >&2; exit 1; }

export CCHZPATH="$work/fonts" CCPKPATH="$work/pk/dpi\$d"
m="$build/molveran -q -y -r$dpi doc.dvi out.dvi"
(cd "$work" && hyperfine -N --style none --warmup 2 --runs "$runs" --export-json times.json \
    -n passes "$m -f" -n pk "$m" -n pk+t1 "$m -t" >/dev/null)
ls "$work/pk/dpi888"/*.pfb >/dev/null 2>&1 || { echo "$0: -t wrote no Type 1 fonts" >&2; exit 1; }

# From hyperfine's JSON: the median of the wall-clock times, and the mean CPU
# time (user + system; hyperfine 1.15 gives only its mean).
awk -v dpi="$dpi" -v runs="$runs" '
    /"command":/ { split($0, q, "\""); name = q[4] }
    /"median":/ { gsub(/[^0-9.e-]/, "", $2); wall[name] = $2 + 0 }
    /"user":/ { gsub(/[^0-9.e-]/, "", $2); cpu[name] = $2 + 0 }
    /"system":/ { gsub(/[^0-9.e-]/, "", $2); cpu[name] += $2 + 0 }
    END {
        printf "%d dpi, %d runs each (20 pages, 1000 distinct characters):\n", dpi, runs
        printf "  %-8s %14s %12s\n", "", "median wall s", "mean cpu s"
        split("passes pk pk+t1", order, " ")
        for (i = 1; i <= 3; i++)
            printf "  %-8s %14.4f %12.4f\n", order[i], wall[order[i]], cpu[order[i]]
        pw = wall["pk"] - wall["passes"]; pc = cpu["pk"] - cpu["passes"]
        tw = wall["pk+t1"] - wall["pk"]; tc = cpu["pk+t1"] - cpu["pk"]
        printf "PK generation: %.4f s wall, %.4f s cpu\n", pw, pc
        printf "Type 1 fonts:  %.4f s wall, %.4f s cpu", tw, tc
        if (pw > 0 && pc > 0)
            printf " (%.2f and %.2f times the PK generation)", tw / pw, tc / pc
        printf "\n"
    }' "$work/times.json"
