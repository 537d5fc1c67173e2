#!/usr/bin/env bash
# The cross package check's own test: the arm64 and armhf packages that
# packaging/check-cross-package.sh last built (build/linux-arm64,
# build/linux-armhf), one of them spoiled in each row, must be refused by that
# check with the row's message, also when it is called without arguments, as
# CI calls it:
#   bash packaging/test-check-cross-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source packaging/package-steps.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-armhf/CMakeCache.txt)
for arch in arm64 armhf; do
  [ -f "build/linux-$arch/kestro_${version}_$arch.deb" ] ||
    fail "no build/linux-$arch/kestro_${version}_$arch.deb: run packaging/check-cross-package.sh first"
done

# spoil <architecture> <control field> <value>: a folder holding both built
# packages, that architecture's with the field changed (its file name kept);
# prints the folder.
spoil() {
  local arch=$1 field=$2 value=$3 dir deb
  dir=$(mktemp -d "$work/packages.XXXX")
  cp build/linux-arm64/kestro_"$version"_arm64.deb build/linux-armhf/kestro_"$version"_armhf.deb "$dir/"
  deb=$dir/kestro_${version}_$arch.deb
  dpkg-deb -R "$deb" "$dir/tree"
  sed -i "s/^$field: .*/$field: $value/" "$dir/tree/DEBIAN/control"
  grep -qx "$field: $value" "$dir/tree/DEBIAN/control" || fail "$deb has no $field field to spoil"
  dpkg-deb -b "$dir/tree" "$deb" >/dev/null
  rm -r "$dir/tree"
  echo "$dir"
}

# row <title> <package folder> <message the check must fail with> [<preset>...]
row() {
  local title=$1 dir=$2 expected=$3 status=0 message
  shift 3
  KESTRO_PACKAGE_DIR=$dir bash packaging/check-cross-package.sh "$@" >"$dir/log" 2>&1 || status=$?
  message=$(grep '^check-cross-package: ' "$dir/log" | tail -n 1 || true)
  [ "$status" -ne 0 ] || fail "$title: the check passed it"
  [[ "$message" == *"$expected"* ]] || fail "$title: the check failed without '$expected': $(tail -n 3 "$dir/log")"
  echo "ok: $title: refused: $message"
}

packages=$(spoil armhf Architecture arm64)
row "the armhf package with Architecture: arm64" "$packages" \
  "kestro_${version}_armhf.deb: architecture is not armhf" linux-armhf
libc=$(dpkg-query -W -f='${Version}' libc6:armhf)
packages=$(spoil armhf Depends "libc6 (>= $libc+1), libgcc-s1 (>= 3.5), libstdc++6 (>= 5)")
row "the armhf package depending on a libc6 newer than libc6:armhf $libc" "$packages" \
  "libc6:armhf $libc does not satisfy >= $libc+1" linux-armhf
for arch in arm64 armhf; do
  other=$([ $arch = arm64 ] && echo armhf || echo arm64)
  packages=$(spoil "$arch" Architecture "$other")
  row "without arguments, the $arch package with Architecture: $other" "$packages" \
    "kestro_${version}_$arch.deb: architecture is not $arch"
done
echo "the cross package check refuses every spoiled package"
