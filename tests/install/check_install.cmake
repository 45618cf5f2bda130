# Steps of the installed-package test, run with cmake -P:
#   STEP=install       installs BUILD_DIR into PREFIX and checks what landed there;
#   STEP=find_package  builds CLIENT_PROJECT against PREFIX with find_package and runs it;
#   STEP=pkg_config    compiles CLIENT_SOURCE with the flags of the installed .pc files and runs it.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The client's dynamic section names exactly one torvel library, by its versioned soname.
function(check_needed exe lib)
  run(${READELF} -d ${exe})
  string(REGEX MATCHALL "Shared library: \\[libtorvel[^]]*\\]" needed "${out}")
  if(NOT needed STREQUAL "Shared library: [lib${lib}.so.${MAJOR}]")
    message(FATAL_ERROR "${exe} should need lib${lib}.so.${MAJOR} alone, needs: ${needed}")
  endif()
endfunction()

function(run_client exe lib)
  check_needed(${exe} ${lib})
  run(${exe})
  string(STRIP "${out}" out)
  message(STATUS "${lib}: ${out}")
endfunction()

set(libdir ${PREFIX}/${LIBDIR})
if(IS_ABSOLUTE "${LIBDIR}")
  set(libdir ${LIBDIR})
endif()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  set(config)
  if(CONFIG)
    set(config --config ${CONFIG})
  endif()
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${config})

  # What a client needs is there: both libraries with their soname and development links, the
  # header with what it includes, the CMake package and the pkg-config files.
  foreach(lib torvel torvel_t)
    foreach(name lib${lib}.so.${VERSION} lib${lib}.so.${MAJOR} lib${lib}.so
                 pkgconfig/${lib}.pc)
      if(NOT EXISTS ${libdir}/${name})
        message(FATAL_ERROR "not installed: ${libdir}/${name}")
      endif()
    endforeach()
    file(READ_SYMLINK ${libdir}/lib${lib}.so.${MAJOR} target)
    if(NOT target STREQUAL "lib${lib}.so.${VERSION}")
      message(FATAL_ERROR "lib${lib}.so.${MAJOR} points to ${target}")
    endif()
  endforeach()
  foreach(name cmake/torvel/torvelConfig.cmake cmake/torvel/torvelConfigVersion.cmake
               cmake/torvel/torvelTargets.cmake)
    if(NOT EXISTS ${libdir}/${name})
      message(FATAL_ERROR "not installed: ${libdir}/${name}")
    endif()
  endforeach()
  # Every header a client reaches from torvel.h is installed beside it.
  set(headers torvel.h)
  while(headers)
    list(POP_FRONT headers header)
    file(STRINGS ${PREFIX}/${INCLUDEDIR}/${header} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${line}")
      if(NOT EXISTS ${PREFIX}/${INCLUDEDIR}/${name})
        message(FATAL_ERROR "${header} includes ${name}, which is not installed")
      endif()
      if(name MATCHES "\\.h$")
        list(APPEND headers ${name})
      endif()
    endforeach()
  endwhile()

  # Nothing else: no static archive, test, benchmark or demo, and nothing outside the two
  # directories a client searches.
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
  foreach(file IN LISTS installed)
    if(NOT file MATCHES "^(${LIBDIR}|${INCLUDEDIR})/" OR file MATCHES "\\.a$|test|bench|demo")
      message(FATAL_ERROR "should not be installed: ${file}")
    endif()
  endforeach()
  string(REPLACE ";" "\n  " listing "${installed}")
  message(STATUS "installed into ${PREFIX}:\n  ${listing}")

elseif(STEP STREQUAL "find_package")
  set(bin ${WORK}/find_package_client)
  file(REMOVE_RECURSE ${bin})
  set(make_program)
  if(MAKE_PROGRAM)
    set(make_program -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
  endif()
  run(${CMAKE_COMMAND} -S ${CLIENT_PROJECT} -B ${bin} -G ${GENERATOR} ${make_program}
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCLIENT_SOURCE=${CLIENT_SOURCE} -DEXPECTED_PREFIX=${PREFIX} -DMAJOR=${MAJOR})
  run(${CMAKE_COMMAND} --build ${bin} --config Release)
  # The executables find the libraries through the run path CMake gave them.
  unset(ENV{LD_LIBRARY_PATH})
  run_client(${bin}/bin/client_torvel torvel)
  run_client(${bin}/bin/client_torvel_t torvel_t)

elseif(STEP STREQUAL "pkg_config")
  set(bin ${WORK}/pkg_config_client)
  file(REMOVE_RECURSE ${bin})
  file(MAKE_DIRECTORY ${bin})
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  foreach(lib torvel torvel_t)
    # The files found are the installed ones, with the prefix they were installed into (a space
    # in it escaped, as pkg-config reads and prints it).
    run(${PKG_CONFIG} --variable=prefix ${lib})
    string(STRIP "${out}" prefix)
    run(${PKG_CONFIG} --modversion ${lib})
    string(STRIP "${out}" version)
    string(REPLACE " " "\\ " installed "${PREFIX}")
    if(NOT prefix STREQUAL installed OR NOT version STREQUAL VERSION)
      message(FATAL_ERROR "${lib}.pc: prefix ${prefix}, version ${version}")
    endif()

    run(${PKG_CONFIG} --cflags ${lib})
    separate_arguments(cflags UNIX_COMMAND "${out}")
    run(${PKG_CONFIG} --libs ${lib})
    separate_arguments(libs UNIX_COMMAND "${out}")
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
    separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
    run(${C_COMPILER} -std=c99 -pedantic -Wall -Wextra -Werror ${c_flags} ${cflags}
        ${CLIENT_SOURCE} -o ${bin}/client_${lib} ${link_flags} ${libs})
    # A plain command line gives the executable no run path: the loader is told where to look.
    set(ENV{LD_LIBRARY_PATH} ${libdir})
    run_client(${bin}/client_${lib} ${lib})
    unset(ENV{LD_LIBRARY_PATH})
  endforeach()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
