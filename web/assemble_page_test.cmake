# assemble-page.cmake on copies of the page's sources, one part spoiled per
# row with text that would end its style or script element early or change
# its parsing, in either case: each must be refused, naming the part, and the
# unspoiled sources must give a page with every placeholder filled.
#   cmake -DSOURCE_DIR=<web folder> -DWORK_DIR=<scratch folder> -P assemble_page_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(failures "")

# assemble <row> <file to spoil, or ""> <text appended to it> <part the refusal names, or "">
function(assemble row spoiled text part)
  set(dir "${WORK_DIR}/sources")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(source page.html page.css page.js worker.js find-worker.js)
    configure_file("${SOURCE_DIR}/${source}" "${dir}/${source}" COPYONLY)
  endforeach()
  file(WRITE "${dir}/module.js" "var createKestro = function () {};\n")
  # A stand-in for the zip writer's package.
  file(WRITE "${dir}/zip/fflate/umd/index.js" "var fflate = {};\n")
  file(WRITE "${dir}/zip/fflate/package.json" "{ \"name\": \"fflate\", \"version\": \"0.0.1\" }\n")
  if(spoiled)
    file(APPEND "${dir}/${spoiled}" "${text}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -DMODULE=${dir}/module.js -DZIP_MODULES=${dir}/zip -DVERSION=9.9.9
                          "-DMEMORY_LIMIT=1 GiB" -DOUT=${WORK_DIR}/page.html -P ${SOURCE_DIR}/assemble-page.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(part STREQUAL "")
    if(NOT status EQUAL 0)
      set(failures "${failures}\n  ${row}: refused: ${errors}" PARENT_SCOPE)
      return()
    endif()
    file(READ "${WORK_DIR}/page.html" page)
    if(page MATCHES "@(STYLE|SCRIPT|WORKER|FIND_WORKER|ZIP|ZIP_VERSION|VERSION|MEMORY_LIMIT)@")
      set(failures "${failures}\n  ${row}: ${CMAKE_MATCH_0} left in the page" PARENT_SCOPE)
    endif()
  elseif(status EQUAL 0)
    set(failures "${failures}\n  ${row}: assembled all the same" PARENT_SCOPE)
  elseif(NOT errors MATCHES "the page's ${part} holds")
    set(failures "${failures}\n  ${row}: refused, but not for its ${part}: ${errors}" PARENT_SCOPE)
  endif()
endfunction()

assemble("the sources as they are" "" "" "")
assemble("the style with </style>" page.css "/* </style> */\n" style)
assemble("the style with </STYLE>" page.css "/* </STYLE> */\n" style)
assemble("the script with </script>" page.js "// </script>\n" script)
assemble("the script with </SCRIPT>" page.js "// </SCRIPT>\n" script)
assemble("the worker with </Script>" worker.js "// </Script>\n" worker)
assemble("the module with <!--" module.js "// <!--\n" worker)
assemble("the search worker with </script>" find-worker.js "// </script>\n" findWorker)
assemble("the zip writer with </script>" zip/fflate/umd/index.js "// </script>\n" zip)

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "web/assemble-page.cmake:${failures}")
endif()
message(STATUS "web/assemble-page.cmake refuses every part that would end its element early")
