# cmake -DGROFF=<groff> -DPAGE=<page> -DVERSION=<version> -P check-man.cmake
#
# Fails when groff prints anything on stderr while rendering the page, or when
# the page header does not carry the project version.
if(NOT GROFF)
  # The test's SKIP_REGULAR_EXPRESSION matches this message.
  message(FATAL_ERROR "groff not found; install groff-base to check the manual page")
endif()

file(STRINGS "${PAGE}" header REGEX "^\\.TH ")
if(NOT header MATCHES "\"kestro ${VERSION}\"")
  message(FATAL_ERROR "page header lacks \"kestro ${VERSION}\": ${header}")
endif()

execute_process(
  COMMAND ${GROFF} -man -Tutf8 -ww -z "${PAGE}"
  RESULT_VARIABLE status
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff (exit status ${status}) on ${PAGE}:\n${warnings}")
endif()
message("${PAGE}: no warnings")
