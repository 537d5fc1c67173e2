# Linux on 64-bit ARM (arm64) with Debian's g++-aarch64-linux-gnu; tests under qemu-aarch64.
set(KESTRO_CROSS_TRIPLE aarch64-linux-gnu)
set(KESTRO_CROSS_PROCESSOR aarch64)
set(KESTRO_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
