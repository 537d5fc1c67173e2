#!/usr/bin/env bash
# Installs, with apt-get, every package that building, testing, fuzzing,
# static analysis, coverage, benchmarking and packaging kestro need, Linux,
# ARM, s390x and Windows builds and the page alike, and only those that are
# missing (the page's, such as emscripten, without their recommended
# packages); a second run installs nothing. Needs root or sudo. For Wine's 32-bit half
# (wine32:i386) and the ARM runtime libraries it adds the i386, arm64 and
# armhf architectures.
set -euo pipefail

missing=()
lean=()  # installed without their recommended packages
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
# need <package> <command that succeeds when what the package brings is there>
need() { "${@:2}" >/dev/null 2>&1 || missing+=("$1"); }
needLean() { "${@:2}" >/dev/null 2>&1 || lean+=("$1"); }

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
need g++-aarch64-linux-gnu command -v aarch64-linux-gnu-g++
need g++-arm-linux-gnueabihf command -v arm-linux-gnueabihf-g++
need g++-s390x-linux-gnu command -v s390x-linux-gnu-g++
need qemu-user command -v qemu-aarch64
# The ARM packages' Depends come from these libraries' symbols files; their
# package checks run the programs on them.
for arch in arm64 armhf; do
  for library in libc6 libstdc++6 libgcc-s1; do need "$library:$arch" installed "$library:$arch"; done
done
need tmux command -v tmux
# kestro-export's files are checked with the programs that read them.
need cc65 command -v da65
need acme command -v acme
need 64tass command -v 64tass
need dasm command -v dasm
need xa65 command -v xa
need xxd command -v xxd  # the test binary from the listing's code bytes
# The page (the web preset): Debian's Emscripten, its node and acorn.
needLean emscripten command -v emcc
# The page's browser tests: a browser of each engine family, WebKit's
# WebDriver and a virtual display for it, and node with npm for the drivers
# that npm installs (puppeteer-core, selenium-webdriver; they download no browser).
needLean chromium command -v chromium
needLean firefox-esr command -v firefox-esr
needLean webkit2gtk-driver command -v WebKitWebDriver
needLean xvfb command -v Xvfb
needLean nodejs command -v node
needLean npm command -v npm
# The browser tests unzip the page's zip with the program users have.
needLean unzip command -v unzip

if [ ${#missing[@]} -eq 0 ] && [ ${#lean[@]} -eq 0 ]; then
  echo "install-deps: every dependency is installed"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: needs root or sudo to install: ${missing[*]} ${lean[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
# Packages of another architecture (wine32:i386, libc6:arm64, ...) need it added first.
for package in "${missing[@]}"; do
  arch=${package#*:}
  if [ "$arch" != "$package" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo[@]}" dpkg --add-architecture "$arch"
  fi
done
echo "install-deps: installing ${missing[*]} ${lean[*]}"
"${sudo[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
if [ ${#lean[@]} -gt 0 ]; then
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${lean[@]}"
fi
