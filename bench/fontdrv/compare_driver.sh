#!/bin/sh
# compare_driver.sh: checks that the driver in this source tree draws the same
# bitmaps and reports the same statuses as the driver of an earlier commit.
# fontdrv_hash is built against both drivers' sources and run on the same glyph
# font files and fuzzing inputs; any line that differs is printed.
#
#   compare_driver.sh [-r REV] [-j JOBS] [-w WORKDIR] [-f FUZZ_DIR]... FILE_OR_DIR...
#
# REV (default HEAD) is the reference commit; FILE_OR_DIR are glyph font files
# or directories of them (*.pz); each FUZZ_DIR holds fontdrv_fuzz inputs (for
# instance tests/fontdrv/corpus and build-fuzz/corpus/fontdrv_fuzz). The
# reference's hashes are kept in WORKDIR (default /tmp/compare_driver-$USER)
# and reused while REV, the inputs and fontdrv_hash.cpp stay the same. Exit status 0: identical.
set -eu

usage() {
    sed -n '2,/^set -eu/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}
fail() {
    echo "compare_driver.sh: $*" >&2
    exit 2
}

rev=HEAD
jobs=4
work=${TMPDIR:-/tmp}/compare_driver-$(id -un)
fonts=""
fuzz_dirs=""
while [ $# -gt 0 ]; do
    case $1 in
    -r) [ $# -ge 2 ] || fail "-r needs a commit"; rev=$2; shift 2 ;;
    -j) [ $# -ge 2 ] || fail "-j needs a number"; jobs=$2; shift 2 ;;
    -w) [ $# -ge 2 ] || fail "-w needs a directory"; work=$2; shift 2 ;;
    -f) [ $# -ge 2 ] || fail "-f needs a directory"; fuzz_dirs="$fuzz_dirs $2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) fonts="$fonts $1"; shift ;;
    esac
done
[ -n "$fonts$fuzz_dirs" ] || { usage >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
commit=$(git -C "$root" rev-parse --verify "$rev^{commit}") || fail "no commit $rev"
mkdir -p "$work"
cxx=${CXX:-c++}

# Builds fontdrv_hash against the driver sources under $1/src into $2.
build_hash() {
    "$cxx" -std=c++17 -O2 -I"$1/src" -o "$2" "$here/fontdrv_hash.cpp" "$1"/src/fontdrv/*.cpp ||
        fail "cannot build fontdrv_hash against $1"
}

# The inputs, one per line: "font PATH" or "fuzz PATH".
list=$work/inputs.$$
trap 'rm -f "$list"' EXIT
for f in $fonts; do
    if [ -d "$f" ]; then
        find "$f" -maxdepth 1 -type f -name '*.pz' | sort
    else
        echo "$f"
    fi
done | sed 's/^/font /' >"$list"
for d in $fuzz_dirs; do
    find "$d" -maxdepth 1 -type f | sort | sed 's/^/fuzz /'
done >>"$list"

# Runs binary $1 on every input, $jobs at a time, into file $2 (in input order).
run_hash() {
    out=$2.parts
    rm -rf "$out"
    mkdir -p "$out"
    # Each line "NUMBER KIND PATH" becomes $2 $3 $4 of the shell below ($0 the
    # binary, $1 the parts directory); its output goes to a file named by the
    # number, so that cat keeps the order.
    awk '{ printf "%06d %s %s\n", NR, $1, $2 }' "$list" |
        xargs -P "$jobs" -L 1 sh -c '
            if [ "$3" = fuzz ]; then mode=--fuzz; else mode=; fi
            "$0" $mode "$4" >"$1/$2" 2>&1 || echo "$4 failed: $?" >>"$1/$2"
        ' "$1" "$out" 2>/dev/null || true
    cat "$out"/* >"$2" 2>/dev/null || true
    rm -rf "$out"
}

key=$(cat "$list" "$here/fontdrv_hash.cpp" | cksum | cut -d' ' -f1)
ref_out=$work/ref-$commit-$key.txt
new_out=$work/new.txt
if [ ! -s "$ref_out" ]; then
    ref_src=$work/src-$commit
    rm -rf "$ref_src"
    mkdir -p "$ref_src"
    git -C "$root" archive "$commit" src/fontdrv | tar -x -C "$ref_src"
    build_hash "$ref_src" "$work/hash-ref"
    run_hash "$work/hash-ref" "$ref_out.tmp"
    mv "$ref_out.tmp" "$ref_out"
fi
build_hash "$root" "$work/hash-new"
run_hash "$work/hash-new" "$new_out"

lines=$(wc -l <"$ref_out")
unpacks=$(awk '{ n += $4 } END { print n + 0 }' "$ref_out")
if cmp -s "$ref_out" "$new_out"; then
    echo "compare_driver.sh: identical to $rev ($commit): $lines groups, $unpacks unpacks"
    exit 0
fi
echo "compare_driver.sh: DIFFERENT from $rev ($commit):"
diff "$ref_out" "$new_out" | head -40
exit 1
