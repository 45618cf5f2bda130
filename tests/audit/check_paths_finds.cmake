# The path audit on a small tree of its own, run by the test audit.paths_finds_stale as
#   cmake -DCHECK=<torvel_check_paths> -DWORK=<scratch folder> -P <this>
#
# The tree holds a comment or a document line for each kind of stale mention (a file, a folder,
# a file name alone, from the root, from the end of a path, in a C++ block comment, in a CMake
# comment, in the README) beside the mentions that must pass: existing paths, arithmetic, a system
# header, a placeholder, a build output, a string literal, a quoted CMake string, a relative link
# and a document's declared examples. The audit must report exactly the stale ones and fail, and
# pass when each is allowed as pending.

file(REMOVE_RECURSE ${WORK})
function(put rel text)
  file(WRITE ${WORK}/${rel} "${text}")
endfunction()

put(.gitignore "/build/\ncompile_commands.json\n")
put(src/core/core.h "// The core.\n")
put(src/path/simd/lanes.h "// Lanes.\n")
put(tests/support/paths.cpp "// Paths.\n")
put(cmake/package.cmake "# Install rules.\n")
put(src/path/simd/team.h
    "// Regions fork here; an audit holds the rest (cmake/rounding_math.cmake).\n\
// Lanes come from filter/integer/int_lanes_inl.h and path/simd/lanes.h.\n\
int n = 2;  // n/(2R) rows, N/2 halves, float/double, pi/4, <omp.h>, build/default/x.h\n\
const char* s = \"// no comment: src/gone.h\";\n\
/* tests/missing/ and core/core.h */\n")
put(tests/CMakeLists.txt
    "# Lists support/paths.cpp and support/gone.cpp.\nset(x \"# support/also_gone.cpp\")\n")
put(docs/GUIDE.md
    "<!-- example files: abs.* abs_* -->\n\
The layout: `src/path/simd/team.h`, `simd/`, `signal/` and [the core](../src/core/core.h).\n\
Add `src/path/signal/abs.h` and `abs_mxcsr.cpp`, then look at `compile_commands.json`, `<dir>/lib/x.h`.\n\
Stale: `tests/simd/gone_test.cpp` and team_gone.h.\n")
put(README.md "See docs/GUIDE.md and docs/GONE.md.\n")

set(expected
    "README.md:1: docs/GONE.md"
    "docs/GUIDE.md:2: signal/"
    "docs/GUIDE.md:4: team_gone.h"
    "docs/GUIDE.md:4: tests/simd/gone_test.cpp"
    "src/path/simd/team.h:1: cmake/rounding_math.cmake"
    "src/path/simd/team.h:2: filter/integer/int_lanes_inl.h"
    "src/path/simd/team.h:5: tests/missing/"
    "tests/CMakeLists.txt:1: support/gone.cpp")

# The findings of one run: the lines naming a file and a line, less the prefix given.
function(run result_var findings_var prefix)
  execute_process(COMMAND ${CHECK} ${WORK} ${ARGN} OUTPUT_VARIABLE out RESULT_VARIABLE result)
  string(REPLACE "\n" ";" lines "${out}")
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES "^${prefix}([^ ]+:[0-9]+: .*)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT found)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${findings_var} "${found}" PARENT_SCOPE)
  string(JOIN " " command ${CHECK} ${WORK} ${ARGN})
  message(STATUS "${command}:\n${out}")
endfunction()

run(result found "")
if(NOT result EQUAL 1 OR NOT found STREQUAL expected)
  message(FATAL_ERROR "the path audit gave status ${result} and found\n  ${found}\nnot status 1 and\n"
                      "  ${expected}")
endif()

set(allowances)
foreach(finding IN LISTS expected)
  string(REGEX REPLACE "^([^:]+):[0-9]+: (.*)$" "\\1:\\2" allowance "${finding}")
  list(APPEND allowances --pending "${allowance}")
endforeach()
run(result found "pending \\(allowed for now\\): " ${allowances})
if(NOT result EQUAL 0 OR NOT found STREQUAL expected)
  message(FATAL_ERROR "with every finding pending the path audit gave status ${result} and "
                      "reported\n  ${found}\nnot status 0 and\n  ${expected}")
endif()
