# No symbol of the test hooks in BINARY (a shared library, or a benchmark executable linked with
# the archive of the shipped objects), whose full symbol table (hidden names included) is read.
# ARCHIVE, when given, is the tests' archive, which must hold them: the names looked for are then
# known to be the ones the hooks carry. With REMOVE_ON_FAILURE set (the benchmarks' link step) a
# BINARY that fails is deleted, so that no one times it.
function(fail text)
  if(REMOVE_ON_FAILURE)
    file(REMOVE ${BINARY})
    string(APPEND text "\n(${BINARY} removed)")
  endif()
  message(FATAL_ERROR "${text}")
endfunction()

foreach(file BINARY ARCHIVE)
  if(NOT ${file})
    continue()
  endif()
  execute_process(COMMAND ${NM} -C ${${file}} OUTPUT_VARIABLE ${file}_symbols ERROR_QUIET
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("nm failed on ${${file}}")
  endif()
endforeach()
# Hidden names are listed only while the symbol table is there: without it the check proves nothing.
if(NOT BINARY_symbols MATCHES "torvel::vyxMalloc")
  fail("${BINARY} has no symbol table to look for the test hooks in")
endif()
if(ARCHIVE AND NOT ARCHIVE_symbols MATCHES "torvel::test_hooks::FailAllocation")
  fail("${ARCHIVE} lacks the test hooks: the names looked for are out of date")
endif()
if(BINARY_symbols MATCHES "test_hooks")
  string(REGEX MATCHALL "[^\n]*test_hooks[^\n]*" found "${BINARY_symbols}")
  list(JOIN found "\n" found)
  fail("${BINARY} holds test hooks:\n${found}")
endif()
message(STATUS "${BINARY}: no test hooks")
