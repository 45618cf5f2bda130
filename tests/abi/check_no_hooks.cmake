# The test hooks live in the static archive ARCHIVE only: no symbol of them in the shared library
# LIB, whose full symbol table (hidden names included) is read.
foreach(file LIB ARCHIVE)
  execute_process(COMMAND ${NM} -C ${${file}} OUTPUT_VARIABLE ${file}_symbols ERROR_QUIET
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${${file}}")
  endif()
endforeach()
# Hidden names are listed only while the symbol table is there: without it the check proves nothing.
if(NOT LIB_symbols MATCHES "torvel::vyxMalloc")
  message(FATAL_ERROR "${LIB} has no symbol table to look for the test hooks in")
endif()
if(NOT ARCHIVE_symbols MATCHES "torvel::test_hooks::FailAllocation")
  message(FATAL_ERROR "${ARCHIVE} lacks the test hooks: the names looked for are out of date")
endif()
if(LIB_symbols MATCHES "test_hooks")
  string(REGEX MATCHALL "[^\n]*test_hooks[^\n]*" found "${LIB_symbols}")
  list(JOIN found "\n" found)
  message(FATAL_ERROR "${LIB} holds test hooks:\n${found}")
endif()
message(STATUS "${LIB}: no test hooks")
