#!/usr/bin/env bash
# Whole-process comparison of kestro with the floor (bench/kestro_floor: read
# the listing into line blocks, a block for each directive line, write them;
# no scan), per shape of listing, on all the processors this script may use
# and pinned to one of them (taskset -c), runs alternated back to back:
#
#   bench/compare.sh [-s <shapes>] [-o <other build folder>] [<lines> [<runs>]]
#       defaults: every shape, 1000000 lines, 5 runs, no other build
#
# Shapes (bench/make_listing.cpp): today operands comments short symbols code
# utf16, comma-separated. Each turn runs, in this order, kestro, the floor and
# the other build's kestro on all processors, then the same on one. Per shape
# it prints the best wall time and the peak memory of each, kestro against the
# floor as the ratio of the best runs and as the median of the turns' ratios,
# and against the other build (its output must be the same). With
# "-p" also the parts of kestro's conversion (bench/kestro_phases: read, scan,
# write, release), best of the runs.
#
# Uses the binaries in build/release and builds them when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

shapes=today,operands,comments,short,symbols,code,utf16
other=
parts=0
while getopts s:o:p option; do
  case $option in
    s) shapes=$OPTARG ;;
    o) other=$OPTARG ;;
    p) parts=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
lines=${1:-1000000}
runs=${2:-5}
build=build/release

if [ ! -x /usr/bin/time ]; then
  echo "needs /usr/bin/time (Debian package: time; scripts/install-deps.sh installs it)" >&2
  exit 1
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
# The first processor this script may run on.
one=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

report() {
  awk -v dir="$work" -v other="$other" -v shape="$1" -v lines="$lines" -v bytes="$2" '
    function best(name,   line, parts, us, kb) {
      us = -1; kb = 0
      while ((getline line < (dir "/" name ".times")) > 0) {
        split(line, parts, " ")
        if (us < 0 || parts[1] + 0 < us) us = parts[1] + 0
        if (parts[2] + 0 > kb) kb = parts[2] + 0
      }
      close(dir "/" name ".times")
      seconds[name] = us / 1e6; peak[name] = kb
    }
    # The median over the turns of the run of a against the run of b in the same turn.
    function medianRatio(a, b,   line, parts, i, n, ratio, j, t) {
      n = 0
      while ((getline line < (dir "/" a ".times")) > 0) { split(line, parts, " "); ratio[++n] = parts[1] }
      i = 0
      while ((getline line < (dir "/" b ".times")) > 0) { split(line, parts, " "); i++; ratio[i] = ratio[i] / parts[1] }
      close(dir "/" a ".times"); close(dir "/" b ".times")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && ratio[j - 1] > ratio[j]; j--) { t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t }
      return n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2
    }
    function row(label, name) {
      printf "  %-14s %8.3f s %9.3f s %10.1f MB\n", label, seconds[name "-all"], seconds[name "-one"], peak[name "-all"] / 1024
    }
    BEGIN {
      printf "%s: %d lines, %.1f MB\n", shape, lines, bytes / 1048576
      printf "  %-14s %10s %11s %13s\n", "", "all", "one", "peak memory"
      split("kestro floor" (other != "" ? " other" : ""), names, " ")
      for (i in names) { best(names[i] "-all"); best(names[i] "-one") }
      row("kestro", "kestro"); row("floor", "floor")
      if (other != "") row("other", "other")
      for (k = 1; k <= 2; k++) {
        cores = k == 1 ? "all" : "one"
        printf "  kestro / floor, %s: %.2f best, %.2f median of the turns", cores,
          seconds["kestro-" cores] / seconds["floor-" cores], medianRatio("kestro-" cores, "floor-" cores)
        if (other != "")
          printf "; kestro / other: %.2f best, %.2f median", seconds["kestro-" cores] / seconds["other-" cores],
            medianRatio("kestro-" cores, "other-" cores)
        printf "\n"
      }
      if (other != "") printf "  peak memory kestro / other: %.3f\n", peak["kestro-all"] / peak["other-all"]
    }'
}

# phases <kestro_phases> <listing>: appends its "<part> <milliseconds>" lines to parts
phases() {
  "$1" "$2" "$work/phases.txt" | awk '$3 == "ms" { print $1, $2 }' >>"$work/parts"
}

echo "best of $runs runs; all: $(nproc) processors, one: processor $one"
for shape in ${shapes//,/ }; do
  rm -f "$work"/*.times "$work/parts"
  listing=$work/$shape.lst
  "$build/bench/kestro_make_listing" "$lines" "$listing" 1 "$shape"
  "$build/kestro" "$listing" "$work/directives.txt" >/dev/null
  for ((i = 0; i < runs; i++)); do
    for cores in all one; do
      pin=()
      if [ $cores = one ]; then pin=(taskset -c "$one"); fi
      measure kestro-$cores "${pin[@]}" "$build/kestro" "$listing" "$work/kestro.txt"
      measure floor-$cores "${pin[@]}" "$build/bench/kestro_floor" "$listing" "$work/directives.txt" "$work/floor.txt"
      if [ -n "$other" ]; then measure other-$cores "${pin[@]}" "$other/kestro" "$listing" "$work/other.txt"; fi
    done
    if [ $parts = 1 ]; then phases "$build/bench/kestro_phases" "$listing"; fi
  done
  report "$shape" "$(stat -c %s "$listing")"
  if ! cmp -s "$work/kestro.txt" "$work/floor.txt"; then echo "  the floor writes a different output"; fi
  if [ -n "$other" ] && ! cmp -s "$work/kestro.txt" "$work/other.txt"; then echo "  the other build writes a different output"; fi
  if [ $parts = 1 ]; then
    awk '!($1 in best) || $2 < best[$1] { if (!($1 in best)) order[++n] = $1; best[$1] = $2 }
      END { printf "  parts:"; for (i = 1; i <= n; i++) printf " %s %.1f ms", order[i], best[order[i]]; printf "\n" }' "$work/parts"
  fi
  rm -f "$listing" "$work"/*.txt
done
