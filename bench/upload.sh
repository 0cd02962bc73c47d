#!/usr/bin/env bash
# Benchmark of an upload through the Qt host's busy loop, against the encoder simulator at full
# time scale (bench/upload_bench.cpp says what it measures):
#   bench/upload.sh [BUILD_DIR [RUNS]]   (default: build/, configured and built as scripts/demo does)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build}"
runs="${2:-3}"
if [ -z "${1:-}" ]; then
  "$root/scripts/setup"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target kvxsim upload_bench
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varlon-bench.XXXXXX")
. "$root/bench/kvxsim.sh"
cleanup() {
  stop_kvxsim
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset VARLON_TIME_SCALE

start_kvxsim "$build" "$work" --feedback-port 0 --config-port 0
"$build/bench/upload_bench" "$sim_feedback" "$runs"
