#!/usr/bin/env bash
# Benchmark of an upload through the Qt host's busy loop, against the encoder simulator at full
# time scale (bench/upload_bench.cpp says what it measures):
#   bench/upload.sh [BUILD_DIR [RUNS]]   (default: build/, configured and built as scripts/demo does)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
bench_setup "$root" "${1:-}" kvxsim upload_bench

start_kvxsim "$work" --feedback-port 0 --config-port 0
"$build/bench/upload_bench" "$sim_feedback" "${2:-3}"
