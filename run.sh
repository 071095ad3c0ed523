#!/usr/bin/env bash
# Builds rova and starts it with DEMO.ROV loaded, as "rova 2 DEMO" does, in
# the working folder work/ at the project's root. work/ is copied from
# examples/ on the first run (later runs add only files it does not have), so
# examples/ stays as shipped and Save, WORK.ROV and the .BIN files land in
# work/. Extra arguments go before the source name: "./run.sh s" runs
# "rova 2 s DEMO".
# Unless ROVA_COM2 already names a port (a real board), a simulated target
# (rovasim) runs in the background as COM2, so that Run and Terminal have
# something to talk to; its log is work/rovasim-*.log, one per run, the last
# five kept.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
# Only what building and running needs; the tests' packages are test.sh's.
# The build has a folder of its own, apart from the README's build/.
tools/deps.sh run
build=build-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROVA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target rova rovac rovasim rovaload

mkdir -p work
cp -n examples/* work/ 2>/dev/null || true
cd work

log=
if [ -z "${ROVA_COM2:-}" ]; then
  log=$root/work/rovasim-$(date +%Y%m%d-%H%M%S)-$$.log
  # The last few logs stay; older ones go.
  { ls -1t rovasim-*.log 2>/dev/null || true; } | tail -n +5 | xargs -r rm -f
  "$root/$build/tools/rovasim" --port 0 >"$log" 2>&1 &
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
"$root/$build/shell/rova" 2 "$@" DEMO || status=$?
[ -n "$log" ] && echo "What the simulated target saw: $log"
exit "$status"
