#!/usr/bin/env bash
# Benchmark of an upload through the Qt host's busy loop, against the encoder simulator at full
# time scale (bench/upload_bench.cpp says what it measures): the general block, or with --save the
# whole "Exit + Save Permanently" (about 50 s a run):
#   bench/upload.sh [--save] [BUILD_DIR [RUNS]]
#   (default: build/, configured and built as scripts/demo does; RUNS 3, or 1 with --save)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
save=()
runs=3
if [ "${1:-}" = --save ]; then
  save=(--save)
  runs=1
  shift
fi
bench_setup "$root" "${1:-}" kvxsim upload_bench

start_kvxsim "$work" --feedback-port 0 --config-port 0
"$build/bench/upload_bench" "$sim_feedback" "${2:-$runs}" "${save[@]}"
