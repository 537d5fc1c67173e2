#!/usr/bin/env bash
# Whole-process comparison on a generated listing (one symbol entry in ten lines):
#   conversion       kestro on the listing
#   read+write only  kestro on the same listing with its symbol table header
#                    spoilt, so that no entry is found
#   cat              cat of the listing into a file
# The three run in turn, runs times each; the fastest run of each counts, the
# peak memory is the largest seen.
#
#   bench/compare.sh [<lines> [<runs>]]     defaults: 1000000 lines, 5 runs
#
# Uses the binaries in build/release and builds them when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=${1:-1000000}
runs=${2:-5}
build=build/release

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "needs /usr/bin/time (Debian package: time)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
fi
if [ ! -x "$build/kestro" ] || [ ! -x "$build/bench/kestro_make_listing" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target kestro kestro_make_listing >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/kestro_make_listing" "$lines" "$work/full.lst"
sed 's/^Symbol   Value        Decimal/Symbol   Value       Decimal/' "$work/full.lst" >"$work/none.lst"

# measure <name> <command...>: appends "<microseconds> <peak KB>" of one run to <name>.times
measure() {
  local name=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat "$work/rss")" >>"$work/$name.times"
}

for ((i = 0; i < runs; i++)); do
  measure conversion "$build/kestro" "$work/full.lst" "$work/full.txt"
  measure readwrite "$build/kestro" "$work/none.lst" "$work/none.txt"
  measure cat sh -c 'cat "$1" >"$2"' sh "$work/full.lst" "$work/copy.lst"
done

bytes=$(stat -c %s "$work/full.lst")
directives() { grep -c -E "^$1 " "$2" || true; }
echo "listing: $lines lines, $((lines / 10)) symbol entries, $bytes bytes; best of $runs runs"
echo "conversion output: $(wc -l <"$work/full.txt") lines ($(directives EQU "$work/full.txt") EQU," \
  "$(directives LABEL "$work/full.txt") LABEL); read+write only output: $(wc -l <"$work/none.txt") lines" \
  "($(directives EQU "$work/none.txt") EQU, $(directives LABEL "$work/none.txt") LABEL)"
awk -v lines="$lines" -v bytes="$bytes" -v dir="$work" '
  function best(name,   line, parts, us, kb) {
    us = -1; kb = 0
    while ((getline line < (dir "/" name ".times")) > 0) {
      split(line, parts, " ")
      if (us < 0 || parts[1] + 0 < us) us = parts[1] + 0
      if (parts[2] + 0 > kb) kb = parts[2] + 0
    }
    seconds[name] = us / 1e6; peak[name] = kb
  }
  function row(label, name) {
    printf "%-16s %9.3f s %10.1f ns %10.1f MB %10.1f MB/s\n", label, seconds[name], seconds[name] * 1e9 / lines,
      peak[name] / 1024, bytes / 1048576 / seconds[name]
  }
  BEGIN {
    best("conversion"); best("readwrite"); best("cat")
    printf "%-16s %11s %13s %13s %15s\n", "", "wall", "per line", "peak memory", "listing MB/s"
    row("conversion", "conversion"); row("read+write only", "readwrite"); row("cat", "cat")
    printf "conversion / read+write only: %.2f\n", seconds["conversion"] / seconds["readwrite"]
  }'
