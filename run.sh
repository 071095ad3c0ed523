#!/usr/bin/env bash
# Builds rova and starts it on the shipped examples with DEMO.ROV loaded, as
# "rova 2 DEMO" does. Unless ROVA_COM2 already names a port (a real board),
# a simulated target (rovasim) runs in the background as COM2, so that Run
# and Terminal have something to talk to; its log is shown afterwards.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target rova rovac rovasim rovaload
cd examples

log=
if [ -z "${ROVA_COM2:-}" ]; then
  log=$(mktemp -t rovasim.XXXXXX.log)
  ../build/tools/rovasim --port 0 >"$log" 2>&1 &
  sim=$!
  trap 'kill "$sim" 2>/dev/null || true' EXIT
  port=
  for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
    [ -n "$port" ] && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$port" ]; then
    echo "rovasim did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  export ROVA_COM2="rfc2217://127.0.0.1:$port"
fi

status=0
../build/shell/rova 2 DEMO "$@" || status=$?
[ -n "$log" ] && echo "What the simulated target saw: $log"
exit "$status"
