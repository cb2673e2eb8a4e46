# The browser build with Debian's emscripten:
#
#   emcmake cmake -S . -B build-web -G Ninja && cmake --build build-web
#
# puts each program's page (HTML, JS, wasm) into build-web/app/. This file
# is included right after project() when the compiler is emcc, and makes the
# toolchain work as Debian ships it, without settings in the user's shell:
#   - emcc's JavaScript optimiser needs the `acorn` module, which Debian's
#     node-acorn installs outside node's default search path: every compile
#     and link runs with NODE_PATH naming it;
#   - emcc runs the first python3 on PATH, which may be another installation
#     (pyenv and the like): every compile and link runs with EMSDK_PYTHON set
#     to the system's, the one Debian's emscripten is made for;
#   - the pages are our own HTML, and the JS is linked as .js, so emcc's HTML
#     minifier (which fails here) never runs;
#   - no emscripten "port" is used (they download sources at build time):
#     the page talks to the browser through its own JavaScript library.
include_guard(GLOBAL)

# A page is downloaded by everyone who opens it: built small and without
# debugging information unless asked for.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "Build type" FORCE)
endif()

find_path(TOLVANE_ACORN_DIR acorn/package.json
  PATHS /usr/share/nodejs /usr/lib/nodejs /usr/local/lib/node_modules NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "The folder holding node's acorn module (Debian package node-acorn)")
if(NOT TOLVANE_ACORN_DIR)
  message(FATAL_ERROR "emcc's JavaScript optimiser needs the acorn module: install Debian's node-acorn "
                      "(apt-get install node-acorn), or set TOLVANE_ACORN_DIR to the folder holding acorn/")
endif()
find_program(TOLVANE_EM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "The Python that runs emcc")
if(NOT TOLVANE_EM_PYTHON)
  find_program(TOLVANE_EM_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
endif()
find_program(TOLVANE_NODE NAMES node nodejs REQUIRED NO_CMAKE_FIND_ROOT_PATH DOC "node, which runs the wasm tests")

set(tolvane_em_env ${CMAKE_COMMAND} -E env NODE_PATH=${TOLVANE_ACORN_DIR} EMSDK_PYTHON=${TOLVANE_EM_PYTHON})
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${tolvane_em_env})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${tolvane_em_env})
endforeach()

# Test programs run under node. emcc 3.1.6's start-up code fetches the .wasm
# with fetch() wherever there is one, and node 18 and later have one that
# cannot read files: without it the code reads the file directly.
execute_process(COMMAND ${TOLVANE_NODE} --no-experimental-fetch -e 0 RESULT_VARIABLE tolvane_node_fetch_flag
                OUTPUT_QUIET ERROR_QUIET)
if(tolvane_node_fetch_flag EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVANE_NODE} --no-experimental-fetch)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVANE_NODE})
endif()

# C++ exceptions are caught, as everywhere else: the class library shows an
# exception from a handler in a box and goes on.
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)
add_link_options(-sDISABLE_EXCEPTION_CATCHING=0)

# No benchmarks: the browser's speed is measured against a bare page of
# its own (tools/web-bench.sh).
set(TOLVANE_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)
