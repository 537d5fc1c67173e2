# The folder-order check (cmake/check-layers.cmake) on spoiled copies of src/:
# each copy gets one include against the order (in a header, in a .cpp,
# indented, in angle brackets, through ../), a folder outside the chain or one
# of the chain missing, or the check a source folder that does not exist or
# none, and the check must fail naming it. The unspoiled copy must pass.
#   cmake -DSOURCE_DIR=<src> -DCHECK=<check-layers.cmake> -DWORK_DIR=<scratch folder> -P layers_check_test.cmake
set(copy "${WORK_DIR}/src")
set(failures "")

function(fresh_copy)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  file(COPY "${SOURCE_DIR}/" DESTINATION "${copy}")
endfunction()

# plant <glob under the copy> <line>: appends the line to the first file the glob finds.
function(plant pattern line)
  file(GLOB targets "${copy}/${pattern}")
  list(SORT targets)
  list(GET targets 0 target)
  file(APPEND "${target}" "${line}\n")
  file(RELATIVE_PATH planted "${copy}" "${target}")
  set(planted "${planted}" PARENT_SCOPE)
endfunction()

# run_check <row> <expected output regex or PASS> [<-D arguments for the check>...]
function(run_check row expected)
  set(arguments ${ARGN})
  if(NOT arguments)
    set(arguments "-DSOURCE_DIR=${copy}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} -P "${CHECK}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(expected STREQUAL "PASS")
    if(NOT status EQUAL 0)
      set(failures "${failures}\n  ${row}: the check failed: ${output}" PARENT_SCOPE)
    endif()
  elseif(status EQUAL 0)
    set(failures "${failures}\n  ${row}: the check passed: ${output}" PARENT_SCOPE)
  elseif(NOT output MATCHES "${expected}")
    set(failures "${failures}\n  ${row}: the check failed without '${expected}': ${output}" PARENT_SCOPE)
  else()
    string(REGEX MATCH "[^\n]*${expected}[^\n]*" message "${output}")
    string(STRIP "${message}" message)
    message(STATUS "${row}: refused: ${message}")
  endif()
endfunction()

fresh_copy()
run_check("the copy as it is" PASS)

fresh_copy()
plant("platform/*.h" "#include \"main/driver.h\"")
run_check("a header including the folder at the top" "${planted}: #include \"main/driver.h\"")

fresh_copy()
plant("trace/*.cpp" "#include \"scan/scan.h\"")
run_check("a .cpp including a folder above it" "${planted}: #include \"scan/scan.h\"")

fresh_copy()
plant("list/*.h" "  #  include \"lines/run_lines.h\"")
run_check("an indented include" "${planted}:  *#  include \"lines/run_lines.h\"")

fresh_copy()
plant("export/*.cpp" "#include \"main/driver.h\"")
run_check("the formats including the driver above them" "${planted}: #include \"main/driver.h\"")

fresh_copy()
plant("scan/*.h" "#include \"export/export.h\"")
run_check("the scan including the formats above it" "${planted}: #include \"export/export.h\"")

fresh_copy()
plant("lines/*.cpp" "#include <main/driver.h>")
run_check("an include in angle brackets" "${planted}: #include <main/driver.h>")

fresh_copy()
plant("scan/*.cpp" "#include \"../main/driver.h\"")
run_check("an include through the parent folder" "${planted}: #include \"\\.\\./main/driver.h\"")

fresh_copy()
file(WRITE "${copy}/extra/extra.cpp" "#include \"platform/textfile.h\"\n")
run_check("a folder outside the chain" "extra/extra.cpp: folder extra has no place")

fresh_copy()
file(REMOVE_RECURSE "${copy}/trace")
run_check("a folder of the chain missing" "no \\.cpp or \\.h file in[ \n]+[^ \n]*/src/trace:")

run_check("a source folder that does not exist" "SOURCE_DIR is no folder" "-DSOURCE_DIR=${WORK_DIR}/missing")
run_check("no source folder given" "SOURCE_DIR is no folder" "-DSOURCE_DIRECTORY=${copy}")

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "the folder-order check passed or failed where it should not:${failures}")
endif()
message(STATUS "the folder-order check refuses every spoiled copy of src/")
