#!/usr/bin/env bash
# kestro-export writing all three files (VICE labels with the constants, da65
# info with the comments, equates) against kestro writing its directive file,
# on the same generated listing (one symbol entry in ten lines), run in turn:
#
#   bench/export_compare.sh [<lines> [<runs> [<other kestro-export>]]]
#       defaults: 1000000 lines, 7 runs, no other program
#
# Prints the best wall time and the largest peak memory of each, and the ratio
# of kestro-export to kestro: of the best runs, and the median of the turns'
# ratios (each turn runs both back to back, so a change in the machine's load
# touches both). Another kestro-export (say an older build's) runs in the same
# turns, with its ratios. Uses the binaries in build/release and builds them
# when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=${1:-1000000}
runs=${2:-7}
other=${3:-}
build=build/release

if [ ! -x /usr/bin/time ]; then
  echo "needs /usr/bin/time (Debian package: time; scripts/install-deps.sh)" >&2
  exit 1
fi
if [ ! -x "$build/kestro" ] || [ ! -x "$build/kestro-export" ] || [ ! -x "$build/bench/kestro_make_listing" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target kestro kestro-export kestro_make_listing >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/kestro_make_listing" "$lines" "$work/bench.lst"

# measure <name> <command...>: appends "<microseconds> <peak KB>" of one run to <name>.times
measure() {
  local name=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/$name.err"
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat "$work/rss")" >>"$work/$name.times"
}

for ((i = 0; i < runs; i++)); do
  measure kestro "$build/kestro" "$work/bench.lst" "$work/bench.txt"
  measure export "$build/kestro-export" --vice "$work/bench.vice" --constants --da65 "$work/bench.info" \
    --equates "$work/bench.inc" "$work/bench.lst"
  if [ -n "$other" ]; then
    measure other "$other" --vice "$work/other.vice" --constants --da65 "$work/other.info" \
      --equates "$work/other.inc" "$work/bench.lst"
  fi
done
if [ -n "$other" ]; then
  for kind in vice info inc; do
    cmp -s "$work/bench.$kind" "$work/other.$kind" || echo "the other kestro-export writes another .$kind file"
  done
fi

echo "listing: $lines lines, $(stat -c %s "$work/bench.lst") bytes; $runs turns on $(nproc) processors"
echo "kestro: $(wc -l <"$work/bench.txt") directive lines; kestro-export: $(wc -l <"$work/bench.vice") VICE," \
  "$(wc -l <"$work/bench.info") da65, $(wc -l <"$work/bench.inc") equates lines"
if [ -s "$work/export.err" ]; then echo "kestro-export said: $(head -c 300 "$work/export.err")"; fi
awk -v dir="$work" -v other="$other" '
  function load(name,   line, parts, n) {
    n = 0; best[name] = -1; peak[name] = 0
    while ((getline line < (dir "/" name ".times")) > 0) {
      split(line, parts, " ")
      times[name, ++n] = parts[1] / 1e6
      if (best[name] < 0 || times[name, n] < best[name]) best[name] = times[name, n]
      if (parts[2] + 0 > peak[name]) peak[name] = parts[2] + 0
    }
    return n
  }
  # The ratio of a to b: of the best runs, and the median and range of the turns.
  function ratios(label, a, b,   i, j, t, ratio, median) {
    for (i = 1; i <= n; i++) ratio[i] = times[a, i] / times[b, i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && ratio[j - 1] > ratio[j]; j--) { t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t }
    median = n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2
    printf "%s: %.3f best, %.3f median of the turns (%.3f to %.3f)\n", label, best[a] / best[b], median, ratio[1], ratio[n]
  }
  function row(label, name) { printf "%-14s %7.3f s %10.1f MB\n", label, best[name], peak[name] / 1024 }
  BEGIN {
    n = load("kestro"); load("export")
    printf "%-14s %9s %13s\n", "", "best wall", "peak memory"
    row("kestro", "kestro"); row("kestro-export", "export")
    if (other != "") { load("other"); row("other", "other") }
    ratios("kestro-export / kestro", "export", "kestro")
    if (other != "") { ratios("other / kestro", "other", "kestro"); ratios("kestro-export / other", "export", "other") }
  }'
