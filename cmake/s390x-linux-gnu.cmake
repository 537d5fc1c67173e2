# Linux on big-endian IBM Z (s390x) with Debian's g++-s390x-linux-gnu; tests under qemu-s390x.
set(KESTRO_CROSS_TRIPLE s390x-linux-gnu)
set(KESTRO_CROSS_PROCESSOR s390x)
set(KESTRO_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
