#!/usr/bin/env bash
# Host wake-ups of quendal on the home screen with a real feed: receiver-sim on a pty (its
# default output, one GGA, status and radio sentence a second), quendal on the pty without a
# display. Over the measured seconds, after start-up: context switches a second (voluntary:
# the process slept and woke; involuntary: it was preempted), CPU of one core, and the bytes a
# second the feed carried. Runs once paced (one character per character time) and once with
# the receiver's --burst (each sentence in one write, as a USB adapter hands it over).
#   bench/home_wakeups.sh [BUILD] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
secs=${2:-20}
settle=6   # start-up to the home screen
. bench/common.sh
mkdir -p "$tmp/c"
cp data/drive_c/vidav.lan "$tmp/c/"
hz=$(getconf CLK_TCK)

field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
rx_bytes() { awk '$2 == "TX"' "$1" | wc -l; }   # what the receiver sent

run() {
  local mode=$1 extra=$2
  "$BUILD/peers/receiver/receiver-sim" --pty $extra --trace-bytes "$tmp/$mode.bytes" > "$tmp/$mode.pty" &
  pids+=($!)
  sleep 0.5
  local pty; pty=$(head -1 "$tmp/$mode.pty")
  printf 'wait %d\n' $((settle + secs + 5)) > "$tmp/keys"
  "$BUILD/quendal/quendal" --com2="$pty" --display=none --drive=C:"$tmp/c" --keys="$tmp/keys" 2>/dev/null &
  local q=$!
  pids+=($q)
  sleep "$settle"
  local v0 i0 t0 b0 v1 i1 t1 b1
  v0=$(field $q voluntary_ctxt_switches); i0=$(field $q nonvoluntary_ctxt_switches); t0=$(ticks $q); b0=$(rx_bytes "$tmp/$mode.bytes")
  sleep "$secs"
  v1=$(field $q voluntary_ctxt_switches); i1=$(field $q nonvoluntary_ctxt_switches); t1=$(ticks $q); b1=$(rx_bytes "$tmp/$mode.bytes")
  awk -v m="$mode" -v s="$secs" -v v=$((v1 - v0)) -v i=$((i1 - i0)) -v t=$((t1 - t0)) -v b=$((b1 - b0)) -v hz="$hz" \
    'BEGIN { printf "| %s | %.1f | %.1f | %.2f %% | %.0f |\n", m, v / s, i / s, 100 * t / hz / s, b / s }'
  kill $q 2>/dev/null || true
}

echo "| feed | voluntary switches/s | involuntary/s | CPU | feed bytes/s |"
echo "|---|---|---|---|---|"
run paced ""
run burst "--burst"
