# Rounding-sensitive path files: a path source that includes path/simd/mxcsr.h, the one door to
# MXCSR for path code, is compiled with -frounding-math and TORVEL_ROUNDING_MATH=1, and that
# header refuses to compile without the define. The scan finds those files from their includes and
# refuses the ways around it: a path file that calls the core's MXCSR helpers or the MXCSR
# intrinsics without including the header, and a path header that includes it (the files reaching
# it through that header would not be found).
#
# The same scan keeps the caller's floating-point state in every parallel region: path code forks
# only through RunTeam of path/simd/team.h, which hands the caller's MXCSR to each thread, so no
# other path file may open an OpenMP parallel region or call the core's region functions.
#
# Included by CMakeLists.txt (torvel_scan_rounding_sources), and run by the audit test as
#   cmake -DTORVEL_SOURCE_DIR=<repo> [-DTORVEL_COMPILE_COMMANDS=<compile_commands.json>] -P <this>
# which repeats the scan and checks that every compilation of the files found carries the flag.

set(TORVEL_MXCSR_HEADER "path/simd/mxcsr.h")
set(TORVEL_MXCSR_CALLS
    "(ps_get_ssx|ps_set_ssx|vyx_set_cw_ssx|vyx_set_rc_ssx|vyx_clear_ssx|_mm_getcsr|_mm_setcsr)[ \t\r\n]*\\(")
set(TORVEL_TEAM_HEADER "simd/team.h")
set(TORVEL_REGION_OPENERS
    "(#[ \t]*pragma[ \t]+omp[ \t]+parallel|_Pragma[ \t]*\\([ \t]*\"[ \t]*omp[ \t]+parallel|ownRegion(CallerMxcsr|WorkerBegin|WorkerEnd|MergeFlags)[ \t\r\n]*\\()")

# torvel_scan_rounding_sources(<out-var> <path-root>): <out-var> gets the sources under
# <path-root> (src/path) that include the MXCSR header; stops configuring on a way around it.
function(torvel_scan_rounding_sources out root)
  file(GLOB_RECURSE files ${root}/*.cpp ${root}/*.h)
  set(rounding)
  set(problems)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel ${root} ${file})
    if(rel STREQUAL "simd/mxcsr.h")
      continue()
    endif()
    file(READ ${file} text)
    string(REGEX REPLACE "//[^\n]*" "" code "${text}")
    string(FIND "${code}" "#include \"${TORVEL_MXCSR_HEADER}\"" at)
    set(includes NO)
    if(NOT at EQUAL -1)
      set(includes YES)
    endif()
    string(REGEX MATCH "${TORVEL_MXCSR_CALLS}" call "${code}")
    if(NOT rel STREQUAL TORVEL_TEAM_HEADER)
      string(REGEX MATCH "${TORVEL_REGION_OPENERS}" region "${code}")
      if(region)
        string(REGEX REPLACE "[ \t\r\n]*\\($" "" region "${region}")
        list(APPEND problems "src/path/${rel}: ${region} outside path/${TORVEL_TEAM_HEADER}; fork "
                             "through RunTeam, which gives every thread the caller's MXCSR\n")
      endif()
    endif()
    if(file MATCHES "\\.h$")
      if(includes OR call)
        list(APPEND problems "src/path/${rel}: a header may neither include ${TORVEL_MXCSR_HEADER} "
                             "nor touch MXCSR; do it in the .cpp file\n")
      endif()
    elseif(includes)
      list(APPEND rounding ${file})
    elseif(call)
      string(REGEX REPLACE "[ \t\r\n]*\\($" "" call "${call}")
      list(APPEND problems "src/path/${rel} calls ${call} without including ${TORVEL_MXCSR_HEADER}, "
                           "so it would be built without -frounding-math\n")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "rounding-sensitive path code and parallel regions:\n" ${problems})
  endif()
  set(${out} ${rounding} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND TORVEL_SOURCE_DIR)
  torvel_scan_rounding_sources(files ${TORVEL_SOURCE_DIR}/src/path)
  if(NOT files)
    message(FATAL_ERROR "no path source includes ${TORVEL_MXCSR_HEADER}: the scan is broken")
  endif()
  file(READ ${TORVEL_SOURCE_DIR}/src/path/${TORVEL_TEAM_HEADER} team)
  string(REGEX MATCH "${TORVEL_REGION_OPENERS}" region "${team}")
  if(NOT region)
    message(FATAL_ERROR "path/${TORVEL_TEAM_HEADER} opens no region: the region scan is broken")
  endif()
  set(problems)
  if(TORVEL_COMPILE_COMMANDS)
    file(READ ${TORVEL_COMPILE_COMMANDS} json)
    string(JSON count LENGTH "${json}")
    math(EXPR last "${count} - 1")
    foreach(file IN LISTS files)
      set(seen 0)
      foreach(i RANGE ${last})
        string(JSON entry GET "${json}" ${i} file)
        if(NOT entry STREQUAL file)
          continue()
        endif()
        math(EXPR seen "${seen} + 1")
        string(JSON command GET "${json}" ${i} command)
        if(NOT command MATCHES "-frounding-math" OR NOT command MATCHES "-DTORVEL_ROUNDING_MATH=1")
          list(APPEND problems "${file} compiled without -frounding-math: ${command}\n")
        endif()
      endforeach()
      if(seen EQUAL 0)
        list(APPEND problems "${file} is not compiled at all\n")
      endif()
    endforeach()
  endif()
  if(problems)
    message(FATAL_ERROR ${problems})
  endif()
  list(LENGTH files n)
  message(STATUS "${n} rounding-sensitive path sources, each built with -frounding-math")
endif()
