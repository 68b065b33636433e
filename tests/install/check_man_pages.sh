#!/usr/bin/env bash
# Every program's man page renders without a warning; its options, its --help and its bash
# completion each name exactly the options of the program's own table (--print-options), and
# ostrxfr's page every switch of its /? list, so pages, help, completion and programs do not
# drift.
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
  made=$build/man/$prog.1.scd   # the source with the option table spliced in
  [[ -f $made ]] || { fail "$prog: no $made"; continue; }

  # The option table: "--name", one a line.
  names=$("${exe[$prog]}" --print-options=completion | cut -d ' ' -f 1 | grep -- '^--' | sed 's/=$//' | sort -u)
  [[ -n $names ]] || { fail "$prog: --print-options=completion printed no option"; continue; }
  # "--comN" stands for --com1 ... --com4.
  known() { grep -qxF -- "$1" <<<"$names" || { [[ $1 == --comN ]] && grep -qx -- '--com1' <<<"$names"; }; }
  same() {   # what $2 names against the table: nothing missing, nothing more
    local what=$1 got=$2 option
    for option in $names; do grep -qxF -- "$option" <<<"$got" || fail "$prog: $option is in its table but not in $what"; done
    for option in $got; do known "$option" || fail "$prog: $what names $option, which is not in its table"; done
  }

  # The page's option headings are the table.
  same "its man page's option headings" "$(grep -E '^\*-' "$made" | grep -oE -- '\*--[a-z0-9-]+\*' | tr -d '*' | sort -u)"
  # Nor does the rest of the page name an option the program lacks (its examples, and lines that
  # speak of another of the programs, aside).
  others=$(printf '%s\n' quendal ostrxfr receiver-sim olnk-emu line-sim | grep -vxF "$prog" | paste -sd '|')
  for option in $(awk '/^# (EXAMPLES|SEE ALSO)/ {skip = 1; next} /^# / {skip = 0} !skip' "$made" |
                  grep -vE -- "$others" | grep -oE -- '--[a-zA-Z][a-zA-Z0-9-]*' | sort -u); do
    known "$option" || fail "$prog: its man page names $option, which is not in its table"
  done
  # --help lists the table (and, in its prose, nothing else).
  help=$("${exe[$prog]}" --help 2>&1)
  [[ -n $help ]] || fail "$prog: --help printed nothing"
  same "--help" "$(grep -vE -- "$others" <<<"$help" | grep -oE -- '--[a-zA-Z][a-zA-Z0-9-]*' | sort -u)"
  # The completion offers the table.
  offered=$(PATH=$(dirname "${exe[$prog]}"):$PATH bash -c '
    source "$1/scripts/completion/quendal-suite.bash"
    COMP_WORDS=("$2" --) COMP_CWORD=1 COMP_LINE="$2 --" COMP_POINT=${#COMP_LINE}
    _quendal_suite
    printf "%s\n" "${COMPREPLY[@]}"' _ "$src" "$prog" 2>&1 | sed 's/=$//' | sort -u)
  same "the bash completion" "$offered"
done

# ostrxfr's own switches, from its usage text (run in an empty folder: it starts its log there).
usage=$(cd "$work" && "${exe[ostrxfr]}" --com1=none '/?' 2>&1)
switches=$(grep -oE '^ +/[A-Z]+' <<<"$usage" | tr -d ' ' | sort -u)
[[ -n $switches ]] || fail "ostrxfr: no switches found in its /? text"
for switch in $switches '/?'; do
  grep -qF -- "*$switch*" "$src/docs/man/ostrxfr.1.scd" || fail "ostrxfr: switch $switch is not in its man page"
done
exit $failed
