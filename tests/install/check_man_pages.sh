#!/usr/bin/env bash
# Every program's man page renders without a warning, and names every option its --help
# lists (and, for ostrxfr, every switch of its /? list), so pages and programs do not drift.
# Usage: check_man_pages.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
failed=0
fail() { echo "FAIL: $*"; failed=1; }

declare -A exe=(
  [quendal]=$build/quendal/quendal [ostrxfr]=$build/ostrxfr/ostrxfr
  [receiver-sim]=$build/peers/receiver/receiver-sim [olnk-emu]=$build/peers/olnk/olnk-emu
  [line-sim]=$build/peers/linesim/line-sim)
work=$(mktemp -d "$build/man-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The programs' own folders (ostrxfr's settings) are the check's.
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME

for prog in quendal ostrxfr receiver-sim olnk-emu line-sim; do
  page=$build/man/$prog.1 source=$src/docs/man/$prog.1.scd
  [[ -f $page ]] || { fail "$prog: no man page $page"; continue; }
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "$prog: groff warns: $warnings"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$prog: man -l warns: $warnings"
  fi
  grep -q '^# SEE ALSO' "$source" || fail "$prog: no SEE ALSO section"
  # Options anywhere in --help: "--name" (a trailing "=VALUE" or " VALUE" is not part of it).
  help=$("${exe[$prog]}" --help 2>&1)
  [[ -n $help ]] || fail "$prog: --help printed nothing"
  for option in $(grep -oE -- '--[a-z][a-z0-9-]*[a-z0-9]' <<<"$help" | sort -u); do
    grep -qE -- "${option}([^a-z-]|\$)" "$source" || fail "$prog: $option is in --help but not in $source"
  done
done

# ostrxfr's own switches, from its usage text (run in an empty folder: it starts its log there).
usage=$(cd "$work" && "${exe[ostrxfr]}" --com1=none '/?' 2>&1)
switches=$(grep -oE '^ +/[A-Z]+' <<<"$usage" | tr -d ' ' | sort -u)
[[ -n $switches ]] || fail "ostrxfr: no switches found in its /? text"
for switch in $switches '/?'; do
  grep -qF -- "*$switch*" "$src/docs/man/ostrxfr.1.scd" || fail "ostrxfr: switch $switch is not in its man page"
done
exit $failed
