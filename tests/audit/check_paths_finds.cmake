# The path audit on a small git repository of its own, run by the test audit.paths_finds_stale as
#   cmake -DCHECK=<torvel_check_paths> -DWORK=<scratch folder> -P <this>
#
# The tree holds a comment or a document line for each kind of stale mention (a file, a folder
# with and without a trailing slash, a file name alone, a script and a CMake file name alone, a
# member of a brace list, a link with an anchor, from the root, from the end of a path, in a C++
# block comment, in a CMake comment, in the README, in include/, bench/, scripts/, cmake/ and the
# root CMakeLists.txt, a file git does not track and a tracked file deleted from the working tree)
# beside the mentions that must pass: existing paths, arithmetic and prose, a system header, a
# placeholder, a build output, a string literal, a quoted CMake string, a relative link, a link
# with an anchor, a brace list of existing files, a document's declared example and installed
# files, and the comments of a file git does not track. A document also draws a layout and names
# some of its folders file by file: the audit must report the file and the folder that their rows
# leave out and the folder declared without a row, and not a file inside a folder that a row names
# as a whole, a file git does not track or has deleted, or what a row of an undeclared folder
# leaves out. The audit must report exactly the stale ones and fail; before the tree is a git
# repository it must refuse to run.

file(REMOVE_RECURSE ${WORK})
function(put rel text)
  file(WRITE ${WORK}/${rel} "${text}")
endfunction()
function(run_git)
  execute_process(COMMAND ${GIT} ${ARGN} WORKING_DIRECTORY ${WORK} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()
find_program(GIT git REQUIRED)

put(.gitignore "/build/\ncompile_commands.json\n")
put(src/core/core.h "// The core.\n")
put(src/path/simd/lanes.h "// Lanes.\n")
put(src/path/simd/removed.h "// Deleted from the working tree once git tracks it.\n")
put(src/path/filter/common/bands_inl.h "// Bands.\n")
put(src/path/filter/common/window_inl.h "// Window.\n")
put(src/path/filter/float/filter_32f.h "// Float pixels.\n")
put(tests/support/paths.cpp "// Paths.\n")
put(src/path/simd/team.h
    "// Regions fork here; an audit holds the rest (cmake/rounding_math.cmake).\n\
// Lanes come from filter/integer/int_lanes_inl.h and path/simd/lanes.h.\n\
int n = 2;  // n/(2R) rows, N/2 halves, float/double, pi/4, m7/u8/y8, <omp.h>, \
build/default/x.h\n\
const char* s = \"// no comment: src/gone.h\";\n\
/* tests/missing/ and core/core.h */\n\
// Bands: filter/common/{bands,gone}_inl.h and common/{bands,window}_inl.h.\n\
// Folders: `filter/gone`, path/filter/gone, `filter/common`, path/filter/common, `src/path`.\n\
// Not tracked: simd/scratch.h; deleted: simd/removed.h.\n\
// Scripts gone_tables.sh, table.py and run_regions.sh; \
CMake gone.cmake, package.cmake, CMakeLists.txt.\n")
put(tests/CMakeLists.txt
    "# Lists support/paths.cpp and support/gone.cpp.\nset(x \"# support/also_gone.cpp\")\n")
put(docs/GUIDE.md
    "<!-- example files: abs.* abs_* -->\n\
The layout: `src/path/simd/team.h`, `simd/`, `signal/` and [the core](../src/core/core.h).\n\
Add `src/path/signal/abs.h` and `abs_mxcsr.cpp`, \
then look at `compile_commands.json`, `<dir>/lib/x.h`.\n\
Stale: `tests/simd/gone_test.cpp` and team_gone.h.\n\
<!-- installed files: fooConfig*.cmake -->\n\
Installs fooConfig.cmake. \
See [the rules](RULES.md#paths), [the core](../src/core/core.h#L1), [this](#layout).\n")
put(docs/LAYOUT.md
    "<!-- folders named file by file: scripts/ src/path/simd/ src/path/filter/ \
src/path/filter/common/ include/ -->\n\
```\n\
src/\n\
  path/                   the paths\n\
    simd/                 team.h, where regions fork\n\
    filter/               the filters\n\
      common/             {bands,window}_inl.h\n\
scripts/                  install-deps; tsan/, every region\n\
tests/                    support/ alone\n\
```\n")
put(README.md "See docs/GUIDE.md and docs/GONE.md.\n")
put(include/api.h "/* The interface: include/api.h, not include/gone_types.h. */\nint f(void);\n")
put(bench/tools/table.py
    "#!/usr/bin/env python3\n# bench/tools/table.py reads bench/gone_bench.cpp.\n\
print(\"# bench/also_gone.cpp\")\n")
put(scripts/install-deps "#!/bin/sh\n# Then scripts/tsan/run_regions.sh, not scripts/tsan/gone.sh.\n")
put(scripts/tsan/run_regions.sh "#!/bin/sh\n# Run after scripts/install-deps.\n")
put(cmake/package.cmake "# Installs include/api.h and cmake/gone.pc.in.\n")
put(CMakeLists.txt "# Builds src/path/ and src/gone/.\nadd_subdirectory(tests)\n")

set(expected
    "CMakeLists.txt:1: src/gone/"
    "README.md:1: docs/GONE.md"
    "bench/tools/table.py:2: bench/gone_bench.cpp"
    "cmake/package.cmake:1: cmake/gone.pc.in"
    "docs/GUIDE.md:2: signal/"
    "docs/GUIDE.md:4: team_gone.h"
    "docs/GUIDE.md:4: tests/simd/gone_test.cpp"
    "docs/GUIDE.md:6: RULES.md"
    "docs/LAYOUT.md:1: include/ (named file by file, but no row of it in a code block)"
    "docs/LAYOUT.md:5: src/path/simd/lanes.h (left out of the row of src/path/simd/)"
    "docs/LAYOUT.md:6: src/path/filter/float/ (left out of the row of src/path/filter/)"
    "include/api.h:1: include/gone_types.h"
    "scripts/install-deps:2: scripts/tsan/gone.sh"
    "src/path/simd/team.h:1: cmake/rounding_math.cmake"
    "src/path/simd/team.h:2: filter/integer/int_lanes_inl.h"
    "src/path/simd/team.h:5: tests/missing/"
    "src/path/simd/team.h:6: filter/common/gone_inl.h (in filter/common/{bands,gone}_inl.h)"
    "src/path/simd/team.h:7: filter/gone"
    "src/path/simd/team.h:7: path/filter/gone"
    "src/path/simd/team.h:8: simd/removed.h"
    "src/path/simd/team.h:8: simd/scratch.h"
    "src/path/simd/team.h:9: gone.cmake"
    "src/path/simd/team.h:9: gone_tables.sh"
    "tests/CMakeLists.txt:1: support/gone.cpp")
list(SORT expected)

# The findings of one run: the lines naming a file and a line.
function(run result_var findings_var error_var)
  execute_process(COMMAND ${CHECK} ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE error
                  RESULT_VARIABLE result)
  string(REPLACE "\n" ";" lines "${out}")
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+:[0-9]+: .*)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT found)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${findings_var} "${found}" PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
  message(STATUS "${CHECK} ${WORK}:\n${out}${error}")
