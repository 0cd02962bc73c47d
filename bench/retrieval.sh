#!/usr/bin/env bash
# Benchmark of the parameter retrieval at full time scale, against the encoder simulator:
#   bench/retrieval.sh [BUILD_DIR]     (default: build/, configured and built as scripts/demo does)
#
# Runs varlon32 headless over the LAN (kvxsim's built-in KVX5) and over the serial line (its
# built-in KVX3 on a pseudo-terminal), each to the moment the connection dialog closes, once
# without and once with the protocol trace (--trace), and prints for each run:
#   - the wall time of the whole program run and its ratio to the waits the protocol requires
#     for that run (below), and the same for the exchange alone, from the first to the last byte
#     the simulator received (its transcript);
#   - the CPU time (user + system) of varlon32, also as a share of the wall time: the waits sleep;
#   - its peak memory (maximum resident set).
# Targets, traced runs included: ratio at most 1.05, CPU under 2 % of the wall time, peak memory
# under 60 MB. The exit status is 1 when a run misses one. A last table puts the ratios of each
# link without and with the trace side by side.
#
# The waits the protocol requires:
#   both:   the main window opens the connection dialog after 1000 ms.
#   LAN:    one request line per 200 ms tick, 63 lines (more when the LAN1 request had to be
#           repeated: counted from the transcript); then, one tick each, "Setup", the seven
#           requests of the blocks the table leaves out (NABRIDGE, BRDL, PORTA, PORTB, PORTC,
#           MODEM, TTX645: 25 lines, each answered before the next tick) and "EndSetup"; the tick
#           after it closes the dialog: 73 x 200 ms on the built-in KVX5. Exchange: greeting at
#           the connection, 72 ticks to the last "EndSetup".
#   serial: the fixed waits of the login (1000 ms before reading the prompt, 500 ms after the
#           password), one Status poll (200 + 200 + 1000 ms), "Setup" (200), the Static block
#           (200), the general block (200 + 200), the Universal block when enabled (200); every
#           read that takes an answer ends 10 ms after its last byte (the port's inter-byte
#           time-out): the prompt, the password's answer, the status, and each block. The
#           dialog, polling the session every 200 ms, closes on the first tick after it ended.
#
# oldkvx32 (command protocol, kvxsim --older-software) gets three rows of its own, each to the
# moment its connection dialog closes: old-serial (the built-in KVX3 on a pseudo-terminal),
# old-modem (the same through the simulated Hayes modem) and old-lan (the KVX5 over TCP). On the
# serial line and the modem the simulator sends its bytes at the line's rate (9600 baud: 960
# characters a second, its "slow" pacing), since a pseudo-terminal delivers at once what a line
# takes time to carry. Their floor is the waits the command protocol requires plus the bytes of
# the answers at the line's rate:
#   old-serial: the dialog's 1000 ms; 1000 ms before the prompt is read, 500 ms after the
#           password; one status poll (200 + 1000, its answer arrives within the wait); then
#           200 ms before the status and the general requests, and for every answer read after
#           a request the time the simulator took to deliver it (from the request to the answer's
#           last chunk, in the transcript), rounded up to the 50 ms pauses between the reads, and
#           the 50 ms pause after the read that brought its prompt; the dialog's 200 ms tick
#           after the session ended (rounded up to it).
#   old-modem: as old-serial, with the modem's waits instead of the direct login's: 1000 ms
#           after the init string, 2000 ms after ATDT, 6000 ms after the login wake-up and
#           1000 ms after the password.
#   old-lan: the dialog's 1000 ms, then one 800 ms tick per step: each word sent after "Start",
#           the four steps that wait for the greeting and the tick that closes the dialog.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x /usr/bin/time ]; then
  echo "bench/retrieval.sh needs GNU time (/usr/bin/time): apt-get install time" >&2
  exit 2
fi
. "$root/bench/lib.sh"
bench_setup "$root" "${1:-}" kvxsim varlon32

