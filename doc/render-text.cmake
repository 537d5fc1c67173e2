# cmake -DGROFF=<groff> -DPAGE=<page> -DTEXT=<text file> -P render-text.cmake
#
# The manual page as plain ASCII text, without the backspace sequences of bold
# and underlined words, for systems without man.
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-cbou "${PAGE}"
  OUTPUT_FILE "${TEXT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${TEXT}")
  message(FATAL_ERROR "groff (exit status ${status}) could not render ${PAGE}")
endif()
