# Linux on 32-bit ARM with hardware floating point (armhf) with Debian's g++-arm-linux-gnueabihf; tests under qemu-arm.
set(KESTRO_CROSS_TRIPLE arm-linux-gnueabihf)
set(KESTRO_CROSS_PROCESSOR arm)
set(KESTRO_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
