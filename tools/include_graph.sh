#!/usr/bin/env bash
# Prints, for each folder of non-test code, the other folders its #include
# lines name ("folder -> folders").
#   tools/include_graph.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
for d in platform terminal serial ui editor link codeedit shell compiler loader tools bench; do
  [ -d "$d" ] || continue
  deps=$(grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$d" \
           --include='*.cpp' --include='*.h' 2>/dev/null |
         sed -E 's/.*"([a-z_]+)\/.*/\1/' | sort -u | grep -vx "$d" | paste -sd' ' || true)
  echo "$d -> ${deps:-(none)}"
done
