#!/usr/bin/env bash
# Builds the programs and runs the compiler on the shipped example program.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target rovac
cd examples
exec ../build/compiler/rovac DEMO.ROV "$@"
