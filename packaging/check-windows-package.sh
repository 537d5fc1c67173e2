#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: built from the windows build with
# `cpack --preset windows`, unpacked, and the packaged kestro.exe run under
# Wine on examples/demo.lst, twice, the second time over the output of the
# first with a line added, which it must replace. Each run must exit with
# status 0, print the call echo with one CR LF per line and nothing else, and
# write the golden file byte for byte. The zip must hold exactly
# kestro.exe (a PE32 console program), README.md and the manual as text, both
# text files with CR LF line ends.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=${WINEDEBUG:--all}

source packaging/package-steps.sh

build_package windows
zip=$(realpath -m "$build/kestro-$version-win32.zip")
[ -f "$zip" ] || fail "no package $zip"
(cd "$work" && cmake -E tar xf "$zip")
folder="$work/kestro-$version-win32"
[ "$(cd "$folder" && ls | sort | tr '\n' ' ')" = "README.md kestro.exe kestro.txt " ] ||
  fail "$zip holds: $(cd "$work" && find . -type f)"
file "$folder/kestro.exe" | grep -q 'PE32 executable (console) Intel 80386' ||
  fail "kestro.exe is $(file -b "$folder/kestro.exe")"
# crlf_text <file>: every line ends in CR LF, the last one included, and no other CR stands in it.
crlf_text() {
  [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] &&
    ! LC_ALL=C grep -q -v $'\r$' "$1" && ! LC_ALL=C grep -q $'\r.' "$1"
}
for text in README.md kestro.txt; do
  crlf_text "$folder/$text" || fail "$text has lines that do not end in CR LF"
done
tr -d '\r' <"$folder/README.md" | cmp -s - README.md || fail "README.md differs from the source tree's"
grep -q "kestro $version" "$folder/kestro.txt" || fail "kestro.txt does not show version $version"

# call_echo_only <console output> <argument>...: the output is the call echo and
# nothing else, each of its lines ending in CR LF; argument 0, which Wine gives
# as the program's full name, holds no line end.
call_echo_only() {
  local printed head=$'\r\nCalling of ' tail name
  printed=$(cat "$1" && echo .)
  printed=${printed%.}
  shift
  tail=" $*"$'\r\n'
  [[ "$printed" == "$head"* && "$printed" == *"$tail" ]] || return 1
  name=${printed#"$head"}
  name=${name%"$tail"}
  [[ -n "$name" && "$name" != *[$'\r\n']* ]]
}

cp examples/demo.lst "$folder/"
for run in first again; do
  [ "$run" = first ] || printf 'left from the first run\r\n' >>"$folder/demo.txt"
  status=0
  (cd "$folder" && wine kestro.exe demo.lst demo.txt >console.txt) || status=$?
  [ "$status" -eq 0 ] || fail "$run run: kestro.exe exited with status $status: $(cat -A "$folder/console.txt")"
  call_echo_only "$folder/console.txt" demo.lst demo.txt ||
    fail "$run run: kestro.exe printed: $(cat -A "$folder/console.txt")"
  cmp -s "$folder/demo.txt" tests/fixtures/demo.expected || fail "$run run: demo.txt differs from demo.expected"
done
echo "ok: the packaged kestro.exe converts examples/demo.lst, also over an existing output"
echo "package $zip check passed ($(stat -c %s "$zip") bytes, kestro.exe $(stat -c %s "$folder/kestro.exe") bytes)"
