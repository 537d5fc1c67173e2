#!/usr/bin/env bash
# Whole-process comparison on a generated listing (one symbol entry in ten lines):
#   conversion       kestro on the listing
#   read+write only  kestro on the same listing with its symbol table header
#                    spoilt, so that no entry is found
#   cat              cat of the listing into a file
#   floor            bench/kestro_floor: reading the listing into line blocks,
#                    building a block for each of kestro's directive lines and
#                    writing them, without a scan
#   other            with a second build folder: its kestro on the listing
# They run in turn, runs times each; the fastest run of each counts, the peak
# memory is the largest seen; kestro against the floor also as the median of
# the turns' ratios. Under taskset -c 0 everything runs on one processor. Then the parts of the conversion (read, scan,
# write, release) from bench/kestro_phases, of each build that has it, in the
# same turns.
#
#   bench/compare.sh [<lines> [<runs> [<other build folder>]]]
#       defaults: 1000000 lines, 5 runs, no other build
#
# Uses the binaries in build/release and builds them when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=${1:-1000000}
runs=${2:-5}
other=${3:-}
build=build/release

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "needs /usr/bin/time (Debian package: time)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
fi
if [ ! -x "$build/kestro" ] || [ ! -x "$build/bench/kestro_make_listing" ] || [ ! -x "$build/bench/kestro_phases" ] ||
  [ ! -x "$build/bench/kestro_floor" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target kestro kestro_make_listing kestro_phases kestro_floor >/dev/null
fi
if [ -n "$other" ] && [ ! -x "$other/kestro" ]; then
  echo "no kestro in $other" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/kestro_make_listing" "$lines" "$work/full.lst"
sed 's/^Symbol   Value        Decimal/Symbol   Value       Decimal/' "$work/full.lst" >"$work/none.lst"
"$build/kestro" "$work/full.lst" "$work/directives.txt" >/dev/null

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

# phases <name> <kestro_phases>: appends its "<part> <milliseconds> <peak MB>" lines to <name>.parts
phases() {
  "$2" "$work/full.lst" "$work/phases.txt" | awk '$3 == "ms" { print $1, $2, $4 }' >>"$work/$1.parts"
}

for ((i = 0; i < runs; i++)); do
  measure conversion "$build/kestro" "$work/full.lst" "$work/full.txt"
  if [ -n "$other" ]; then measure other "$other/kestro" "$work/full.lst" "$work/other.txt"; fi
  measure readwrite "$build/kestro" "$work/none.lst" "$work/none.txt"
  measure cat sh -c 'cat "$1" >"$2"' sh "$work/full.lst" "$work/copy.lst"
  measure floor "$build/bench/kestro_floor" "$work/full.lst" "$work/directives.txt" "$work/floor.txt"
  phases this "$build/bench/kestro_phases"
  if [ -x "$other/bench/kestro_phases" ]; then phases other "$other/bench/kestro_phases"; fi
done

bytes=$(stat -c %s "$work/full.lst")
directives() { grep -c -E "^$1 " "$2" || true; }
echo "listing: $lines lines, $((lines / 10)) symbol entries, $bytes bytes; best of $runs runs on $(nproc) cores"
echo "conversion output: $(wc -l <"$work/full.txt") lines ($(directives EQU "$work/full.txt") EQU," \
  "$(directives LABEL "$work/full.txt") LABEL); read+write only output: $(wc -l <"$work/none.txt") lines" \
  "($(directives EQU "$work/none.txt") EQU, $(directives LABEL "$work/none.txt") LABEL)"
if [ -n "$other" ] && ! cmp -s "$work/full.txt" "$work/other.txt"; then
  echo "the other build writes a different output"
fi
awk -v lines="$lines" -v bytes="$bytes" -v dir="$work" -v other="$other" '
  function best(name,   line, parts, us, kb) {
    us = -1; kb = 0
    while ((getline line < (dir "/" name ".times")) > 0) {
      split(line, parts, " ")
      if (us < 0 || parts[1] + 0 < us) us = parts[1] + 0
      if (parts[2] + 0 > kb) kb = parts[2] + 0
    }
    seconds[name] = us / 1e6; peak[name] = kb
  }
  # The median over the turns of one run of a against the run of b in the same turn.
  function medianRatio(a, b,   line, parts, i, n, ratio, j, t) {
    close(dir "/" a ".times"); close(dir "/" b ".times")
    n = 0
    while ((getline line < (dir "/" a ".times")) > 0) { split(line, parts, " "); ratio[++n] = parts[1] }
    i = 0
    while ((getline line < (dir "/" b ".times")) > 0) { split(line, parts, " "); i++; ratio[i] = ratio[i] / parts[1] }
    for (i = 2; i <= n; i++) for (j = i; j > 1 && ratio[j - 1] > ratio[j]; j--) { t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t }
    return n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2
  }
  function row(label, name) {
    printf "%-16s %9.3f s %10.1f ns %10.1f MB %10.1f MB/s\n", label, seconds[name], seconds[name] * 1e9 / lines,
      peak[name] / 1024, bytes / 1048576 / seconds[name]
  }
  BEGIN {
    best("conversion"); best("readwrite"); best("cat"); best("floor")
    printf "%-16s %11s %13s %13s %15s\n", "", "wall", "per line", "peak memory", "listing MB/s"
    row("conversion", "conversion"); row("read+write only", "readwrite"); row("cat", "cat"); row("floor", "floor")
    if (other != "") { best("other"); row("other", "other") }
    printf "conversion / read+write only: %.2f\n", seconds["conversion"] / seconds["readwrite"]
    printf "conversion / floor: %.2f best, %.2f median of the turns\n", seconds["conversion"] / seconds["floor"],
      medianRatio("conversion", "floor")
    if (other != "")
      printf "conversion / other: time %.2f, peak memory %.2f\n", seconds["conversion"] / seconds["other"],
        peak["conversion"] / peak["other"]
  }'
# The fastest run of each part, and the largest peak memory while it ran.
awk -v dir="$work" '
  function parts(name,   line, field, count) {
    while ((getline line < (dir "/" name ".parts")) > 0) {
      split(line, field, " ")
      if (!(field[1] in wall)) { order[++count] = field[1]; wall[field[1]] = field[2] + 0 }
      if (field[2] + 0 < wall[field[1]]) wall[field[1]] = field[2] + 0
      if (field[3] + 0 > peak[field[1]]) peak[field[1]] = field[3] + 0
    }
    for (i = 1; i <= count; i++) { seconds[name, order[i]] = wall[order[i]]; memory[name, order[i]] = peak[order[i]] }
    delete wall; delete peak
    return count
  }
  BEGIN {
    split("read scan write release", names, " ")
    hasOther = parts("other") > 0
    parts("this")
    printf "\n%-10s %12s %14s", "part", "wall", "peak memory"
    if (hasOther) printf " %14s %14s %8s", "other wall", "other peak", "ratio"
    printf "\n"
    for (i = 1; i <= 4; i++) {
      n = names[i]
      printf "%-10s %9.3f ms %11.1f MB", n, seconds["this", n], memory["this", n]
      if (hasOther) {
        printf " %11.3f ms %11.1f MB", seconds["other", n], memory["other", n]
        if (seconds["other", n] > 0) printf " %8.2f", seconds["this", n] / seconds["other", n]
        else printf " %8s", "-"
      }
      printf "\n"
    }
  }'
