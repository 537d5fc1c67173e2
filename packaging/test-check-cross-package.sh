#!/usr/bin/env bash
# The cross package check's own test: the arm64 and armhf packages that
# packaging/check-cross-package.sh last built (build/linux-arm64,
# build/linux-armhf), one of them spoiled in each row, must be refused by that
# check with the row's message, also when it is called without arguments, as
# CI calls it:
#   bash packaging/test-check-cross-package.sh
# The armhf package is unpacked with dpkg-deb -R and packed again under its
# own file name with another Architecture, Package or Version; with Depends on
# a libc6 newer than the installed libc6:armhf, on a package not installed, on
# the cross toolchain, with an alternative, or not starting with libc6; with
# the arm64 program in it, without the manual page, or with the program's
# echo or output text patched.
# Some rows put a stand-in for kestro into the package
# (tests/support/kestro_standin.cpp, built with the armhf preset), which must
# pass the check where it is not spoiled.
set -euo pipefail
cd "$(dirname "$0")/.."

source packaging/package-steps.sh

root=$PWD
export KESTRO_STANDIN_FIXTURES=$root/tests/fixtures

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-armhf/CMakeCache.txt)
for arch in arm64 armhf; do
  [ -f "build/linux-$arch/kestro_${version}_$arch.deb" ] ||
    fail "no build/linux-$arch/kestro_${version}_$arch.deb: run packaging/check-cross-package.sh first"
done

# spoil <architecture> <command>...: a folder holding both built packages,
# that architecture's unpacked, changed by the command (run in the unpacked
# tree) and packed again under its own file name; prints the folder.
spoil() {
  local arch=$1 dir deb
  shift
  dir=$(mktemp -d "$work/packages.XXXX")
  cp build/linux-arm64/kestro_"$version"_arm64.deb build/linux-armhf/kestro_"$version"_armhf.deb "$dir/"
  deb=$dir/kestro_${version}_$arch.deb
  dpkg-deb -R "$deb" "$dir/tree"
  (cd "$dir/tree" && "$@")
  dpkg-deb -b "$dir/tree" "$deb" >/dev/null
  rm -r "$dir/tree"
  echo "$dir"
}

# The spoilings, each run in an unpacked package.
set_field() {  # set_field <control field> <value>
  sed -i "s/^$1: .*/$1: $2/" DEBIAN/control
  grep -qx "$1: $2" DEBIAN/control || fail "no $1 field to spoil"
}
patch_program() { perl -0777 -pi -e "s/$1/$2/" usr/bin/kestro; }  # the same number of bytes
other_program() { dpkg-deb --fsys-tarfile "$root/build/linux-$1/kestro_${version}_$1.deb" | tar -xO ./usr/bin/kestro >usr/bin/kestro; }
# The stand-in reads KESTRO_STANDIN_SPOIL as the check runs it.
standin() { cp "$root/build/linux-armhf/tests/kestro_standin" usr/bin/kestro; }

# row <title> <message the check must fail with, or "" to pass> <architecture> <spoiling>... [-- <preset>...]:
# the check on the packages with that architecture's spoiled, called with the
# presets after --, or without arguments.
row() {
  local title=$1 expected=$2 arch=$3 dir status=0
  shift 3
  local spoiling=() presets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    spoiling+=("$1")
    shift
  done
  [ $# -eq 0 ] || presets=("${@:2}")
  dir=$(spoil "$arch" "${spoiling[@]}")
  KESTRO_PACKAGE_DIR=$dir bash packaging/check-cross-package.sh "${presets[@]}" >"$dir/log" 2>&1 || status=$?
  judge_check "$title" "$expected" "$status" "$dir/log"
}

libc=$(dpkg-query -W -f='${Version}' libc6:armhf)
depends() { set_field Depends "$1, libgcc-s1 (>= 3.5), libstdc++6 (>= 5)"; }
row "Architecture: arm64 in the armhf package" "armhf.deb: architecture is not armhf" \
  armhf set_field Architecture arm64 -- linux-armhf
row "a Depends on a libc6 newer than libc6:armhf $libc" "libc6:armhf $libc does not satisfy >= $libc+1" \
  armhf depends "libc6 (>= $libc+1)" -- linux-armhf
row "a Depends on a package not installed" "libnone1:armhf is not installed here" \
  armhf depends "libc6 (>= 2.34), libnone1 (>= 1)" -- linux-armhf
row "a Depends on the cross toolchain" "depends on the cross toolchain's libc6-armhf-cross" \
  armhf depends "libc6 (>= 2.34), libc6-armhf-cross (>= 2.34)" -- linux-armhf
row "a Depends with an alternative" "unexpected Depends entry ' libc6 | libc6.1'" \
  armhf depends "libc6 (>= 2.34), libc6 | libc6.1" -- linux-armhf
row "a Depends without libc6 first" "Depends does not start with libc6" \
  armhf set_field Depends "libstdc++6 (>= 5), libc6 (>= 2.34)" -- linux-armhf
row "Package: kestro-cli" "wrong package name" armhf set_field Package kestro-cli -- linux-armhf
row "Version: 0.9" "version is not $version" armhf set_field Version 0.9 -- linux-armhf
row "the arm64 program in the armhf package" "kestro is ELF 64-bit" armhf other_program arm64 -- linux-armhf
row "kestro in place of kestro-export" "kestro-export exited with status 1" \
  armhf cp usr/bin/kestro usr/bin/kestro-export -- linux-armhf
row "no manual page" "holds no manual page" armhf rm usr/share/man/man1/kestro.1 -- linux-armhf
[ -f build/linux-armhf/tests/kestro_standin ] || fail "no build/linux-armhf/tests/kestro_standin: build the linux-armhf preset first"
row "the stand-in for kestro" "" armhf standin -- linux-armhf
KESTRO_STANDIN_SPOIL=lf-echo row "a call echo with LF line ends" "printed:" armhf standin -- linux-armhf
KESTRO_STANDIN_SPOIL=lf-after-echo row "an LF after the call echo" "printed:" armhf standin -- linux-armhf
KESTRO_STANDIN_SPOIL=echo-twice row "the call echo twice" "printed:" armhf standin -- linux-armhf
row "a program whose call echo is another" "printed:" armhf patch_program "Calling of" "Calling on" -- linux-armhf
row "a program whose output is another" "demo.txt differs from demo.expected" \
  armhf patch_program "COMMENT_LINE" "COMMENT_LIME" -- linux-armhf
# As CI calls it: both packages.
for arch in arm64 armhf; do
  other=$([ $arch = arm64 ] && echo armhf || echo arm64)
  row "without arguments, Architecture: $other in the $arch package" "$arch.deb: architecture is not $arch" \
    "$arch" set_field Architecture "$other"
done
echo "the cross package check refuses every spoiled package"
