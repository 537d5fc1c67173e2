# Sourced by the package checks, from the source tree's root: a temporary
# folder $work removed on exit, fail, build_package, check_export, and
# judge_check for the checks' own tests.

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

# crlf_text <file>: every line ends in CR LF, the last one included, and no other CR stands in it.
crlf_text() {
  [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] &&
    ! LC_ALL=C grep -q -v $'\r$' "$1" && ! LC_ALL=C grep -q $'\r.' "$1"
}

# lf_text <file>: every line ends in LF, the last one included, and no CR stands in it.
lf_text() {
  [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ] && ! LC_ALL=C grep -q $'\r' "$1"
}

# check_export <folder> <crlf_text or lf_text> <command>...: the command (a
# packaged kestro-export, after its emulator if it needs one), run in the
# folder on examples/demo.lst for all three files, must exit with status 0,
# print nothing, and write each file with the lines of START, every line
# ending as the second argument checks.
check_export() {
  local dir=$1 ends=$2 status=0 expected file line
  shift 2
  mkdir -p "$dir"
  cp examples/demo.lst "$dir/"
  (cd "$dir" && "$@" --vice demo.vice --da65 demo.info --equates=demo.inc demo.lst >console.txt 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "kestro-export exited with status $status: $(cat -A "$dir/console.txt")"
  [ ! -s "$dir/console.txt" ] || fail "kestro-export printed: $(cat -A "$dir/console.txt")"
  for expected in 'demo.vice:al C:c000 .START' 'demo.info:LABEL { NAME "START"; ADDR $C000; COMMENT "number of flashes"; };' \
    'demo.inc:START = $c000'; do
    file=${expected%%:*} line=${expected#*:}
    [ -f "$dir/$file" ] || fail "kestro-export wrote no $file"
    tr -d '\r' <"$dir/$file" | grep -qxF "$line" || fail "kestro-export's $file lacks the line $line"
    "$ends" "$dir/$file" || fail "kestro-export's $file has lines that do not end in $([ "$ends" = lf_text ] && echo LF || echo CR LF)"
  done
  echo "ok: $* writes the three files of examples/demo.lst"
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
