#!/usr/bin/env bash
# Builds everything three times (plain, AddressSanitizer + UBSan, and Release),
# each with warnings as errors, and runs all tests in each.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc)
for kind in plain sanitize release; do
  dir=build-test-$kind
  type=RelWithDebInfo sanitize=OFF
  [ $kind = sanitize ] && sanitize=ON
  [ $kind = release ] && type=Release
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type -DROVA_SANITIZE=$sanitize -DROVA_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

# A short bounded run of every fuzz target (clang builds them); a longer run:
#   tests/fuzz/run.sh build-test-fuzz 600
CC=clang-16 CXX=clang++-16 cmake -S . -B build-test-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROVA_FUZZ=ON -DROVA_WERROR=ON >/dev/null
cmake --build build-test-fuzz -j "$jobs"
tests/fuzz/run.sh build-test-fuzz 20
