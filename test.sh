#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test. Non-zero on any failure.
#   ./test.sh             the normal build in build/, a Release build in build-release/, the
#                         fuzz targets for a few seconds each, and the Windows build in
#                         build-windows/ with its tests under Wine
#   ./test.sh --sanitize  the same tests under AddressSanitizer and UBSan, in build-sanitize/
# Every build here treats compiler warnings as errors; a plain `cmake` build does not.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps
# The house style (.clang-format): a file that differs fails the run before anything is built.
scripts/check-format

# Read by scripts/fuzz, which configures its own build.
export TQ_WARNINGS_AS_ERRORS=ON

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DTQ_SANITIZE=ON -DTQ_BUILD_BENCH=OFF)
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${flags[@]}"
cmake --build "$build" --parallel
export TOVAN_SERVICEPACK_LOG="${TOVAN_SERVICEPACK_LOG:-$PWD/$build/TovanServicePack.log}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
if [ "$build" = build ]; then
  # The Release configuration optimises harder, and GCC warns there where it does not at -O2:
  # it must build warning-free too. Its unit tests run; the whole-program stress cases
  # (Reliability, CrashTest) already ran above on the same code.
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-release --parallel
  TOVAN_SERVICEPACK_LOG="$PWD/build-release/TovanServicePack.log" \
    ctest --test-dir build-release --output-on-failure --parallel "$(nproc)" --timeout 600 \
      --exclude-regex '^(Reliability/|CrashTest\.)'
  # The fuzz targets for a few seconds each, where clang with libFuzzer is installed.
  scripts/fuzz-smoke 5
  # The Windows program cross-built with MinGW-w64, warning-free, and its tests under Wine; its
  # silent start on the demo plant must write what the Linux program just built writes.
  TQ_LINUX_PROGRAM="$PWD/build/Tarvelquindors_Config" scripts/test-windows
  # The 32-bit Windows program, for the Jet driver that every Windows has only in 32 bits: built
  # warning-free with tq_jetcheck.exe and zipped in every run (Wine cannot run its ODBC path).
  scripts/build-windows i686
fi
