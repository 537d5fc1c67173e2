# Puts the page together: page.html with its style, its script, the worker's
# code (the module's JavaScript, the WebAssembly inside, and worker.js), the
# search worker's and the zip writer's (fflate's browser build from the npm
# folder ZIP_MODULES) in place of its @STYLE@, @SCRIPT@, @WORKER@,
# @FIND_WORKER@ and @ZIP@, and the version, the zip writer's version and the
# memory limit in words for @VERSION@, @ZIP_VERSION@ and @MEMORY_LIMIT@.
#   cmake -DSOURCE_DIR=web -DMODULE=kestro_page_module.js -DZIP_MODULES=page-npm/node_modules
#         -DVERSION=1.0.0 -DMEMORY_LIMIT="4 GiB" -DOUT=kestro.html -P assemble-page.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE_DIR}/page.html page)
file(READ ${SOURCE_DIR}/page.css style)
file(READ ${SOURCE_DIR}/page.js script)
file(READ ${MODULE} module)
file(READ ${SOURCE_DIR}/worker.js worker)
set(worker "${module}\n${worker}")
file(READ ${SOURCE_DIR}/find-worker.js findWorker)
file(READ ${ZIP_MODULES}/fflate/umd/index.js zip)
file(READ ${ZIP_MODULES}/fflate/package.json zipPackage)
string(JSON zipVersion GET "${zipPackage}" version)
# Each goes inside a script or style element, which "</script" or "</style"
# would end early and "<!--" would change the parsing of.
foreach(part style script worker findWorker zip)
  string(TOLOWER "${${part}}" text)
  foreach(breaker "</s" "<!--")
    string(FIND "${text}" "${breaker}" early)
    if(NOT early EQUAL -1)
      message(FATAL_ERROR "the page's ${part} holds \"${breaker}\", which would break its element")
    endif()
  endforeach()
endforeach()
# string(REPLACE) rather than configure: the module's text is full of @ and ${}.
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@MEMORY_LIMIT@" "${MEMORY_LIMIT}" page "${page}")
string(REPLACE "@ZIP_VERSION@" "${zipVersion}" page "${page}")
string(REPLACE "@FIND_WORKER@" "${findWorker}" page "${page}")
string(REPLACE "@ZIP@" "${zip}" page "${page}")
string(REPLACE "@WORKER@" "${worker}" page "${page}")
file(WRITE ${OUT} "${page}")
