#!/usr/bin/env bash
# The page against the native program on a generated listing, alternating in
# one run (bench/web_bench.mjs says what is measured):
#   bench/web_bench.sh [<lines> [<runs> [all|one|both [<shape>]]]]
# defaults: 1000000 lines, 3 runs, the native program both on all the
# processors it may use and on the first of them alone (taskset -c), and
# kestro_make_listing's shape today (bench/make_listing.cpp names the others).
# Builds what is missing (build/release, build/web); drives Debian's chromium
# with puppeteer-core from the browser tests' npm modules: those the web
# build's tests installed, or else its own npm ci of web/tests' lock file in
# build/web-bench-npm.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=${1:-1000000}
runs=${2:-3}
native=${3:-both}
shape=${4:-today}
case $native in
  all | one | both) ;;
  *) echo "web_bench: the native program on all, one or both, not $native" >&2; exit 1 ;;
esac
modules=build/web/web/tests/npm/node_modules

for tool in /usr/bin/time taskset chromium node; do
  command -v "$tool" >/dev/null || { echo "web_bench: needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
if [ ! -x build/release/kestro ] || [ ! -x build/release/bench/kestro_make_listing ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target kestro kestro_make_listing >/dev/null
fi
if [ ! -f build/web/web/kestro.html ]; then
  cmake --preset web >/dev/null
  cmake --build --preset web --target kestro_page >/dev/null
fi
if [ ! -d "$modules/puppeteer-core" ]; then
  [ -f web/tests/package-lock.json ] || { echo "web_bench: needs web/tests/package-lock.json (the browser tests' npm project)" >&2; exit 1; }
  mkdir -p build/web-bench-npm
  cp web/tests/package.json web/tests/package-lock.json build/web-bench-npm/
  (cd build/web-bench-npm && npm ci --no-audit --no-fund >/dev/null)
  modules=build/web-bench-npm/node_modules
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/release/bench/kestro_make_listing "$lines" "$scratch/listing.lst" 1 "$shape"
echo "listing: $shape, $lines lines, $(stat -c %s "$scratch/listing.lst") bytes"
node bench/web_bench.mjs build/release/kestro build/web/web/kestro.html "$scratch/listing.lst" "$runs" "$modules" "$native"
