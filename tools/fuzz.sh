#!/usr/bin/env bash
# Builds every libFuzzer target (in build-fuzz/, with clang++) and runs each for
# SECONDS (default 60), with AddressSanitizer, UBSan and leak detection, as many
# at once as there are processors (at least two; FUZZ_JOBS sets another number).
# Each target starts from its kept inputs, tests/fuzz/<target>/ (seeds and
# regression cases; tests/fontdrv/corpus for the driver's target), and from
# what earlier runs added to build-fuzz/corpus/<target>/. Findings go
# to build-fuzz/findings/<target>/, each run's log to build-fuzz/logs/.
# (Reproduce a finding with: build-fuzz/fuzz/<area>/<target> <file>.)
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#
# Prints per target the executions and the findings; the exit status is 1 when
# any target found something (or did not run), else 0.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
shift || true
build=$root/build-fuzz
all_targets=(dvi_fuzz run_fuzz picture_fuzz catalogue_fuzz pk_encode_fuzz options_fuzz fontdrv_fuzz tfm_fuzz
             type1_fuzz)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

bash tools/install_deps.sh
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVERAN_FUZZ=ON \
  -DMOLVERAN_TESTS=OFF -DMOLVERAN_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

# Leaks count as findings; UBSan stops at the first report, so the fuzzer sees it.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

executable() { find "$build/fuzz" -type f -name "$1" -perm -u+x | head -1; }
kept_inputs() {
  if [ "$1" = fontdrv_fuzz ]; then echo "$root/tests/fontdrv/corpus"; else echo "$root/tests/fuzz/$1"; fi
}

# The harnesses make their scratch directories here (in memory where there is
# a tmpfs: creating and truncating files on disk would be most of the time).
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm/molveran-fuzz-$$
else
  export TMPDIR=$build/tmp
fi
rm -rf "$TMPDIR"
mkdir -p "$build/logs" "$TMPDIR"
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 2 ] || jobs=2
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  exe=$(executable "$t")
  [ -n "$exe" ] || { echo "$t: not built" >&2; exit 1; }
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  touch "$build/logs/$t.log.start"
  # -close_fd_mask=2: the program's own messages are not wanted (the fuzzer's
  # output and the sanitizers' reports still appear in the log).
  "$exe" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -close_fd_mask=2 -artifact_prefix="$findings/" "$corpus" "$(kept_inputs "$t")" \
    >"$build/logs/$t.log" 2>&1 &
  running=$((running + 1))
done
wait || true
rm -rf "$TMPDIR"

status=0
printf '%-16s %12s %10s %9s\n' target executions exec/s findings
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=$(find "$build/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
            -o -name 'oom-*' \) -newer "$log.start" 2>/dev/null | wc -l)
  printf '%-16s %12s %10s %9s\n' "$t" "${runs:-?}" "${rate:-?}" "$found"
  if [ -z "$runs" ] || [ "$found" -ne 0 ]; then
    status=1
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|.*property broken)' "$log" | head -5 | sed "s/^/  $t: /"
  fi
done
exit $status
