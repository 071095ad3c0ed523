#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer + UBSan) and runs all tests.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc)
for kind in plain sanitize; do
  dir=build-test-$kind
  flag=OFF; [ $kind = sanitize ] && flag=ON
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROVA_SANITIZE=$flag >/dev/null
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done

# A short bounded run of every fuzz target (clang builds them); a longer run:
#   tests/fuzz/run.sh build-test-fuzz 600
CC=clang-16 CXX=clang++-16 cmake -S . -B build-test-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROVA_FUZZ=ON >/dev/null
cmake --build build-test-fuzz -j "$jobs"
tests/fuzz/run.sh build-test-fuzz 20
