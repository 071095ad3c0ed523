#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, on a copy of the
# seed corpus (the corpus in the repository stays as it is).
#   tests/fuzz/run.sh BUILD_DIR [SECONDS]
# A target that finds a failing input stops; its input is kept in the
# findings folder under BUILD_DIR and the script exits 1.
set -uo pipefail
build=${1:?build directory}
secs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work/findings"
pids=()
names=()
for exe in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  seed="$here/corpus/${name#fuzz_}"
  mkdir -p "$work/$name"
  [ -d "$seed" ] && cp "$seed"/* "$work/$name"/ 2>/dev/null
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    "$exe" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$name-" "$work/$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -1)
  printf '%-22s %-7s %10s runs  %s\n' "$name" "$status" "${execs:-?}" "$cov"
  [ $status = FAILED ] && tail -30 "$work/$name.log"
done
exit $failed
