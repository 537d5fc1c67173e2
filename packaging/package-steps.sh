# Sourced by the package checks, from the source tree's root: a temporary
# folder $work removed on exit, fail, build_package, and judge_check for the
# checks' own tests.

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

# judge_check <title> <message the check must fail with, or "" to pass>
# <its exit status> <its log>: for the checks' own tests, whether the check
# answered a row as it must, said in one line; fails the test otherwise.
judge_check() {
  local title=$1 expected=$2 status=$3 log=$4 message
  message=$(grep "^check-[a-z-]*: " "$log" | tail -n 1 || true)
  if [ -z "$expected" ]; then
    [ "$status" -eq 0 ] || fail "$title: the check refused it: $(tail -n 3 "$log")"
    echo "ok: $title: passed"
    return
  fi
  [ "$status" -ne 0 ] || fail "$title: the check passed it"
  [[ "$message" == *"$expected"* ]] || fail "$title: the check failed without '$expected': $(tail -n 3 "$log")"
  echo "ok: $title: refused: $message"
}
