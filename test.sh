#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test. Non-zero on any failure.
#   ./test.sh             the normal build in build/
#   ./test.sh --sanitize  the same tests under AddressSanitizer and UBSan, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DTQ_SANITIZE=ON -DTQ_BUILD_BENCH=OFF)
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
fi

cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" --parallel
export TOVAN_SERVICEPACK_LOG="${TOVAN_SERVICEPACK_LOG:-$PWD/$build/TovanServicePack.log}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
# The fuzz targets for a few seconds each, where clang with libFuzzer is installed.
if [ "$build" = build ]; then
  scripts/fuzz-smoke 5
fi
