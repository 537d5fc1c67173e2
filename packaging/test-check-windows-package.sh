#!/usr/bin/env bash
# The Windows package check's own test: the zip that
# packaging/check-windows-package.sh last built (build/windows), spoiled one
# way per row, must be refused by that check with the row's message:
#   bash packaging/test-check-windows-package.sh
# The rows: each text with a line ending in CR CR LF, in LF alone, or its last
# line in CR alone; a file more and a file less; README.txt's first screen
# pushed down; README.md changed; kestro.txt of another version; kestro.exe a
# GUI or an x86-64 program (the PE header's Subsystem and Machine fields); and
# the stand-in's misdeeds, each refused by the run it shows in.
# Run it after the check, with the same WINEPREFIX. kestro.exe's misdeeds
# come from a stand-in (tests/support/kestro_standin.cpp, built with the
# windows preset), which must pass the check where it is not spoiled.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=${WINEDEBUG:--all}

source packaging/package-steps.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name=kestro-$version-win32
zip=$PWD/build/windows/$name.zip
standin=$PWD/build/windows/tests/kestro_standin.exe
[ -f "$zip" ] || fail "no $zip: run packaging/check-windows-package.sh first"
[ -f "$standin" ] || fail "no $standin: build the windows preset first"
export KESTRO_STANDIN_FIXTURES=Z:$PWD/tests/fixtures

# row <title> <message the check must fail with, or "" to pass> <spoiling command...>:
# the command runs in the unpacked zip's folder; the folder is zipped again
# and checked.
row() {
  local title=$1 expected=$2 rowDir status=0
  shift 2
  rowDir=$(mktemp -d "$work/row.XXXX")
  mkdir "$rowDir/unpacked" "$rowDir/package"
  (cd "$rowDir/unpacked" && cmake -E tar xf "$zip")
  (cd "$rowDir/unpacked/$name" && "$@")
  (cd "$rowDir/unpacked" && cmake -E tar cf "$rowDir/package/$name.zip" --format=zip "$name")
  KESTRO_PACKAGE_DIR=$rowDir/package bash packaging/check-windows-package.sh >"$rowDir/log" 2>&1 || status=$?
  judge_check "$title" "$expected" "$status" "$rowDir/log"
}

# The spoilings.
cr_cr_lf() { LC_ALL=C sed -i '1s/\r$/\r\r/' "$1"; }  # the first line ends in CR CR LF
lf_only() { LC_ALL=C sed -i '1s/\r$//' "$1"; }       # the first line ends in LF alone
no_last_lf() { truncate -s -1 "$1"; }                   # the last line ends in CR alone
line_more() { printf 'one line more\r\n' >>"$1"; }
# pe_field <offset from the PE signature> <bytes>: kestro.exe's header changed there.
pe_field() {
  local peHeader
  peHeader=$(od -An -tu4 -j 60 -N 4 kestro.exe | tr -d ' ')
  printf '%b' "$2" | dd of=kestro.exe bs=1 seek=$((peHeader + $1)) conv=notrunc status=none
}
# The stand-in reads KESTRO_STANDIN_SPOIL as the check runs it.
standin() { cp "$standin" kestro.exe; }

row "the stand-in for kestro.exe" "" standin
texts=$(cmake -E tar tf "$zip" | sed -n "s|^$name/||p" | grep -v '\.exe$')
for text in $texts; do
  row "$text with a line ending in CR CR LF" "$text has lines" cr_cr_lf "$text"
  row "$text with a line ending in LF alone" "$text has lines" lf_only "$text"
  row "$text with its last line ending in CR alone" "$text has lines" no_last_lf "$text"
done
row "a file more in the zip" "holds:" touch notes.txt
row "a file less in the zip" "holds:" rm "${texts%%$'\n'*}"
lines_before() { { for _ in $(seq "$1"); do printf '\r\n'; done && cat "$2"; } >"$2.new" && mv "$2.new" "$2"; }
row "README.txt with its first screen pushed down" "the first screen of README.txt does not show" \
  lines_before 24 README.txt
row "README.md unlike the source tree's" "README.md differs" line_more README.md
row "kestro.txt of another version" "kestro.txt does not show version" \
  sed -i "s/kestro $version/kestro 0.0.0/g" kestro.txt
# Subsystem (2 bytes at 24 + 68): 3 console, 2 GUI; Machine (2 bytes at 4): 0x14c i386.
row "kestro.exe a GUI program" "kestro.exe is PE32 executable (GUI)" pe_field 92 '\x02\x00'
row "kestro.exe for x86-64" "kestro.exe is PE32 executable (console) x86-64" pe_field 4 '\x64\x86'
row "kestro.exe in place of kestro-export.exe" "kestro-export exited with status 1" cp kestro.exe kestro-export.exe
KESTRO_STANDIN_SPOIL=lf-echo row "a call echo with LF line ends" "kestro.exe printed" standin
KESTRO_STANDIN_SPOIL=lf-after-echo row "an LF after the call echo" "kestro.exe printed" standin
KESTRO_STANDIN_SPOIL=echo-twice row "the call echo twice" "kestro.exe printed" standin
# The second run finds the first one's output with a line added; the third
# turns the comments off.
KESTRO_STANDIN_SPOIL=keeps-output row "kestro.exe leaving an existing output as it was" \
  "run over the existing output: demo.txt differs" standin
KESTRO_STANDIN_SPOIL=fails-over-output row "kestro.exe failing over an existing output" \
  "run over the existing output: kestro.exe exited with status 1" standin
KESTRO_STANDIN_SPOIL=comments-always row "kestro.exe keeping the comments when told to leave them out" \
  "comments off: demo.txt differs" standin
echo "the Windows package check refuses every spoiled zip"
