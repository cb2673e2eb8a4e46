# The layer check (cmake/CheckLayersScript.cmake) on small trees of its own:
# each case writes one source with one include under a rule and expects the
# check to pass or to fail naming the file and the rule.
#   cmake -DSCRIPT=<CheckLayersScript.cmake> -DWORK=<scratch folder> -P layers_test.cmake

# case name | folder = allowed entries | the source | its include | expected:
# ok, or the problem line (<semi> for a semicolon, which CMake lists split at)
set(cases
  "own header|surface=surface/*|surface/a.cpp|surface/a.h|ok"
  "another folder's header|surface=surface/*|surface/a.cpp|app/b.h|surface/a.cpp includes app/b.h<semi> surface/ may include only surface/*"
  "own subfolder is not its own|platform/backends=platform/backends/*|platform/backends/a.cpp|platform/backends/sdl/b.h|platform/backends/a.cpp includes platform/backends/sdl/b.h<semi> platform/backends/ may include only platform/backends/*"
  "a folder entry covers its subfolders|platform/entry=platform/entry/*,platform/backends/|platform/entry/a.cpp|platform/backends/sdl/b.h|ok"
  "one header allowed|app=app/*,platform/vcl/vcl.h|app/a.cpp|platform/vcl/vcl.h|ok"
  "the header beside it is not|app=app/*,platform/vcl/vcl.h|app/a.cpp|platform/vcl/forms.h|app/a.cpp includes platform/vcl/forms.h<semi> app/ may include only app/*, platform/vcl/vcl.h"
  "the shared test helpers are checked too|app=app/*|app/a.h|testing/b.h|app/a.h includes testing/b.h<semi> app/ may include only app/*"
  "headers of no project folder are not checked|surface=surface/*|surface/a.cpp|GL/gl.h|ok")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 rule)
  list(GET fields 2 source)
  list(GET fields 3 header)
  list(GET fields 4 expected)
  string(REPLACE "<semi>" ";" expected "${expected}")
  set(root "${WORK}/layers-test")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/${source}" "// ${name}\n#include <vector>\n#include \"${header}\"\n")
  file(WRITE "${root}/rules.txt" "${rule}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DRULES=${root}/rules.txt -DSTAMP=${root}/stamp -P ${SCRIPT}
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0 OR NOT EXISTS "${root}/stamp")
      message(SEND_ERROR "${name}: the check failed where it should pass:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${errors}" "${expected}" at)
    if(result EQUAL 0 OR EXISTS "${root}/stamp" OR at EQUAL -1)
      message(SEND_ERROR "${name}: expected the check to fail with\n  ${expected}\ngot (status ${result}):\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/layers-test")
list(LENGTH cases count)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${count} layer check cases failed")
endif()
message(STATUS "${count} layer check cases passed")
