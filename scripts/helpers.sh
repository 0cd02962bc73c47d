# Sourced by scripts/demo and scripts/screenshots: what both do to build the programs and to
# start the encoder simulator. Needs `root` (the checkout) to be set.

# build_programs BUILD_DIR TARGET...
# Installs the packages that are missing (scripts/setup), configures BUILD_DIR and builds the
# targets in it.
build_programs() {
  local build=$1
  shift
  "$root/scripts/setup"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target "$@"
}

# start_kvxsim BUILD_DIR DIR ARG...
# Starts BUILD_DIR/kvxsim with ARGs in the background, its ready line in DIR/kvxsim.ready and its
# messages in DIR/kvxsim.log, and sets sim_pid. True once it is ready, false when it ended
# before (a port in use; sim_pid is then empty). Exits when it is neither after five seconds.
start_kvxsim() {
  local build=$1 dir=$2
  shift 2
  rm -f "$dir/kvxsim.ready"
  "$build/kvxsim" "$@" --ready-file "$dir/kvxsim.ready" >/dev/null 2>"$dir/kvxsim.log" &
  sim_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/kvxsim.ready" ] && return 0
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      wait "$sim_pid" 2>/dev/null || true
      sim_pid=
      return 1
    fi
    sleep 0.05
  done
  echo "kvxsim did not get ready:" >&2
  cat "$dir/kvxsim.log" >&2
  exit 1
}

# ready_field DIR NAME
# A field of the ready line of the kvxsim started in DIR ("feedback", "config", "pty").
ready_field() {
  sed -n "s/.* $2=\([^ ]*\).*/\1/p" "$1/kvxsim.ready"
}
