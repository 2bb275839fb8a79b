#!/bin/sh
# The whole-run benchmark: builds molveran, pzmake and the timing program with
# optimisation into BUILD_DIR (default build-bench) and runs it.
#
#   sh bench/run/run_bench.sh [BUILD_DIR] [--reps N] [--dpi 300,600,1200] [--chars N] [--keep]
#
# It times, for each resolution, molveran -f (the two DVI passes) and the whole
# run on a generated 20-page DVI file with 3000 distinct characters (24 PK
# files), with -j1, -j2 and one thread per processor; the difference is the
# PK generation. TeX Live's ttf2pk makes PK fonts of the same
# characters from the same TrueType font (uming.ttc) at the same size, one run
# per subfont of 128 characters. Needs ttf2tfm, ttf2pk, FreeType and
# fonts-arphic-uming; the work files go to a temporary directory.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=build-bench
case ${1:-} in
    ''|-*) ;;
    *) build=$1; shift ;;
esac
case $build in
    /*) ;;
    *) build=$repo/$build ;;
esac
for tool in cmake ttf2tfm ttf2pk; do
    command -v $tool >/dev/null 2>&1 || { echo "$0: $tool not found" >&2; exit 1; }
done
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOLVERAN_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target whole_run_bench >/dev/null
"$build/bench/run/whole_run_bench" "$@"
