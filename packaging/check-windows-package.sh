#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: built from the windows build with
# `cpack --preset windows`, unpacked into a fresh folder, and the packaged
# kestro.exe run there under Wine on the bundled demo.lst, twice, the second
# time over the output of the first with a line added, which it must replace,
# then with comments off. Each run must exit with status 0, print the call echo
# with one CR LF per line and nothing else, and write the golden file byte for
# byte. The packaged kestro-export.exe then writes its three files of demo.lst
# with CR LF line ends. The zip must hold exactly kestro.exe and
# kestro-export.exe (PE32 console programs), README.txt for Windows users (its
# first screen shows the first run in cmd and PowerShell), README.md, both
# manuals as text and demo.lst, every text file with CR LF line ends.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=${WINEDEBUG:--all}

source packaging/package-steps.sh

build_package windows
zip=$(realpath -m "$build/kestro-$version-win32.zip")
[ -f "$zip" ] || fail "no package $zip"
(cd "$work" && cmake -E tar xf "$zip")
folder="$work/kestro-$version-win32"
[ "$(cd "$folder" && ls | LC_ALL=C sort | tr '\n' ' ')" = \
  "README.md README.txt demo.lst kestro-export.exe kestro-export.txt kestro.exe kestro.txt " ] ||
  fail "$zip holds: $(cd "$work" && find . -type f)"
for program in kestro.exe kestro-export.exe; do
  file "$folder/$program" | grep -q 'PE32 executable (console) Intel 80386' ||
    fail "$program is $(file -b "$folder/$program")"
done
for text in README.txt README.md kestro.txt kestro-export.txt demo.lst; do
  crlf_text "$folder/$text" || fail "$text has lines that do not end in CR LF"
done
# Before README.txt is compared with its source, so that a copy spoiled only
# in the zip fails here, with this message, and not on the comparison.
for call in 'kestro demo.lst demo.txt' 'echo %ERRORLEVEL%' '.\kestro.exe demo.lst demo.txt' '$LASTEXITCODE'; do
  head -n 24 "$folder/README.txt" | grep -q -F "$call" || fail "the first screen of README.txt does not show $call"
done
for text in README.txt:packaging/README-windows.txt README.md:README.md demo.lst:examples/demo.lst; do
  tr -d '\r' <"$folder/${text%%:*}" | cmp -s - <(tr -d '\r' <"${text#*:}") || fail "${text%%:*} differs from ${text#*:}"
done
for text in kestro.txt kestro-export.txt; do
  grep -q "kestro $version" "$folder/$text" || fail "$text does not show version $version"
done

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

# run <what> <expected file> <arguments>...: the zip's own kestro.exe in its folder.
run() {
  local what=$1 expected=$2 status=0
  shift 2
  (cd "$folder" && wine kestro.exe "$@" >console.txt) || status=$?
  [ "$status" -eq 0 ] || fail "$what: kestro.exe exited with status $status: $(cat -A "$folder/console.txt")"
  call_echo_only "$folder/console.txt" "$@" ||
    fail "$what: kestro.exe printed: $(cat -A "$folder/console.txt")"
  cmp -s "$folder/demo.txt" "$expected" || fail "$what: demo.txt differs from $expected"
}
run "first run" tests/fixtures/demo.expected demo.lst demo.txt
printf 'left from the first run\r\n' >>"$folder/demo.txt"
run "run over the existing output" tests/fixtures/demo.expected demo.lst demo.txt
run "comments off" tests/fixtures/demo-nocomments.expected demo.lst demo.txt off
echo "ok: the packaged kestro.exe converts its demo.lst, also over an existing output, with comments and without"
check_export "$folder/export" crlf_text wine "$folder/kestro-export.exe"
echo "package $zip check passed ($(stat -c %s "$zip") bytes, kestro.exe $(stat -c %s "$folder/kestro.exe") bytes)"
