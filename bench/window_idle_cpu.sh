#!/usr/bin/env bash
# Idle CPU of quendal on the home screen, each run against its own receiver-sim on a pty (a
# GGA, status and radio sentence a second, the clock ticking on the screen; not the built-in
# simulated receiver, whose own cost would hide the presenter's), shown in a window under Xvfb
# and in the terminal presenter on a pty, the two side by side in one run. CPU is user + system
# time from /proc over the measured seconds, after start-up.
#   bench/window_idle_cpu.sh [BUILD] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
secs=${2:-20}
settle=6   # start-up to the home screen
q="$BUILD/quendal/quendal"
command -v Xvfb >/dev/null || { echo "window idle CPU: no Xvfb here, skipped"; exit 0; }
"$q" --help | grep -q -- '--display=auto|window' || { echo "window idle CPU: built without SDL2, skipped"; exit 0; }
. bench/common.sh

# A free display number.
n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x400x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1

hz=$(getconf CLK_TCK)

# A receiver-sim on a pty of its own for each run (started here, not in a subshell, so that
# the cleanup stops it).
for run in window terminal; do
  "$BUILD/peers/receiver/receiver-sim" --pty > "$tmp/$run.pty" 2>/dev/null &
  pids+=($!)
done
for run in window terminal; do
  for _ in $(seq 50); do [ -s "$tmp/$run.pty" ] && break; sleep 0.05; done
done
win_pty=$(head -1 "$tmp/window.pty")
term_pty=$(head -1 "$tmp/terminal.pty")

DISPLAY=":$n" SDL_AUDIODRIVER=dummy "$q" --display=window ${WINDOW_OPTS:-} --com2="$win_pty" --drive=C:data/drive_c >/dev/null 2>&1 &
win=$!
pids+=($win)
TERM=xterm-256color LANG=C.UTF-8 script -qec "stty rows 40 cols 130; exec $q --display=terminal --com2=$term_pty --drive=C:data/drive_c" \
  /dev/null >/dev/null 2>&1 &
shell=$!
pids+=($shell)
sleep 1
term=$(pgrep -P "$shell" | head -1 || true)   # script's child: the shell, which exec'd quendal
[ -n "$term" ] && [ "$(cat "/proc/$term/comm")" = quendal ] || { echo "window idle CPU: the terminal run did not start"; exit 1; }
sleep "$settle"

w0=$(ticks "$win"); t0=$(ticks "$term")
sleep "$secs"
w1=$(ticks "$win"); t1=$(ticks "$term")
awk -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v hz="$hz" -v s="$secs" 'BEGIN {
  printf "home screen, %d s: window (Xvfb, 4x) %.2f %% of one core, terminal (pty, 130 x 40) %.2f %%", s, 100 * w / hz / s, 100 * t / hz / s
  if (t > 0) printf ", ratio %.2f", w / t
  printf "\n"
}'
