# Fails when a file under src/ includes a header of its own folder's layer or
# one above it in the chain main -> scan -> lines -> list -> trace -> platform:
# each folder may use only the folders after it.
#   cmake -DSOURCE_DIR=<src> -P check-layers.cmake
set(layers main scan lines list trace platform)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(violations "")
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" folder ${source})
  list(FIND layers ${folder} level)
  if(level EQUAL -1)
    string(APPEND violations "\n  ${source}: folder ${folder} has no place in the chain")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"[^/\"]+/")
  foreach(include ${includes})
    string(REGEX REPLACE "^#include \"([^/\"]+)/.*" "\\1" target ${include})
    list(FIND layers ${target} targetLevel)
    if(NOT target STREQUAL folder AND targetLevel LESS_EQUAL level)
      string(APPEND violations "\n  ${source}: ${include}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN layers " -> " chain)
  message(FATAL_ERROR "includes against the folder order ${chain}:${violations}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files under src/ include only folders below their own")
