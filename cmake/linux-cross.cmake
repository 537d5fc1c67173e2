# Cross build for Linux on another processor with Debian's cross compilers
# (g++-<triple>), included by the toolchain file of each target after it set
# KESTRO_CROSS_TRIPLE, KESTRO_CROSS_PROCESSOR and KESTRO_CROSS_QEMU. The
# programs link against the cross compiler's sysroot, /usr/<triple>, and the
# tests run them under qemu-user with that sysroot as their root for libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KESTRO_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${KESTRO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRO_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The library path is set as well: where the target's own libraries are also
# installed, multiarch (libc6:arm64 in /lib/aarch64-linux-gnu, say), the
# loader would otherwise find them through the build machine's ld.so.cache, a
# C library that does not match the sysroot's loader, and crash.
find_program(KESTRO_QEMU_PROGRAM ${KESTRO_CROSS_QEMU})
if(KESTRO_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRO_QEMU_PROGRAM} -L /usr/${KESTRO_CROSS_TRIPLE} -E
                                    LD_LIBRARY_PATH=/usr/${KESTRO_CROSS_TRIPLE}/lib)
endif()
