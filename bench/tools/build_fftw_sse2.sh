#!/usr/bin/env bash
# Builds Debian's FFTW source package with SSE2 codelets only (no AVX) into a local prefix, the
# same-width peer of the library's 128-bit transforms. Not run by CI.
#
#   bench/tools/build_fftw_sse2.sh [PREFIX]      (default build/fftw-sse2 of this checkout)
#
# The default prefix lies in the checkout's build/ folder, which git ignores, whatever folder the
# script is started from; bench/tools/run_tables.sh looks for it there (its FFTW_SSE2). Then
# configure the benchmarks with -DTORVEL_FFTW_PREFIX=PREFIX: they link that prefix's libfftw3,
# libfftw3f and their threads libraries instead of the system's.
#
# The source is the one this machine's apt installs FFTW from: bench/tools/fetch_fftw_source.sh (a
# step a user can run alone) fetches the candidate of libfftw3-dev's own source version from the
# one archive that serves it, through an apt configuration and lists of its own in a temporary
# folder, with apt's signature check (none where the archive's entry says trusted=yes, as a line
# then says), and writes nothing but the source tree; the machine's apt sources, lists and caches
# are left as they are (the file an earlier version of this script added to sources.list.d,
# torvel-fftw-deb-src.sources, is removed, with a line saying so). Where apt knows no archive of
# FFTW with a Sources index it stops with one line, fetching nothing. The build needs a C
# compiler, make, binutils' nm and dpkg-source (dpkg-dev, with xz-utils) to unpack the source
# package: the script installs those that are missing by name with apt-get install (root is needed
# then only). Then it builds the double and single precisions with the threads library. WORKDIR is
# the work folder, for the source and the builds: by default build/fftw-sse2-work of this
# checkout, emptied first; one the user names must be new or empty, since nothing of an earlier
# run is taken. CORES (default 2-7) are the cores every step runs on, the source's unpacking,
# configure, make and its install alike: the script starts itself again under `taskset -c CORES`,
# and every process it starts inherits that. JOBS (default 3) is make's job count.
#
# It refuses, in one line on stderr and status 2, before anything is removed, installed, fetched
# or built: CORES that taskset cannot run it on, a stdout that is closed or has no reader (where
# its progress goes: bench/tools/outputs.sh checks it, as for fetch_fftw_source.sh), an argument
# other than one PREFIX, a WORKDIR the user names that is not empty, and a WORKDIR or PREFIX that
# cannot be made or written in (a file on its way, a folder it may not write in).
set -euo pipefail

cores=${CORES:-2-7}
if [[ ${TORVEL_FFTW_PINNED:-} != "$cores" ]]; then
  if ! taskset -c "$cores" true 2>/dev/null; then
    echo "error: CORES $cores: not cores this machine runs the build on (taskset -c $cores" \
         "fails)" >&2
    exit 2
  fi
  TORVEL_FFTW_PINNED=$cores exec taskset -c "$cores" "$0" "$@"
fi

# The build's progress goes to stdout: where stdout is closed, or a pipe whose reader has gone,
# the script would stop at its first line, so that is refused before anything is removed,
# installed, fetched or built.
source "$(dirname -- "$0")/outputs.sh"
check_stdout "the build's progress"

if [[ $# -gt 1 || ${1-} == -* ]]; then
  echo "usage: $0 [PREFIX] (WORKDIR, CORES and JOBS from the environment)" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(realpath -m -- "${1:-$root/build/fftw-sse2}")  # configure wants it absolute
jobs=${JOBS:-3}

default_workdir=0
if [[ -z ${WORKDIR:-} ]]; then
  WORKDIR=$root/build/fftw-sse2-work
  default_workdir=1
elif [[ -d $WORKDIR && -n $(ls -A -- "$WORKDIR") ]]; then
  echo "error: WORKDIR $WORKDIR is not empty: name a new or empty folder (the build takes" \
       "nothing of an earlier one, its source or builds)" >&2
  exit 2
fi
# The folders it writes, refused where they cannot be made or written in.
for output in "WORKDIR:$WORKDIR" "PREFIX:$prefix"; do
  if fault=$(folder_fault "${output#*:}"); then
    echo "error: ${output%%:*} ${output#*:}: $fault" >&2
    exit 2
  fi
done
# The default folder is this script's own: a build of an earlier run is not configured again.
((default_workdir == 0)) || rm -rf -- "$WORKDIR"

# The build's tools, by name, where one is missing.
missing=()
for tool in cc:gcc make:make nm:binutils dpkg-source:dpkg-dev xz:xz-utils; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if ((${#missing[@]})); then
  echo "installing the build's tools: ${missing[*]}"
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

mkdir -p -- "$WORKDIR"
work=$(realpath -m "$WORKDIR")
echo "building on cores $(taskset -pc $$ | sed 's/.*: //') with $jobs jobs in $work into $prefix"

src=$("$root/bench/tools/fetch_fftw_source.sh" "$work/source")

# SSE2 codelets only: every wider instruction set off; the threads library on (the threaded
# benchmarks set FFTW's thread count alike with the library's).
common=(--prefix="$prefix" --enable-shared --disable-static --enable-threads --enable-sse2
        --disable-avx --disable-avx2 --disable-avx512 --disable-avx-128-fma
        --disable-kcvi --disable-altivec --disable-vsx --disable-neon --disable-fortran
        --disable-doc)
for precision in double float; do
  build="$work/build-$precision"
  mkdir -p "$build"
  cd "$build"
  extra=()
  [[ $precision == float ]] && extra=(--enable-float)
  "$src/configure" "${common[@]}" "${extra[@]}" CFLAGS="-O3 -fomit-frame-pointer"
  make -j"$jobs"
  make install
done

# Check that the codelets are SSE2 only: no AVX codelet names in the libraries.
for lib in "$prefix"/lib/libfftw3.so "$prefix"/lib/libfftw3f.so; do
  if nm -D --defined-only "$lib" | grep -qi 'avx'; then
    echo "error: $lib has AVX codelets" >&2
    exit 1
  fi
done
echo "SSE2-only FFTW installed in $prefix"
