# Sourced by the package checks, from the source tree's root: a temporary
# folder $work removed on exit, fail, and build_package.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$(basename "$0" .sh): $*" >&2
  exit 1
}

# build_package <preset>: builds the preset in build/<preset> and packs it with
# `cpack --preset <preset>`, after removing the package an earlier run left;
# sets $build, the folder that holds the package, and $version. With
# KESTRO_PACKAGE_DIR set (the checks' own tests spoil packages there) it builds
# nothing and takes the package from that folder instead.
build_package() {
  build=build/$1
  if [ -z "${KESTRO_PACKAGE_DIR:-}" ]; then
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
  fi
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
  if [ -n "${KESTRO_PACKAGE_DIR:-}" ]; then
    build=$KESTRO_PACKAGE_DIR
    return
  fi
  rm -f "$build"/kestro[_-]"$version"[_-]*
  cpack --preset "$1" >/dev/null
}
