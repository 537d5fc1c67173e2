#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over src/: every source of the
# release build (build/release), and the sources only the Windows build
# compiles (build/windows, when it exists). Any warning fails. Both builds must
# be configured first; their compile_commands.json say how each file is built.
set -euo pipefail
cd "$(dirname "$0")/.."
log=build/clang-tidy.log

fail() {
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A 3 'warning:|error:' || tail -n 40 "$log"
  echo "clang-tidy FAILED"
  exit 1
}

run-clang-tidy-14 -p build/release -quiet -j "$(nproc)" "^$PWD/src/" >"$log" 2>&1 || fail

if [ -f build/windows/compile_commands.json ]; then
  # clang finds mingw's C headers by itself, but not its C++ library's.
  extra=()
  for dir in $(i686-w64-mingw32-g++-posix -E -x c++ -v - </dev/null 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search list/p' | grep '/c++'); do
    extra+=(-extra-arg="-isystem$dir")
  done
  run-clang-tidy-14 -p build/windows -quiet -j "$(nproc)" "${extra[@]}" "^$PWD/src/.*_windows\.cpp$" >"$log" 2>&1 ||
    fail
fi
echo "clang-tidy passed"
