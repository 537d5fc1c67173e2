#!/usr/bin/env bash
# The Windows package check's own test: the zip that
# packaging/check-windows-package.sh last built (build/windows), spoiled one
# way per row, must be refused by that check with the row's message:
#   bash packaging/test-check-windows-package.sh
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
  local title=$1 expected=$2 rowDir status=0 message
  shift 2
  rowDir=$(mktemp -d "$work/row.XXXX")
  mkdir "$rowDir/unpacked" "$rowDir/package"
  (cd "$rowDir/unpacked" && cmake -E tar xf "$zip")
  (cd "$rowDir/unpacked/$name" && "$@")
  (cd "$rowDir/unpacked" && cmake -E tar cf "$rowDir/package/$name.zip" --format=zip "$name")
  KESTRO_PACKAGE_DIR=$rowDir/package bash packaging/check-windows-package.sh >"$rowDir/log" 2>&1 || status=$?
  message=$(grep '^check-windows-package: ' "$rowDir/log" | tail -n 1 || true)
  if [ -z "$expected" ]; then
    [ "$status" -eq 0 ] || fail "$title: the check refused it: $(tail -n 3 "$rowDir/log")"
    echo "ok: $title: passed"
  else
    [ "$status" -ne 0 ] || fail "$title: the check passed it"
    [[ "$message" == *"$expected"* ]] || fail "$title: the check failed without '$expected': $(tail -n 3 "$rowDir/log")"
    echo "ok: $title: refused: $message"
  fi
}

# The spoilings.
add_cr() { LC_ALL=C sed -i '1s/\r$/\r\r/' "$1"; }  # the first line ends in CR CR LF
gui_subsystem() {  # the PE optional header's Subsystem field, 2 bytes at 68: 3 console, 2 GUI
  local peHeader
  peHeader=$(od -An -tu4 -j 60 -N 4 kestro.exe | tr -d ' ')
  printf '\x02\x00' | dd of=kestro.exe bs=1 seek=$((peHeader + 24 + 68)) conv=notrunc status=none
}
# The stand-in reads KESTRO_STANDIN_SPOIL as the check runs it.
standin() { cp "$standin" kestro.exe; }

row "the stand-in for kestro.exe" "" standin
for text in $(cmake -E tar tf "$zip" | sed -n "s|^$name/||p" | grep -v '^kestro\.exe$'); do
  row "$text with a line ending in CR CR LF" "$text" add_cr "$text"
done
row "kestro.exe a GUI program" "kestro.exe is PE32 executable (GUI)" gui_subsystem
KESTRO_STANDIN_SPOIL=lf-echo row "a call echo with LF line ends" "kestro.exe printed" standin
KESTRO_STANDIN_SPOIL=lf-after-echo row "an LF after the call echo" "kestro.exe printed" standin
KESTRO_STANDIN_SPOIL=keeps-output row "kestro.exe leaving an existing output as it was" \
  "demo.txt differs" standin
KESTRO_STANDIN_SPOIL=fails-over-output row "kestro.exe failing over an existing output" \
  "kestro.exe exited with status 1" standin
echo "the Windows package check refuses every spoiled zip"
