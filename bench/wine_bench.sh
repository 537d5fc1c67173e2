#!/usr/bin/env bash
# The Windows program under Wine against the Linux program on the same
# generated listing, runs alternated back to back, both pinned to one
# processor (taskset -c, the first this script may use) and both on all:
#   bench/wine_bench.sh [<lines> [<runs> [<shape>]]]
# defaults: 1000000 lines, 5 runs, today's shape (bench/make_listing.cpp).
# Prints the best and the median wall time of each and their ratios. The
# wineserver is started before the runs and kept, so that each run pays for
# starting a process under Wine, not for starting Wine. Needs build/windows
# (cmake --workflow --preset windows) and builds build/release when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=${1:-1000000}
runs=${2:-5}
shape=${3:-today}
exe=build/windows/src/kestro.exe
[ -f "$exe" ] || exe=build/windows/kestro.exe
if [ ! -f "$exe" ]; then
  echo "wine_bench: needs the Windows build (cmake --workflow --preset windows)" >&2
  exit 1
fi
command -v wine >/dev/null || { echo "wine_bench: needs wine (scripts/install-deps.sh)" >&2; exit 1; }
if [ ! -x build/release/kestro ] || [ ! -x build/release/bench/kestro_make_listing ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target kestro kestro_make_listing >/dev/null
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
build/release/bench/kestro_make_listing "$lines" "$work/listing.lst" 1 "$shape"
# The persistent server first, so that wineboot's services (services.exe,
# winedevice.exe, explorer.exe) run on it and stay: a server that wineboot
# started ends with the last program, and each run would start them again, on
# its own processor when pinned.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1 || true
one=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')

# run <name> <command...>: appends the wall milliseconds of one run to <name>
run() {
  local name=$1 start end
  shift
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >>"$work/$name"
}

wine "$exe" "$work/listing.lst" "$work/warm.txt" >/dev/null 2>&1
for ((i = 0; i < runs; i++)); do
  run linux-all build/release/kestro "$work/listing.lst" "$work/linux.txt"
  run wine-all wine "$exe" "$work/listing.lst" "$work/wine.txt"
  run linux-one taskset -c "$one" build/release/kestro "$work/listing.lst" "$work/linux.txt"
  run wine-one taskset -c "$one" wine "$exe" "$work/listing.lst" "$work/wine.txt"
done
cmp -s "$work/linux.txt" "$work/wine.txt" || echo "the two programs write different outputs"
echo "$shape: $lines lines, $(stat -c %s "$work/listing.lst") bytes; $runs runs; all: $(nproc) processors, one: processor $one"
for cores in all one; do
  sort -n "$work/linux-$cores" >"$work/l"
  sort -n "$work/wine-$cores" >"$work/w"
  paste "$work/l" "$work/w" | awk -v cores="$cores" '
    { linux[NR] = $1; wine[NR] = $2 }
    END {
      m = NR % 2 ? linux[(NR + 1) / 2] : (linux[NR / 2] + linux[NR / 2 + 1]) / 2
      w = NR % 2 ? wine[(NR + 1) / 2] : (wine[NR / 2] + wine[NR / 2 + 1]) / 2
      printf "%s: Linux best %d ms, median %d; Wine best %d ms, median %d; Wine / Linux %.2f best, %.2f median\n",
        cores, linux[1], m, wine[1], w, wine[1] / linux[1], w / m
    }'
done
