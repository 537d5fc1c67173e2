# Fails when a file under src/ includes a header of its own folder's layer or
# one above it in the chain main -> export -> scan -> lines -> list -> trace -> platform:
# each folder may use only the folders after it.
#   cmake -DSOURCE_DIR=<src> -P check-layers.cmake
# A source folder that is missing, or holds no file in a folder of the chain,
# fails too: a wrong path would otherwise pass with nothing checked.
set(layers main export scan lines list trace platform)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is no folder: '${SOURCE_DIR}' (give the source tree's src/ with -DSOURCE_DIR=)")
endif()
foreach(layer ${layers})
  file(GLOB_RECURSE layerSources "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.h")
  if(NOT layerSources)
    message(FATAL_ERROR "no .cpp or .h file in ${SOURCE_DIR}/${layer}: is SOURCE_DIR the source tree's src/?")
  endif()
endforeach()

# Quoted includes name a folder of src/ or nothing known; among the angle
# bracket ones (system headers) only those naming a folder of the chain count.
set(includePattern "^[ \t]*#[ \t]*include[ \t]*([\"<])([^/\">]+)/")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(violations "")
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(FIND layers "${folder}" level)
  if(level EQUAL -1)
    string(APPEND violations "\n  ${source}: folder ${folder} has no place in the chain")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "${includePattern}")
  foreach(include ${includes})
    string(REGEX MATCH "${includePattern}" unused "${include}")
    set(target "${CMAKE_MATCH_2}")
    list(FIND layers "${target}" targetLevel)
    if(CMAKE_MATCH_1 STREQUAL "<" AND targetLevel EQUAL -1)
      continue()
    endif()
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
