# Finds what the tests need. Sets KESTRO_TESTS_MISSING to what is absent (empty
# when nothing is), and KESTRO_GTEST_FROM to where GoogleTest came from.
#
# GoogleTest is the installed package, or, with KESTRO_GTEST_SOURCE, built from
# that source folder: a cross build needs it built for its own target.
set(KESTRO_GTEST_SOURCE "" CACHE PATH "Build GoogleTest from these sources instead of finding an installed one")
set(KESTRO_TESTS_MISSING "")

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  if(WIN32)
    set(KESTRO_TESTS_MISSING "an emulator to run the Windows programs (Debian: wine, wine32:i386)")
  else()
    set(KESTRO_TESTS_MISSING "an emulator to run the ${CMAKE_SYSTEM_PROCESSOR} programs (Debian: qemu-user)")
  endif()
elseif(KESTRO_GTEST_SOURCE)
  if(EXISTS ${KESTRO_GTEST_SOURCE}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${KESTRO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(KESTRO_GTEST_FROM "built from ${KESTRO_GTEST_SOURCE}")
  else()
    set(KESTRO_TESTS_MISSING "the GoogleTest sources in ${KESTRO_GTEST_SOURCE} (Debian: googletest)")
  endif()
else()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(KESTRO_GTEST_FROM "installed")
  else()
    set(KESTRO_TESTS_MISSING "GoogleTest (Debian: libgtest-dev)")
  endif()
endif()
