#!/usr/bin/env bash
# Checks what a user gets, both ways kestro reaches one:
#  - the Debian package, built from the release build with `cpack --preset
#    release` and unpacked with dpkg-deb (not installed);
#  - `cmake --install` of the release build into a temporary prefix.
# Each time kestro must convert examples/demo.lst with exit status 0 and
# write an output file, kestro-export must write its three files of it, and
# both manual pages must render without a warning and show the project
# version.
set -euo pipefail
cd "$(dirname "$0")/.."

source packaging/package-steps.sh

# check_binary <kestro binary> <empty folder to run it in>
check_binary() {
  local binary=$1 dir=$2 status=0
  mkdir -p "$dir"
  cp examples/demo.lst "$dir/"
  (cd "$dir" && "$binary" demo.lst demo.txt >console.txt) || status=$?
  [ "$status" -eq 0 ] || fail "$binary exited with status $status: $(cat "$dir/console.txt")"
  [ -f "$dir/demo.txt" ] || fail "$binary wrote no output file"
  [ "$(cat "$dir/console.txt")" = "$(printf '\r\nCalling of %s demo.lst demo.txt\r' "$binary")" ] ||
    fail "$binary printed: $(cat -A "$dir/console.txt")"
  echo "ok: $binary converts examples/demo.lst"
}

# check_man <page>
check_man() {
  local page=$1
  [ -f "$page" ] || fail "no manual page at $page"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
    fail "man -l $page failed: $(cat "$work/warnings.txt")"
  [ ! -s "$work/warnings.txt" ] || fail "warnings from $page: $(cat "$work/warnings.txt")"
  grep -q "kestro $version" "$work/page.txt" || fail "$page does not show version $version"
  echo "ok: $page renders without warnings"
}

# The package.
build_package release
deb="$build/kestro_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $deb"
[ "$(dpkg-deb -f "$deb" Package)" = kestro ] || fail "$deb: wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version is not $version"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "$deb: Depends lacks libc6"
dpkg-deb -x "$deb" "$work/deb"
check_binary "$work/deb/usr/bin/kestro" "$work/run-deb"
check_man "$work/deb/usr/share/man/man1/kestro.1"
check_export "$work/run-deb-export" lf_text "$work/deb/usr/bin/kestro-export"
check_man "$work/deb/usr/share/man/man1/kestro-export.1"

# The install rules.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_binary "$work/prefix/bin/kestro" "$work/run-install"
check_man "$work/prefix/share/man/man1/kestro.1"
check_export "$work/run-install-export" lf_text "$work/prefix/bin/kestro-export"
check_man "$work/prefix/share/man/man1/kestro-export.1"

echo "package $deb and install check passed"
