#!/usr/bin/env bash
# CPU of the terminal presenter on quendal's channel bars screen (bars that move with the
# simulated sky, values in the details box), drawn as text in an 80 x 24 terminal and as
# quadrant pictures in a 130 x 40 one, the two side by side in one run. Each is real quendal
# on a pty of its own (script), taken to the screen by a key script; CPU is the time on a
# CPU from /proc/PID/schedstat (nanoseconds) over the measured seconds, bytes what its
# terminal was sent meanwhile.
#   bench/text_cpu.sh [BUILD] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
secs=${2:-20}
settle=12   # start-up, then on to the channel bars
q="$BUILD/quendal/quendal"
command -v script >/dev/null || { echo "text CPU: no script(1) here, skipped"; exit 0; }
. bench/common.sh

printf 'idle\ntype 4\nwait 1\nDown\nEnter\nwait 3\nPgDn\nwait 100000\n' >"$tmp/bars.keys"
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }

# One quendal on a pty of `cols` x `rows`; its pid in `run_pid`, its terminal's bytes in $tmp/NAME.out.
start() {
  local name=$1 cols=$2 rows=$3
  TERM=xterm-256color LANG=C.UTF-8 script -qfec "stty rows $rows cols $cols; exec $q --display=terminal --com2=sim --drive=C:data/drive_c --keys=$tmp/bars.keys" \
    "$tmp/$name.out" >/dev/null 2>&1 </dev/null &
  pids+=($!)
  local shell=$!
  sleep 1
  run_pid=$(pgrep -P "$shell" | head -1 || true)
  [ -n "$run_pid" ] && [ "$(cat "/proc/$run_pid/comm")" = quendal ] || { echo "text CPU: the $name run did not start"; exit 1; }
}
start text 80 24
text=$run_pid
start quadrants 130 40
quad=$run_pid
sleep "$settle"

a0=$(cpu_ns "$text"); b0=$(cpu_ns "$quad")
ta=$(stat -c %s "$tmp/text.out"); tb=$(stat -c %s "$tmp/quadrants.out")
sleep "$secs"
a1=$(cpu_ns "$text"); b1=$(cpu_ns "$quad")
ua=$(stat -c %s "$tmp/text.out"); ub=$(stat -c %s "$tmp/quadrants.out")
grep -aq 'C h a n n e l s' "$tmp/text.out" || echo "text CPU: the 80 x 24 run did not reach the channel bars"
awk -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v ba=$((ua - ta)) -v bb=$((ub - tb)) -v s="$secs" 'BEGIN {
  printf "channel bars, %d s: text (80 x 24) %.3f %% of one core, %.0f bytes/s; quadrants (130 x 40) %.3f %%, %.0f bytes/s", s, 100 * a / 1e9 / s, ba / s, 100 * b / 1e9 / s, bb / s
  if (b > 0) printf "; CPU ratio text/quadrants %.2f", a / b
  printf "\n"
}'
