# One ctest test per GoogleTest suite of a test executable, for builds whose processes are slow to
# start (an instrumented executable takes about a second before its first test): the suite's
# tests run in one process. Read by ctest before it runs anything, with TORVEL_EXE (the
# executable), TORVEL_LIB (the library, the tests' name prefix), TORVEL_HUGE (the GoogleTest
# patterns of the `huge` tests, which stay one ctest test each), TORVEL_ONLY (where not empty, the
# test sources and folders of test sources a suite must have a test in to be registered) and
# TORVEL_LISTING (where the listing with each test's source file goes) set by the file that
# includes it.

if(NOT EXISTS "${TORVEL_EXE}")
  add_test("${TORVEL_LIB}_NOT_BUILT" "${TORVEL_EXE}")
  return()
endif()
execute_process(COMMAND "${TORVEL_EXE}" --gtest_list_tests "--gtest_output=json:${TORVEL_LISTING}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TORVEL_EXE} --gtest_list_tests failed: ${listed}")
endif()

# The suites with a test in one of the TORVEL_ONLY sources. The JSON listing gives a suite's name,
# then the name and source file of each of its tests: a name followed by another name was a
# suite's (the first, of the whole listing, names no suite that has tests).
set(only_suites)
if(TORVEL_ONLY)
  file(READ "${TORVEL_LISTING}" json)
  string(REGEX MATCHALL "\"(name|file)\": \"[^\"]*\"" fields "${json}")
  set(suite)
  set(held)
  set(holding NO)
  foreach(field IN LISTS fields)
    if(field MATCHES "^\"name\": \"(.*)\"$")
      if(holding)
        set(suite "${held}")
      endif()
      set(held "${CMAKE_MATCH_1}")
      set(holding YES)
    elseif(field MATCHES "^\"file\": \"(.*)\"$")
      set(holding NO)
      string(REPLACE "\\/" "/" file "${CMAKE_MATCH_1}")
      foreach(source IN LISTS TORVEL_ONLY)
        string(FIND "${file}" "${source}/" under)
        if(file STREQUAL source OR under EQUAL 0)
          list(APPEND only_suites "${suite}")
          break()
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES only_suites)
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

# Each suite with a test outside the huge ones (those with a test in TORVEL_ONLY, where it is set).
foreach(suite IN LISTS suites)
  list(FIND only_suites "${suite}" listed)
  if(TORVEL_ONLY AND listed EQUAL -1)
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
