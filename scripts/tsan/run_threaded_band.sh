#!/bin/sh
# Builds the threaded transform band's SSSE3 path with clang under ThreadSanitizer, against
# LLVM's OpenMP runtime, and runs threaded_band_race.cpp on it with the runtime's archer tool
# loaded, so that ThreadSanitizer sees the fork, barrier and join of every region. GCC's libgomp
# has no such annotations (every region would be reported), hence clang here. Needs clang and
# libomp-dev (LLVM 14 paths below). Usage: scripts/tsan/run_threaded_band.sh [build dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build/tsan-threaded}
llvm=/usr/lib/llvm-14/lib
mkdir -p "$out"

# clang's _mm_prefetch takes a plain int hint where GCC names an enum type.
flags="-std=c++20 -O1 -g -fsanitize=thread -fno-omit-frame-pointer -fopenmp=libomp
       -ffp-contract=off -mssse3 -DTORVEL_PATH=u8 -DTORVEL_PATH_LEVEL=2 -DTORVEL_THREADED=1
       -D_mm_hint=int -I$root/src -I$root/include"
# shellcheck disable=SC2086
clang++ $flags -o "$out/threaded_band_race" "$here/threaded_band_race.cpp" \
  "$root"/src/path/transform/threaded/*.cpp \
  "$root"/src/path/transform/tables/bitrev.cpp \
  "$root"/src/path/transform/tables/sine_tables.cpp \
  "$root"/src/path/transform/tables/stage_twiddle.cpp \
  "$root"/src/path/signal/arith.cpp \
  -L"$llvm" -Wl,-rpath,"$llvm"

OMP_TOOL_LIBRARIES="$llvm/libarcher.so" TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1 exitcode=66" \
  "$out/threaded_band_race"
