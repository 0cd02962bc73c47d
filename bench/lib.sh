# Sourced by the benchmark scripts.
#   bench_setup ROOT BUILD_ARG TARGETS...
#       sets build (BUILD_ARG, else ROOT/build configured and built with TARGETS as scripts/demo
#       does) and work (a temporary folder removed on exit, with kvxsim stopped); the waits run
#       at full time scale
#   start_kvxsim DIR ARGS...
#       starts "$build/kvxsim ARGS..." with its ready file in DIR and sets sim_pid and, from the
#       ready line, sim_feedback, sim_config and sim_pty (empty for what it does not serve)
#   stop_kvxsim
sim_pid=
stop_kvxsim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}

bench_cleanup() {
  stop_kvxsim
  rm -rf "$work"
}

bench_setup() {
  local root=$1 arg=$2
  shift 2
  build="${arg:-$root/build}"
  if [ -z "$arg" ]; then
    "$root/scripts/setup"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target "$@"
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/varlon-bench.XXXXXX")
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
  unset VARLON_TIME_SCALE
}

start_kvxsim() {
  local dir=$1
  shift
  "$build/kvxsim" --ready-file "$dir/ready" "$@" >/dev/null 2>"$dir/kvxsim.err" &
  sim_pid=$!
  for _ in $(seq 200); do
    [ -s "$dir/ready" ] && break
    sleep 0.05
  done
  if [ ! -s "$dir/ready" ]; then
    echo "kvxsim did not get ready:" >&2
    cat "$dir/kvxsim.err" >&2
    exit 1
  fi
  local ready
  ready=$(cat "$dir/ready")
  sim_feedback=$(sed -n 's/.* feedback=[^ ]*:\([0-9]*\).*/\1/p' <<<"$ready")
  sim_config=$(sed -n 's/.* config=[^ ]*:\([0-9]*\).*/\1/p' <<<"$ready")
  sim_pty=$(sed -n 's/.* pty=\([^ ]*\).*/\1/p' <<<"$ready")
}
