# Sourced by the benchmarks: starts kvxsim in the background and stops it on exit.
#   start_kvxsim BUILD DIR ARGS...   starts "$BUILD/kvxsim ARGS..." with its ready file in DIR and
#                                    sets sim_pid and, from the ready line, sim_feedback,
#                                    sim_config and sim_pty (empty for what it does not serve)
#   stop_kvxsim                      stops it (also done on exit)
sim_pid=
stop_kvxsim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}

start_kvxsim() {
  local build=$1 dir=$2
  shift 2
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