# run NAME SCRIPT TRACE KVXSIM-ARGS...: one retrieval, traced to NAME.trace when TRACE is "yes";
# leaves NAME.time (wall user sys maxrss-KB) and NAME.log (the transcript) in $work.
run() {
  local name=$1 script=$2 trace=$3
  shift 3
  local traced=()
  if [ "$trace" = yes ]; then
    traced=(--trace "$work/$name.trace")
  fi
  local dir="$work/$name"
  mkdir -p "$dir/home"
  start_kvxsim "$dir" --feedback-port 0 --config-port 0 --pty "$dir/line" \
    --transcript "$work/$name.log" "$@"
  printf '[varlon]\nport=%s\nmodem=false\nip1=127\nip2=0\nip3=0\nip4=1\nfeedbackport=%s\nconfigport=%s\n' \
    "$sim_pty" "$sim_feedback" "$sim_config" >"$dir/home/varlon.ini"
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/$name.time" \
    "$build/varlon32" --headless --home "$dir/home" --script "$script" "${traced[@]}" \
    >"$dir/out" 2>&1; then
    echo "the $name run failed:" >&2
    cat "$dir/out" >&2
    exit 1
  fi
  stop_kvxsim
}

# legacy_run NAME BUTTON MODEM KVXSIM-ARGS...: one oldkvx32 retrieval, like run.
legacy_run() {
  local name=$1 button=$2 modem=$3
  shift 3
  local dir="$work/$name"
  mkdir -p "$dir/home"
  start_kvxsim "$dir" --feedback-port 0 --config-port 0 --pty "$dir/line" --older-software \
    --transcript "$work/$name.log" "$@"
  printf '[varlon]\nport=%s\nmodem=%s\nmodemInit=ATZ\nphoneNumber=555-0100\nip1=127\nip2=0\nip3=0\nip4=1\ntcpport=%s\n' \
    "$sim_pty" "$modem" "$sim_config" >"$dir/home/varlon.ini"
  printf 'timeout 120000\nexpect dialog "Connection"\nanswer yes "Configure using"\nclick "%s"\nwait closed\n' \
    "$button" >"$dir/script.txt"
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/$name.time" \
    "$build/oldkvx32" --headless --home "$dir/home" --script "$dir/script.txt" >"$dir/out" 2>&1; then
    echo "the $name run failed:" >&2
    cat "$dir/out" >&2
    exit 1
  fi
  stop_kvxsim
}

run lan "$root/bench/lan.txt" no --builtin kvx5-lan
run serial "$root/bench/serial.txt" no --builtin kvx3-serial
run lan+trace "$root/bench/lan.txt" yes --builtin kvx5-lan
run serial+trace "$root/bench/serial.txt" yes --builtin kvx3-serial
legacy_run old-serial "Serial Port" false --builtin kvx3-legacy --fault slow
legacy_run old-modem "Modem" true --modem --builtin kvx3-legacy --fault slow
legacy_run old-lan "LAN" false --builtin kvx5-lan-legacy

# The exchange as the simulator saw it: first and last received chunk (ms), and how many lines
# it received.
exchange() {
  awk '$2 == "rx" {
         if (first == "") first = $1
         last = $1
         line = $0
         lines += gsub(/\\r\\n/, "", line)
       }
       END { print first, last, lines }' "$work/$1.log"
}

# Required waits (ms) of a LAN run NAME and of its exchange: sets first, last, lines, required
# and exchange_required.
# The requests after the table: 27 lines in 9 ticks.
lan_followup_lines=27
lan_followup_ticks=9
lan_waits() {
  read -r first last lines < <(exchange "$1")
  # All but the greeting: the table one line a tick, then the requests after it.
  local ticks=$((lines - 1 - lan_followup_lines + lan_followup_ticks))
  required=$((1000 + (ticks + 1) * 200))
  exchange_required=$((ticks * 200))
}

# KVX3 profile: NABTS, WST, VITC and captions enabled, no Universal block.
serial_blocks=$((2 + 4 + 14))
serial_reads=$((3 + serial_blocks))
serial_fixed=$((1000 + 500 + 200 + 200 + 1000 + 200 + 200 + 200 + 200))
serial_exchange=$((serial_fixed + serial_reads * 10))
serial_required=$((1000 + (serial_exchange + 199) / 200 * 200))
serial_waits() {
  read -r first last lines < <(exchange "$1")
  required=$serial_required
  exchange_required=$serial_exchange
}