endfunction()

# Not yet a repository of its own: git lists none of its files (or finds no checkout at all).
run(result found error)
if(NOT result EQUAL 2 OR NOT error MATCHES "is not a git checkout")
  message(FATAL_ERROR "outside a git checkout the path audit gave status ${result} and said\n"
                      "  ${error}\nnot status 2 and that the tree is not a git checkout")
endif()

run_git(init -q)
run_git(add -A)
file(REMOVE ${WORK}/src/path/simd/removed.h)
put(src/path/simd/scratch.h "// Names src/never.h, in a file git does not track.\n")

run(result found error)
if(NOT result EQUAL 1 OR NOT found STREQUAL expected)
  message(FATAL_ERROR "the path audit gave status ${result} and found\n  ${found}\nnot status 1 and\n"
                      "  ${expected}")
endif()

# The same checkout owned by another user, as when root tests a user's clone: git refuses to read
# a repository of another owner unless it is named safe, and the audit must read it all the same.
# Only root may give the tree away; another user is told that this part was not tried.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  execute_process(COMMAND chown -R nobody ${WORK} COMMAND_ERROR_IS_FATAL ANY)
  run(result found error)
  if(NOT result EQUAL 1 OR NOT found STREQUAL expected)
    message(FATAL_ERROR "on a checkout another user owns, the path audit gave status ${result} "
                        "and found\n  ${found}\n${error}\nnot status 1 and\n  ${expected}")
  endif()
else()
  message(STATUS "not root: the audit of a checkout another user owns was not tried")
endif()
