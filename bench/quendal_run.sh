#!/usr/bin/env bash
# quendal as a user runs it, against receiver-sim on a pty (host clock): wall time from the
# launch to the end of start-up (the receiver hears the last start-up command), CPU used on
# the home screen while the receiver sends its status once a second, and peak memory.
# Figures only. Usage: bench/quendal_run.sh [BUILD] [IDLE_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${BUILD:-build}}
IDLE=${2:-10}
tmp=$(mktemp -d)
trap 'kill $sim_pid $q_pid 2>/dev/null || true; rm -rf "$tmp"' EXIT
sim_pid=""; q_pid=""

"$BUILD/peers/receiver/receiver-sim" --pty --trace >"$tmp/sim.out" 2>"$tmp/trace" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$tmp/sim.out" ] && break; sleep 0.05; done
pty=$(head -1 "$tmp/sim.out")

printf 'wait %d\n' $((IDLE + 10)) >"$tmp/keys"
clk=$(getconf CLK_TCK)
t0=$(date +%s%N)
"$BUILD/quendal/quendal" --com2="$pty" --display=none --drive=C:data/drive_c --keys="$tmp/keys" \
  >"$tmp/q.out" 2>&1 &
q_pid=$!
until grep -q 'RX \$PKVR,NAVSEL' "$tmp/trace"; do
  kill -0 $q_pid 2>/dev/null || { echo "quendal ended before the home screen:"; cat "$tmp/q.out"; exit 1; }
  [ $(( ($(date +%s%N) - t0) / 1000000 )) -lt 30000 ] || { echo "no home screen within 30 s"; exit 1; }
  sleep 0.01
done
t1=$(date +%s%N)
printf 'wall time to the end of start-up (receiver-sim on a pty): %d ms\n' $(( (t1 - t0) / 1000000 ))

sleep 1   # past the start-up melody
cpu() { awk '{print $14 + $15}' "/proc/$q_pid/stat"; }
c0=$(cpu); w0=$(date +%s%N)
sleep "$IDLE"
c1=$(cpu); w1=$(date +%s%N)
awk -v c=$((c1 - c0)) -v hz="$clk" -v w=$((w1 - w0)) \
  'BEGIN { printf "CPU on the home screen with 1 Hz status sentences: %.2f %% of one core over %.1f s\n", 100 * c / hz / (w / 1e9), w / 1e9 }'
printf 'status sentences received meanwhile: %d\n' "$(grep -c 'TX \$PKVR,UBS' "$tmp/trace")"
printf 'peak resident memory of quendal: %s\n' "$(awk '/VmHWM/ {print $2, $3}' "/proc/$q_pid/status")"
