# Installation of the two shared libraries with their public header, a CMake package
# (find_package(torvel) gives torvel::torvel and torvel::torvel_t) and a pkg-config file for each.
# The static archives, the tests, the benchmarks and the demo stay in the build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The soname carries the major version only: the interface is the C entry points, the status
# codes and the records of include/torvel.h, and a change a client must be rebuilt for (a removed
# or re-typed entry point, a record's layout) raises the major version with it. Minor and build
# numbers add entry points or change results within the interface, so an executable linked against
# libtorvel.so.7 keeps running on any 7.x.y. The version records returned by the library carry
# the same numbers.
set_target_properties(torvel torvel_t PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})

# The names a client uses, also when it takes this tree in with add_subdirectory.
add_library(torvel::torvel ALIAS torvel)
add_library(torvel::torvel_t ALIAS torvel_t)

set(TORVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/torvel)
set(TORVEL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The OpenMP runtime is a private dependency of libtorvel_t: the library records it as needed
# and the loader finds it, so a client links the library alone, with no OpenMP flag of its own.
# The compiler's runtime normally lives in a system directory; one that does not (a runtime
# beside its compiler) goes into the installed library's run path, where the client's linker and
# the loader both look for it.
set_target_properties(torvel_t PROPERTIES INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS torvel torvel_t EXPORT torvelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
                NAMELINK_COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The public header and the lists it includes (the status codes).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT Development FILES_MATCHING PATTERN "*.h" PATTERN "*.def")

install(EXPORT torvelTargets NAMESPACE torvel:: DESTINATION ${TORVEL_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/torvelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/torvelConfig.cmake
                              INSTALL_DESTINATION ${TORVEL_CMAKE_DIR})
# A client asking for 7.x gets any 7.y.z at least as new; another major version is another ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/torvelConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/torvelConfig.cmake
              ${PROJECT_BINARY_DIR}/package/torvelConfigVersion.cmake
        DESTINATION ${TORVEL_CMAKE_DIR} COMPONENT Development)

# pkg-config files. Their prefix is the one installed into, which `cmake --install --prefix`
# may change after configuration, so the last substitution runs at install time. pkg-config
# splits a value at spaces unless they are escaped, and prints them escaped in the flags, so a
# folder whose path holds a space is written with "\ ".
foreach(lib torvel torvel_t)
  if(lib STREQUAL "torvel_t")
    set(TORVEL_PC_DESCRIPTION
        "Processor-tuned signal and image routines for x86-64 (OpenMP-threaded)")
  else()
    set(TORVEL_PC_DESCRIPTION "Processor-tuned signal and image routines for x86-64")
  endif()
  set(TORVEL_PC_LIB ${lib})
  set(TORVEL_PC_PREFIX "@TORVEL_PC_PREFIX@")  # kept for the install-time pass
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      string(REPLACE " " "\\ " TORVEL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(TORVEL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/torvel.pc.in
                 ${PROJECT_BINARY_DIR}/package/${lib}.pc.in @ONLY)
  install(CODE "string(REPLACE \" \" \"\\\\ \" TORVEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
configure_file(\"${PROJECT_BINARY_DIR}/package/${lib}.pc.in\"
               \"${PROJECT_BINARY_DIR}/package/install/${lib}.pc\" @ONLY)"
          COMPONENT Development)
  install(FILES ${PROJECT_BINARY_DIR}/package/install/${lib}.pc
          DESTINATION ${TORVEL_PKGCONFIG_DIR} COMPONENT Development)
endforeach()
