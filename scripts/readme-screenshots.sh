#!/usr/bin/env bash
# The README's pictures of quendal on the home screen against the built-in simulated receiver:
# the real window under Xvfb (docs/quendal_window.png, cut from the X server's frame buffer)
# and the terminal presenter's screen as text (docs/quendal_terminal.txt, from a tmux pane of
# 130 x 40). Needs Debian's xvfb, x11-utils and tmux.
#   scripts/readme-screenshots.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
q="$BUILD/quendal/quendal"
settle=7   # start-up to the home screen
tmp=$(mktemp -d)
sock="readme-$$"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x400x24 -fbdir "$tmp" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

DISPLAY=":$n" "$q" --display=window --sound=off --com2=sim --drive=C:data/drive_c >/dev/null 2>&1 &
win=$!
tmux -L "$sock" new-session -d -x 130 -y 40 \
  "TERM=xterm-256color LANG=C.UTF-8 $q --display=terminal --com2=sim --drive=C:data/drive_c"
sleep "$settle"

read -r x y w h < <(DISPLAY=":$n" xwininfo -name "quendal — COM2: sim" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
       END {print x, y, w, h}')
python3 scripts/xwd2png.py "$tmp/Xvfb_screen0" docs/quendal_window.png "$x" "$y" "$w" "$h"
tmux -L "$sock" capture-pane -p | sed -e 's/[[:space:]]*$//' | awk 'NF || started { started = 1; print }' \
  | sed -e :a -e '/^\n*$/{$d;N;};/\n$/ba' > docs/quendal_terminal.txt
kill -INT "$win"
wait "$win" || true
echo "docs/quendal_window.png (${w} x ${h}), docs/quendal_terminal.txt"
