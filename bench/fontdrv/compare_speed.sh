#!/bin/sh
# compare_speed.sh: the driver's speed against that of an earlier commit, side
# by side in one run. fontdrv_bench is built twice in BUILD_DIR, against the
# working tree's driver and against the driver sources of commit REV
# (fontdrv_bench_ref); the two run one after the other REPS times, and each
# figure is the fastest of its runs (FreeType's the fastest of all runs of
# both), in microseconds per glyph with the ratio to FreeType.
#
#   compare_speed.sh [-r REV] [-n REPS] [-b BUILD_DIR] [-w WORKDIR] [FILTER]
#
# REV defaults to HEAD, REPS to 9, BUILD_DIR to build-bench (configured as
# Release with MOLVERAN_BENCH=ON), WORKDIR to /tmp/compare_speed-$USER. FILTER
# is a --benchmark_filter regular expression for the driver's benchmarks
# (default: all of them).
set -eu

usage() {
    sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}
fail() {
    echo "compare_speed.sh: $*" >&2
    exit 2
}

rev=HEAD
reps=9
build=build-bench
work=${TMPDIR:-/tmp}/compare_speed-$(id -un)
filter=driver_glyphs
while [ $# -gt 0 ]; do
    case $1 in
    -r) [ $# -ge 2 ] || fail "-r needs a commit"; rev=$2; shift 2 ;;
    -n) [ $# -ge 2 ] || fail "-n needs a number"; reps=$2; shift 2 ;;
    -b) [ $# -ge 2 ] || fail "-b needs a directory"; build=$2; shift 2 ;;
    -w) [ $# -ge 2 ] || fail "-w needs a directory"; work=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) filter=$1; shift ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
commit=$(git -C "$root" rev-parse --verify "$rev^{commit}") || fail "no commit $rev"
ref_src=$work/src-$commit
if [ ! -d "$ref_src/src/fontdrv" ]; then
    rm -rf "$ref_src"
    mkdir -p "$ref_src"
    git -C "$root" archive "$commit" src/fontdrv | tar -x -C "$ref_src"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMOLVERAN_BENCH=ON \
    -DFONTDRV_BENCH_REF="$ref_src/src" >/dev/null || fail "cannot configure $build"
cmake --build "$build" -j4 --target fontdrv_bench fontdrv_bench_ref >/dev/null ||
    fail "cannot build the benches in $build"

# Runs: lines "BINARY NAME MICROSECONDS", both binaries in turn.
runs=$work/runs.$$
trap 'rm -f "$runs"' EXIT
: >"$runs"
i=0
while [ "$i" -lt "$reps" ]; do
    for b in fontdrv_bench_ref fontdrv_bench; do
        "$build/bench/fontdrv/$b" --benchmark_filter="$filter|freetype_glyphs" \
            --benchmark_format=csv 2>/dev/null |
            awk -F, -v b="$b" '$1 ~ /^"/ { gsub(/"/, "", $1); print b, $1, $3 }' >>"$runs"
    done
    i=$((i + 1))
done

awk -v reps="$reps" -v rev="$rev" '
    {
        name = $2; t = $3 + 0
        if ($2 ~ /^freetype_glyphs/) { b = "ft"; sub(/^freetype_glyphs\//, "", name) } else b = $1
        key = b SUBSEP name
        if (!(key in best) || t < best[key]) best[key] = t
        if (b != "ft" && !(name in seen)) { seen[name] = 1; order[++n] = name }
    }
    END {
        printf "fastest of %d runs each, microseconds per glyph (FreeType / driver)\n", reps
        printf "%-28s %16s %16s %10s\n", "benchmark", rev, "working tree", "FreeType"
        for (i = 1; i <= n; i++) {
            name = order[i]; size = name; sub(/.*\//, "", size)
            ft = best["ft" SUBSEP size]
            old = best["fontdrv_bench_ref" SUBSEP name]; new = best["fontdrv_bench" SUBSEP name]
            printf "%-28s %8.2f (%4.2f) %8.2f (%4.2f) %10.2f\n", name, old, ft / old, new, ft / new, ft
        }
    }' "$runs"
