#!/bin/sh
# The DVI-pass benchmark: molveran -f (both passes, no PK generation) against
# TeX Live's dvicopy, which reads and writes a DVI file once, on two large real
# TeX documents of different shape.
#
#   sh bench/dvi/dvi_bench.sh [BUILD_DIR] [--reps N] [--pages N] [--table-pages N]
#                             [--keep DIR] [--molveran PROGRAM]
#
# BUILD_DIR (default build-bench) gets an optimised build of molveran, unless
# --molveran names a program to time instead.
# The documents are made by make_document.py with the macros of tex/molveran.tex
# and typeset with tex; dvicopy finds the placeholder fonts' TFM files in tex/:
#   prose  (--pages, default 3 400 nominal pages: about 3 500 pages, 21 MB of
#          DVI): skewed character frequencies, many sizes and typefaces;
#   table  (--table-pages, default 3 300 nominal pages: about 2 900 pages,
#          20 MB): all 7 445 characters uniformly, four typefaces, few sizes.
# For each document the two programs run alternately, N times each (default
# 5); the script prints the best and the median time of each, the rates in MB/s
# of input, the ratio of the rates, and molveran's peak resident memory. Needs
# tex, dvicopy and python3 and GNU time (/usr/bin/time); the work files go to a
# temporary directory (or DIR with --keep).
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
reps=5
pages=3400
table_pages=3300
keep=
program=
while [ $# -gt 0 ]; do
    case $1 in
        --reps) reps=$2; shift 2 ;;
        --pages) pages=$2; shift 2 ;;
        --table-pages) table_pages=$2; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        --molveran) program=$(realpath "$2"); shift 2 ;;
        *) echo "$0: unknown argument $1" >&2; exit 1 ;;
    esac
done
for tool in cmake tex dvicopy python3; do
    command -v $tool >/dev/null 2>&1 || { echo "$0: $tool not found" >&2; exit 1; }
done
if [ -z "$program" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j6 --target molveran >/dev/null
    program=$build/molveran
fi

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"
# make_doc NAME NOMINAL_PAGES SHAPE: NAME.dvi, unless it is there for these pages.
make_doc() {
    if [ ! -f "$1.dvi" ] || [ ! -f "$1.pages" ] || [ "$(cat "$1.pages")" != "$2" ]; then
        python3 "$repo/bench/dvi/make_document.py" "$1.tex" "$2" --shape "$3"
        TEXINPUTS=".:$repo/tex:" TFMFONTS=".:$repo/tex:" tex -interaction=batchmode "$1.tex" >/dev/null
        echo "$2" > "$1.pages"
    fi
}
make_doc prose "$pages" prose
make_doc table "$table_pages" table
for doc in prose table; do
TFMFONTS=".:$repo/tex:" python3 - "$program" "$reps" "$doc" <<'PY'
import os, statistics, subprocess, sys, time
molveran, reps, doc = sys.argv[1], int(sys.argv[2]), sys.argv[3]
size = os.path.getsize(doc + '.dvi')
runs = {
    'molveran -f': [molveran, '-f', '-y', '-q', doc + '.dvi', 'out.dvi'],
    'dvicopy': ['dvicopy', doc + '.dvi', 'copy.dvi'],
}

def run(argv):
    start = time.perf_counter()
    status = subprocess.call(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit('%s failed (status %d)' % (argv[0], status))
    return seconds

def peak_rss(argv):
    # GNU time measures the program alone (a child forked from this script
    # would count the script's own memory as well).
    out = subprocess.run(['/usr/bin/time', '-f', '%M'] + argv, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True).stderr
    return int(out.split()[-1])

times = {name: [] for name in runs}
for _ in range(reps):
    for name, argv in runs.items():
        times[name].append(run(argv))
peak = {name: peak_rss(argv) for name, argv in runs.items()}
print('%s.dvi: %.1f MB (%d bytes), %d runs each, alternating' % (doc, size / 1e6, size, reps))
rate = {}
for name in runs:
    best, median = min(times[name]), statistics.median(times[name])
    rate[name] = size / 1e6 / best
    print('%-12s best %.3f s  median %.3f s  %6.1f MB/s (best)  %6.1f MB/s (median)  peak RSS %.1f MB'
          % (name, best, median, rate[name], size / 1e6 / median, peak[name] / 1024))
print('ratio molveran -f / dvicopy: %.2f (best), %.2f (median)'
      % (rate['molveran -f'] / rate['dvicopy'],
         statistics.median(times['dvicopy']) / statistics.median(times['molveran -f'])))
PY
done
