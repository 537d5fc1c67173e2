# The CR LF conversion of the Windows zip's texts (cmake/crlf.cmake): LF, CR LF,
# CR CR LF and mixed input must all come out with one CR LF per line, the rest
# of each line byte for byte, also converted in place, as the manual text is.
#   cmake -DCONVERT=<crlf.cmake> -DWORK_DIR=<scratch folder> -P crlf_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures "")

# convert <row> <input> <expected output> [IN_PLACE]
function(convert row input expected)
  set(in "${WORK_DIR}/in.txt")
  set(out "${WORK_DIR}/out.txt")
  if(ARGV3 STREQUAL "IN_PLACE")
    set(out "${in}")
  endif()
  file(REMOVE "${out}")
  file(WRITE "${in}" "${input}")
  file(WRITE "${WORK_DIR}/expected.txt" "${expected}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -P "${CONVERT}" RESULT_VARIABLE status
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    set(failures "${failures}\n  ${row}: the conversion failed: ${errors}" PARENT_SCOPE)
    return()
  endif()
  file(READ "${out}" got HEX)
  file(READ "${WORK_DIR}/expected.txt" wanted HEX)
  if(NOT got STREQUAL wanted)
    set(failures "${failures}\n  ${row}: gave ${got}, not ${wanted}" PARENT_SCOPE)
  endif()
endfunction()

convert("LF line ends" "one\ntwo\n\nfour\n" "one\r\ntwo\r\n\r\nfour\r\n")
convert("CR LF line ends" "one\r\ntwo\r\n\r\nfour\r\n" "one\r\ntwo\r\n\r\nfour\r\n")
convert("both kinds in one text" "one\r\ntwo\nthree\r\n\n" "one\r\ntwo\r\nthree\r\n\r\n")
convert("list separators, brackets and backslashes" "a;b [c] d\\e ;\n" "a;b [c] d\\e ;\r\n")
convert("CR LF line ends, in place" "one\r\ntwo\n" "one\r\ntwo\r\n" IN_PLACE)

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "cmake/crlf.cmake converted wrongly:${failures}")
endif()
message(STATUS "cmake/crlf.cmake gives one CR LF per line from LF, CR LF, CR CR LF and mixed input")
