# One ctest test per GoogleTest suite of a test executable, for builds whose processes are slow to
# start (an instrumented executable takes about a second before its first test): the suite's
# tests run in one process. Read by ctest before it runs anything, with TORVEL_EXE (the
# executable), TORVEL_LIB (the library, the tests' name prefix) and TORVEL_HUGE (the GoogleTest
# patterns of the `huge` tests, which stay one ctest test each) and TORVEL_ONLY (where not empty,
# the regular expression a suite must match to be registered) set by the file that includes it.

if(NOT EXISTS "${TORVEL_EXE}")
  add_test("${TORVEL_LIB}_NOT_BUILT" "${TORVEL_EXE}")
  return()
endif()
execute_process(COMMAND "${TORVEL_EXE}" --gtest_list_tests OUTPUT_VARIABLE listing
                RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TORVEL_EXE} --gtest_list_tests failed: ${listed}")
endif()

# The huge patterns as regular expressions over Suite.Name.
set(huge_regexes)
string(REPLACE ":" ";" huge_patterns "${TORVEL_HUGE}")
foreach(pattern IN LISTS huge_patterns)
  string(REPLACE "." "\\." regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  list(APPEND huge_regexes "^${regex}$")
endforeach()

set(environment "OMP_WAIT_POLICY=passive")
string(REPLACE "\n" ";" lines "${listing}")
set(suite)
set(suites)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND suite)
    set(test "${suite}.${CMAKE_MATCH_1}")
    set(huge NO)
    foreach(regex IN LISTS huge_regexes)
      if(test MATCHES "${regex}")
        set(huge YES)
        break()
      endif()
    endforeach()
    if(huge)
      add_test("${TORVEL_LIB}.${test}" "${TORVEL_EXE}" "--gtest_filter=${test}")
      set_tests_properties("${TORVEL_LIB}.${test}" PROPERTIES LABELS "huge;${TORVEL_LIB}"
                           RUN_SERIAL TRUE TIMEOUT 7200 ENVIRONMENT "${environment}")
    else()
      list(FIND suites "${suite}" at)
      if(at EQUAL -1)
        list(APPEND suites "${suite}")
      endif()
      if(test MATCHES "(^|\\.)Slow")
        set(slow_${suite} YES)
      endif()
    endif()
  endif()
endforeach()

# Each suite with a test outside the huge ones (those TORVEL_ONLY matches, where it is set).
foreach(suite IN LISTS suites)
  if(TORVEL_ONLY AND NOT suite MATCHES "${TORVEL_ONLY}")
    continue()
  endif()
  add_test("${TORVEL_LIB}.${suite}" "${TORVEL_EXE}" "--gtest_filter=${suite}.*-${TORVEL_HUGE}")
  set_tests_properties("${TORVEL_LIB}.${suite}" PROPERTIES LABELS "unit;${TORVEL_LIB}"
                       ENVIRONMENT "${environment}")
  # Suites with tests named Slow start first, so that none is left to run alone at the end.
  if(slow_${suite})
    set_tests_properties("${TORVEL_LIB}.${suite}" PROPERTIES COST 10)
  endif()
endforeach()
