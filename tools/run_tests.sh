#!/usr/bin/env bash
# Builds molveran and runs every test. With --sanitize the build uses
# AddressSanitizer and UBSan (in build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVERAN_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DMOLVERAN_SANITIZE=ON -DMOLVERAN_TESTS=ON)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