# How long the answers that ReadAnswer reads (from the second status request on) take to come in,
# in the transcript of run NAME: for each request, from its arrival to the last chunk of its
# answer (the simulator paces its bytes at the line's rate, in chunks: what the line takes,
# whatever the configurator does), rounded up to ReadAnswer's 50 ms pauses between reads, since
# the read that finds the prompt is the first after it came. Prints the sum and the last answer's
# share of it.
legacy_delivery_ms() {
  awk 'function add() { if (asked && answered) { one = int((last - asked + 49) / 50) * 50; total += one } }
       $2 == "rx" && $3 ~ /~/ { polls++ }
       polls >= 2 && $2 == "rx" { add(); asked = $1; answered = 0 }
       polls >= 2 && $2 == "tx" { last = $1; answered = 1 }
       END { add(); print total + 0, one + 0 }' "$work/$1.log"
}
# The requests ReadAnswer reads after the status and the general request.
legacy_requests() {
  awk '$2 == "rx" && ($3 ~ /^"\\r\\n&/ || $3 ~ /^"\?/) { n++ } END { print n + 0 }' "$work/$1.log"
}
legacy_waits() {  # legacy_waits NAME LOGIN-WAITS-MS
  read -r first last lines < <(exchange "$1")
  local delivery last_answer requests
  read -r delivery last_answer < <(legacy_delivery_ms "$1")
  requests=$(legacy_requests "$1")
  # The status answer and every requested one: delivered, then 50 ms after the read that brought
  # its prompt.
  local reads=$((50 + requests * 50 + delivery))
  # The login's waits, the poll (200 + 1000), 200 ms before the status and general requests.
  local session=$(($2 + 200 + 1000 + 200 + 200 + reads))
  required=$((1000 + (session + 199) / 200 * 200))
  # The exchange the transcript spans ends with the last request: without its answer.
  exchange_required=$((session - last_answer - 50))
}
old-serial_waits() { legacy_waits "$1" $((1000 + 500)); }
old-modem_waits() { legacy_waits "$1" $((1000 + 2000 + 6000 + 1000)); }
old-lan_waits() {
  read -r first last lines < <(exchange "$1")
  local words
  words=$(awk '$2 == "rx" { if (started) n++; if ($3 ~ /Start/) started = 1 } END { print n + 0 }' \
    "$work/$1.log")
  exchange_required=$(((words + 4) * 800))
  required=$((1000 + 800 + exchange_required))
}

status=0
report() {
  local name=$1 required=$2 exchange_required=$3 first=$4 last=$5
  local wall user sys rss
  read -r wall user sys rss <"$work/$name.time"
  awk -v name="$name" -v wall="$wall" -v user="$user" -v sys="$sys" -v rss="$rss" \
    -v required="$required" -v ereq="$exchange_required" -v first="$first" -v last="$last" '
    BEGIN {
      ratio = wall / (required / 1000)
      cpu = user + sys
      share = 100 * cpu / wall
      peak = rss / 1024
      espan = (last - first) / 1000
      eratio = espan / (ereq / 1000)
      ok = ratio <= 1.05 && share < 2 && peak < 60
      printf "%-12s %7.2f %9.2f %6.3f   %7.2f %9.2f %6.3f   %5.2f %5.2f %%  %6.1f  %s\n",
        name, wall, required / 1000, ratio, espan, ereq / 1000, eratio, cpu, share, peak,
        ok ? "ok" : "MISSED"
      exit ok ? 0 : 1
    }' || status=1
}

# ratio NAME REQUIRED: the wall time of run NAME against its required waits.
ratio() {
  local wall rest
  read -r wall rest <"$work/$1.time"
  awk -v wall="$wall" -v required="$2" 'BEGIN { printf "%.3f", wall / (required / 1000) }'
}

echo "retrieval at full time scale against kvxsim (targets: ratio <= 1.05, CPU < 2 %, peak < 60 MB)"
echo "             ----- program run -----   --- exchange (transcript) ---"
echo "run           wall s  required  ratio    span s  required  ratio    CPU s  share  peak MB"
declare -A ratios
received=()
for name in lan serial lan+trace serial+trace old-serial old-modem old-lan; do
  "${name%+trace}_waits" "$name"
  report "$name" "$required" "$exchange_required" "$first" "$last"
  ratios[$name]=$(ratio "$name" "$required")
  received+=("$name: $lines")
done
echo "(lines received: ${received[*]})"
echo
echo "the protocol trace: wall time against the required waits, without and with --trace"
echo "link     without   with   trace lines"
for link in lan serial; do
  printf "%-7s  %7s  %6s   %6d\n" "$link" "${ratios[$link]}" "${ratios[$link+trace]}" \
    "$(wc -l <"$work/$link+trace.trace")"
done
exit "$status"
