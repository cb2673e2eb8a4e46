# Fails when a pattern of a GoogleTest filter picks no test of a program, as
# a renamed suite or case would leave it: the tests it was meant to pick
# would then silently not run.
#
#   cmake -DPROGRAM=path -DFILTER="A.*:B.*" -P check_test_filter.cmake
string(REPLACE ":" ";" patterns "${FILTER}")
set(empty "")
foreach(pattern IN LISTS patterns)
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=${pattern}"
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status})")
  endif()
  # The tests are the indented lines under their suite.
  string(REGEX MATCHALL "\n  [^ \n]+" tests "\n${listed}")
  list(LENGTH tests count)
  if(count EQUAL 0)
    list(APPEND empty "${pattern}")
  else()
    message(STATUS "${pattern}: ${count} test(s)")
  endif()
endforeach()
if(empty)
  list(JOIN empty ", " empty)
  message(FATAL_ERROR "no test matches: ${empty}")
endif()
