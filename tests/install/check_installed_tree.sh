#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then the installed programs run from elsewhere:
# quendal from / reaches the home screen on the sample drive, ostrxfr lists the sample
# handheld, all five print the suite's version, and the man pages and completion are there.
# Usage: check_installed_tree.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) version=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

tmp=$(mktemp -d "$build/install-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }

for prog in quendal ostrxfr receiver-sim olnk-emu line-sim; do
  [[ -x $prefix/bin/$prog ]] || fail "bin/$prog not installed"
  [[ -f $prefix/share/man/man1/$prog.1 ]] || fail "share/man/man1/$prog.1 not installed"
  got=$("$prefix/bin/$prog" --version 2>&1)
  [[ $got == "$prog $version" ]] || fail "$prog --version says '$got', not '$prog $version'"
done
for prog in quendal ostrxfr receiver-sim olnk-emu line-sim; do
  [[ -f $prefix/share/bash-completion/completions/$prog ]] || fail "no bash completion for $prog"
done
for f in share/quendal/drive_c/vidav.lan share/quendal/drive_c/QUENDAL2.cfg share/quendal/handheld/C/README.TXT \
         share/doc/quendal-suite/README.md; do
  [[ -f $prefix/$f ]] || fail "$f not installed"
done

# The user's own folders are the check's: settings and the simulated handheld's copy go there.
export HOME=$tmp/home
unset XDG_CONFIG_HOME XDG_DATA_HOME

# quendal from /: the sample drive is found beside bin/, and start-up ends on the home screen.
printf 'wait 4\n' >"$tmp/home.keys"
(cd / && "$prefix/bin/quendal" --com2=sim --display=none --keys="$tmp/home.keys" --dump-text="$tmp/home.txt") \
  >"$tmp/quendal.out" 2>&1
status=$?
[[ $status -eq 3 ]] || { fail "quendal from / ended with $status, not 3 (key script ran out)"; cat "$tmp/quendal.out"; }
grep -q 'GPS terminal' "$tmp/home.txt" 2>/dev/null || { fail "quendal from / did not reach the home screen"; cat "$tmp/home.txt"; }

# ostrxfr from a folder with no data in it: the sample handheld is found beside bin/.
mkdir -p "$tmp/elsewhere"
listing=$(cd "$tmp/elsewhere" && "$prefix/bin/ostrxfr" --com1=sim /DIR 2>&1)
status=$?
[[ $status -eq 0 ]] || fail "ostrxfr --com1=sim /DIR ended with $status"
for name in README.TXT SETUP.CFG SURVEY; do
  grep -q "$name" <<<"$listing" || fail "ostrxfr /DIR does not list $name: $listing"
done

# Sending and deleting change this user's copy of the sample handheld, never the installed
# sample; the settings go to the user's configuration folder, nothing into bin/ (even as root).
bin_before=$(ls -A "$prefix/bin") sample_before=$(cd "$prefix/share/quendal/handheld" && find . | sort)
echo 'new' >"$tmp/elsewhere/NEW.TXT"
out=$(cd "$tmp/elsewhere" && "$prefix/bin/ostrxfr" --com1=sim /TX=NEW.TXT /DEL=README.TXT /BAUD=38400 2>&1)
status=$?
[[ $status -eq 0 ]] || fail "ostrxfr --com1=sim /TX= /DEL= ended with $status: $out"
copy=$HOME/.local/share/ostrxfr/handheld/C
[[ -f $copy/NEW.TXT && ! -e $copy/README.TXT ]] || fail "the user's copy of the handheld did not change: $(ls "$copy")"
[[ $(cd "$prefix/share/quendal/handheld" && find . | sort) == "$sample_before" ]] || fail "the installed sample handheld changed"
[[ $(ls -A "$prefix/bin") == "$bin_before" ]] || fail "a run wrote into bin/: $(ls -A "$prefix/bin")"
[[ -f $HOME/.config/ostrxfr/OSTRXFR.CFG ]] || fail "the settings are not in ~/.config/ostrxfr/"
quiet=$(cd "$tmp/elsewhere" && "$prefix/bin/ostrxfr" --quiet --com1=sim /DIR 2>&1)
[[ $quiet != *Ostra* && $quiet == " SURVEY "* ]] || fail "--quiet /DIR printed more than the listing: $quiet"
exit $failed
