# Sourced by the bench scripts: a scratch folder, the processes started (add each to `pids`),
# and both taken away however the script ends; a process's CPU ticks so far.
tmp=$(mktemp -d)
# ostrxfr keeps its settings (the speed it found) and the simulated handheld's copy in the
# user's folders: a run's own, so runs neither share a speed nor leave anything behind.
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
