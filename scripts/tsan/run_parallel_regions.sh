#!/bin/sh
# ThreadSanitizer run of the threaded library's parallel regions on its SSSE3 and SSE4.1 paths:
# the static archive built with clang under ThreadSanitizer against LLVM's OpenMP runtime, and
# the tests of every region (tests/simd/team_test.cpp: the image add, the filters' row bands of
# every family (the float 2D filters of one, three and four channels, the float row filters, the
# integer 2D and row filters and the column filters of every pixel type), the 1D convolution's
# blocks, the valid convolution's tiles, the 2D transform's passes and the threaded transform
# band, on one, two, three and eight threads, and under a thread count the runtime could not
# start) and of the threaded transform band's driver (tests/transform/threaded_band_test.cpp: in
# and out of place, nested in a caller's region) run with the runtime's archer tool loaded, so
# that ThreadSanitizer sees the fork, barrier and join of every region. GCC's libgomp has no such
# annotations (every region would be reported), hence clang here. Needs clang, LLVM's OpenMP
# runtime and sanitizer runtimes, and GoogleTest (scripts/install-deps installs them).
# Only the archive and the one test executable are built, at -O1 with line tables, and, as in
# every preset, a compiler warning fails the build.
# Usage: scripts/tsan/run_parallel_regions.sh [build dir]   (default build/tsan; -j3, or
# TORVEL_TSAN_JOBS)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build/tsan}
jobs=${TORVEL_TSAN_JOBS:-3}
# LLVM's library folder (libomp, libarcher), two levels above clang's resource folder.
llvm=$(cd "$(clang++ -print-resource-dir)/../.." && pwd)
sanitize="-fsanitize=thread -fno-omit-frame-pointer"
link="-L$llvm -Wl,-rpath,$llvm"

mkdir -p "$out"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
  -DTORVEL_BUILD_TESTS=OFF -DTORVEL_BUILD_BENCH=OFF -DTORVEL_BUILD_EXAMPLES=OFF \
  -DTORVEL_EMULATION_TESTS=OFF -DTORVEL_WARNINGS_AS_ERRORS=ON >"$out/configure.log"
cmake --build "$out" -j "$jobs" --target torvel_t_static

# The whole test support folder (the path runner, the references, the state listener main
# installs), so that a support file added for the test executables reaches this one too.
# shellcheck disable=SC2086
clang++ -std=c++20 -O1 -gline-tables-only $sanitize -fopenmp=libomp -ffp-contract=off \
  -Wall -Wextra -Werror \
  -DTORVEL_THREADED=1 -DTORVEL_TEST_HOOKS=1 -I"$root/include" -I"$root/src" -I"$root/tests" \
  -o "$out/regions_race" "$root/tests/simd/team_test.cpp" \
  "$root/tests/transform/threaded_band_test.cpp" "$root"/tests/support/*.cpp \
  "$out/libtorvel_t_static.a" -lgtest -lpthread $link

# KMP_INHERIT_FP_CONTROL=false: LLVM's runtime would otherwise load the forking thread's MXCSR
# into its workers itself (and drop that thread's flags at the join); off, it leaves MXCSR alone
# as GCC's runtime does, and the library's own handover is what runs.
OMP_TOOL_LIBRARIES="$llvm/libarcher.so" KMP_INHERIT_FP_CONTROL=false \
  TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66" \
  "$out/regions_race" --gtest_brief=1 \
  --gtest_filter='ParallelRegions_u8.*:ParallelRegions_y8.*:ThreadedDriver_u8.*:ThreadedDriver_y8.*-*.Slow*'
