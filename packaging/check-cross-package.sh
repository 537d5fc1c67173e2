#!/usr/bin/env bash
# Checks the Debian packages of the Linux cross builds as a user gets them:
#   bash packaging/check-cross-package.sh [<preset>...]   (default: linux-arm64 linux-armhf)
# Each preset's package is built with `cpack --preset <preset>` and unpacked
# (not installed). Its control fields must name the target's architecture and
# Depends from dpkg-shlibdeps that the target's own runtime libraries, as
# installed here beside the build machine's (libc6:arm64, ...), satisfy. The
# packaged binary, an ELF program for the target, then runs under qemu-user
# against those libraries on examples/demo.lst, with comments and without:
# status 0, the call echo, and the golden file byte for byte; the packaged
# kestro-export writes its three files of it.
set -euo pipefail
cd "$(dirname "$0")/.."

source packaging/package-steps.sh

# check_depends <deb> <architecture>: every Depends entry is one package of
# that architecture, installed here in a version that satisfies it.
check_depends() {
  local deb=$1 arch=$2 depends entry name version installed
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ "$depends" == "libc6 (>= "* ]] || fail "$deb: Depends does not start with libc6 (>= ...): $depends"
  IFS=, read -ra entries <<<"$depends"
  for entry in "${entries[@]}"; do
    [[ "$entry" =~ ^\ ?([a-z0-9.+-]+)(\ \(\>=\ ([^\)]+)\))?$ ]] || fail "$deb: unexpected Depends entry '$entry'"
    name=${BASH_REMATCH[1]} version=${BASH_REMATCH[3]}
    [[ "$name" != *-cross ]] || fail "$deb: depends on the cross toolchain's $name"
    installed=$(dpkg-query -W -f='${Version}' "$name:$arch" 2>/dev/null) ||
      fail "$deb: $name:$arch is not installed here (scripts/install-deps.sh installs it)"
    [ -n "$installed" ] || fail "$deb: $name:$arch is not installed here"
    [ -z "$version" ] || dpkg --compare-versions "$installed" ge "$version" ||
      fail "$deb: $name:$arch $installed does not satisfy >= $version"
  done
  echo "ok: $deb depends on $depends"
}

# check_run <qemu> <binary> <folder> <expected output file> [<extra argument>]
check_run() {
  local qemu=$1 binary=$2 dir=$3 expected=$4 status=0
  shift 4
  mkdir -p "$dir"
  cp examples/demo.lst "$dir/"
  (cd "$dir" && "$qemu" -0 kestro "$binary" demo.lst demo.txt "$@" >console.txt) || status=$?
  [ "$status" -eq 0 ] || fail "$binary exited with status $status: $(cat -A "$dir/console.txt")"
  # The call echo and nothing else: the dot keeps a trailing LF from being cut.
  [ "$(cat "$dir/console.txt" && echo .)" = "$(printf '\r\nCalling of kestro demo.lst demo.txt%s\r\n.' "${1:+ $1}")" ] ||
    fail "$binary printed: $(cat -A "$dir/console.txt")"
  cmp -s "$dir/demo.txt" "tests/fixtures/$expected" || fail "$binary: demo.txt differs from $expected"
  echo "ok: $binary under $qemu converts examples/demo.lst${1:+ ($1)} to $expected"
}

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux-arm64 linux-armhf)
for preset in "${presets[@]}"; do
  # The target's Debian architecture, its qemu-user program and what file(1) says of its programs.
  case $preset in
    linux-arm64) arch=arm64 qemu=qemu-aarch64 machine="ARM aarch64" ;;
    linux-armhf) arch=armhf qemu=qemu-arm machine="ARM, EABI5" ;;
    *) fail "no package for preset $preset" ;;
  esac
  command -v "$qemu" >/dev/null || fail "$qemu is missing (Debian: qemu-user)"
  build_package "$preset"
  deb="$build/kestro_${version}_$arch.deb"
  [ -f "$deb" ] || fail "no package $deb"
  [ "$(dpkg-deb -f "$deb" Package)" = kestro ] || fail "$deb: wrong package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: version is not $version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture is not $arch"
  check_depends "$deb" "$arch"
  unpacked="$work/$arch"
  dpkg-deb -x "$deb" "$unpacked"
  binary="$unpacked/usr/bin/kestro"
  for program in "$binary" "$unpacked/usr/bin/kestro-export"; do
    file -b "$program" | grep -q "ELF .*$machine" || fail "$program is $(file -b "$program")"
  done
  for page in kestro kestro-export; do
    [ -f "$unpacked/usr/share/man/man1/$page.1" ] || fail "$deb holds no manual page $page.1"
  done
  check_run "$qemu" "$binary" "$work/run-$arch" demo.expected
  check_run "$qemu" "$binary" "$work/run-$arch-off" demo-nocomments.expected off
  check_export "$work/run-$arch-export" lf_text "$qemu" "$unpacked/usr/bin/kestro-export"
  echo "package $deb check passed ($(stat -c %s "$deb") bytes, kestro $(stat -c %s "$binary") bytes)"
done
