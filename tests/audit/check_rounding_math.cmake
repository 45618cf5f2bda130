# Audit of the rounding-sensitive path code, run by the test audit.rounding_math as
#   cmake -DTORVEL_SOURCE_DIR=<repo> -DTORVEL_COMPILE_COMMANDS=<compile_commands.json> -P <this>
#
# The rule: a path source that switches the rounding mode or clears MXCSR flags for its own
# duration is named *_mxcsr.cpp and includes path/simd/mxcsr.h; CMake builds exactly those files
# with -frounding-math and TORVEL_ROUNDING_MATH=1, without which the header does not compile.
# This checks the rest: each such file includes the header and every compilation of it carries
# the flag and the define; no other path file carries them, includes the header or calls the
# core's MXCSR helpers or the MXCSR intrinsics. The simd/ headers are the vocabulary's doors to
# MXCSR (mxcsr.h itself, and the hand-over of the caller's MXCSR to the workers of a parallel
# region) and may call the core there.
#
# Parallel regions: path code forks only through RunTeam of path/simd/team.h, which hands the
# caller's MXCSR to each thread and merges the flags they raise, so no other path file may open an
# OpenMP parallel region or call the core's region functions.

set(mxcsr_header "path/simd/mxcsr.h")
set(mxcsr_calls
    "(ps_get_ssx|ps_set_ssx|vyx_set_cw_ssx|vyx_set_rc_ssx|vyx_clear_ssx|_mm_getcsr|_mm_setcsr)[ \t\r\n]*\\(")
set(team_header "simd/team.h")
set(region_openers
    "(#[ \t]*pragma[ \t]+omp[ \t]+parallel|_Pragma[ \t]*\\([ \t]*\"[ \t]*omp[ \t]+parallel|ownRegion(CallerMxcsr|WorkerBegin|WorkerEnd|MergeFlags)[ \t\r\n]*\\()")
set(root ${TORVEL_SOURCE_DIR}/src/path)

set(problems)
set(named)
file(GLOB_RECURSE files ${root}/*.cpp ${root}/*.h)
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel ${root} ${file})
  file(READ ${file} text)
  string(REGEX REPLACE "//[^\n]*" "" code "${text}")
  string(FIND "${code}" "#include \"${mxcsr_header}\"" at)
  string(REGEX MATCH "${mxcsr_calls}" call "${code}")
  string(REGEX REPLACE "[ \t\r\n]*\\($" "" call "${call}")
  string(REGEX MATCH "${region_openers}" region "${code}")
  if(rel STREQUAL team_header)
    set(team_found "${region}")
  elseif(region)
    string(REGEX REPLACE "[ \t\r\n]*\\($" "" region "${region}")
    list(APPEND problems "src/path/${rel}: ${region} outside path/${team_header}; fork through "
                         "RunTeam, which gives every thread the caller's MXCSR\n")
  endif()
  if(rel MATCHES "_mxcsr\\.cpp$")
    list(APPEND named ${file})
    if(at EQUAL -1)
      list(APPEND problems "src/path/${rel} is named for MXCSR work but does not include "
                           "${mxcsr_header}\n")
    endif()
  elseif(NOT rel MATCHES "^simd/")
    if(NOT at EQUAL -1)
      list(APPEND problems "src/path/${rel} includes ${mxcsr_header}: only a source named "
                           "*_mxcsr.cpp may, and is built with -frounding-math\n")
    elseif(call)
      list(APPEND problems "src/path/${rel} calls ${call}: MXCSR is switched only in a source "
                           "named *_mxcsr.cpp, through ${mxcsr_header}\n")
    endif()
  endif()
endforeach()
if(NOT team_found)
  message(FATAL_ERROR "path/${team_header} opens no region: the region audit is broken")
endif()
if(NOT named)
  message(FATAL_ERROR "no path source is named *_mxcsr.cpp: the audit is broken")
endif()

# Every compilation of a named source with the flag and the define, and of no other path source.
file(READ ${TORVEL_COMPILE_COMMANDS} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(seen)
foreach(i RANGE ${last})
  string(JSON entry GET "${json}" ${i} file)
  if(NOT entry MATCHES "/src/path/")
    continue()
  endif()
  string(JSON command GET "${json}" ${i} command)
  list(FIND named ${entry} at)
  if(at EQUAL -1)
    if(command MATCHES "-frounding-math|TORVEL_ROUNDING_MATH")
      list(APPEND problems "${entry} is built with rounding math but not named *_mxcsr.cpp\n")
    endif()
  else()
    list(APPEND seen ${entry})
    if(NOT command MATCHES "-frounding-math" OR NOT command MATCHES "-DTORVEL_ROUNDING_MATH=1")
      list(APPEND problems "${entry} compiled without -frounding-math: ${command}\n")
    endif()
  endif()
endforeach()
foreach(file IN LISTS named)
  list(FIND seen ${file} at)
  if(at EQUAL -1)
    list(APPEND problems "${file} is not compiled at all\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "rounding-sensitive path code:\n" ${problems})
endif()
list(LENGTH named n)
message(STATUS "${n} rounding-sensitive path sources, each built with -frounding-math")
