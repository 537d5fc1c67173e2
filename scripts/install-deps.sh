#!/usr/bin/env bash
# Installs, with apt-get, every package that building, testing, fuzzing,
# static analysis, coverage, benchmarking and packaging kestro need, Linux and
# Windows builds alike, and only those that are missing; a second run installs
# nothing. Needs root or sudo. For Wine's 32-bit half (wine32:i386) it adds
# the i386 architecture.
set -euo pipefail

missing=()
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
# need <package> <command that succeeds when what the package brings is there>
need() { "${@:2}" >/dev/null 2>&1 || missing+=("$1"); }

need cmake command -v cmake
need g++ command -v g++
need libgtest-dev test -f /usr/include/gtest/gtest.h
need googletest test -f /usr/src/googletest/CMakeLists.txt
need clang-format command -v clang-format
need groff-base command -v groff
need man-db command -v man
need dpkg-dev command -v dpkg-shlibdeps
need file command -v file
need valgrind command -v valgrind
need clang-14 command -v clang++-14
need libclang-rt-14-dev compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
need libbenchmark-dev test -f /usr/include/benchmark/benchmark.h
need clang-tidy-14 command -v run-clang-tidy-14
need gcovr command -v gcovr
need time test -x /usr/bin/time
need g++-mingw-w64-i686 command -v i686-w64-mingw32-g++-posix
need gcc-mingw-w64-i686 command -v i686-w64-mingw32-gcc-posix
need wine command -v wine
need wine32:i386 installed wine32:i386
need tmux command -v tmux

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every dependency is installed"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: needs root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
if [[ " ${missing[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
