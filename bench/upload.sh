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
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
unset VARLON_TIME_SCALE

"$build/kvxsim" --feedback-port 0 --config-port 0 --ready-file "$work/ready" \
  >/dev/null 2>"$work/kvxsim.err" &
sim_pid=$!
for _ in $(seq 200); do
  [ -s "$work/ready" ] && break
  sleep 0.05
done
if [ ! -s "$work/ready" ]; then
  echo "kvxsim did not get ready:" >&2
  cat "$work/kvxsim.err" >&2
  exit 1
fi
feedback=$(sed -n 's/.* feedback=[^ ]*:\([0-9]*\).*/\1/p' "$work/ready")
"$build/bench/upload_bench" "$feedback" "$runs"
