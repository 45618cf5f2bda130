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
# Needs root for apt. The source comes from the archive the machine installs FFTW from: after an
# apt-get update, bench/tools/apt_sources.py asks apt which configured archives serve the
# candidate of libfftw3-dev and gives a deb-src entry for each URI, suite and component of them
# that has none (with the key of its deb entry), which the script adds in
# /etc/apt/sources.list.d/torvel-fftw-deb-src.sources, running apt-get update again only when it
# added one; no other vendor's repository gets one. Where apt knows no archive of FFTW, it stops
# before writing anything and says what to add. Then it installs the package's build dependencies,
# fetches the source with `apt-get source`, and builds the double and single precisions with the
# threads library. CORES (default 2-7) are the cores every step runs on, the source's unpacking,
# configure, make and its install alike: the script starts itself again under `taskset -c CORES`,
# and every process it starts inherits that. JOBS (default 3) is make's job count.
set -euo pipefail

cores=${CORES:-2-7}
if [[ ${TORVEL_FFTW_PINNED:-} != "$cores" ]]; then
  TORVEL_FFTW_PINNED=$cores exec taskset -c "$cores" "$0" "$@"
fi

root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(realpath -m "${1:-$root/build/fftw-sse2}")  # configure wants it absolute
jobs=${JOBS:-3}

# apt_sources.py asks apt, which answers from the lists: a fresh machine has none yet.
apt-get update
# deb-src entries for the archives that serve FFTW and have none; apt_sources.py prints nothing
# when all have one, and fails with its message, writing nothing, when apt knows none.
sources=$(python3 "$root/bench/tools/apt_sources.py")
if [[ -n $sources ]]; then
  own=/etc/apt/sources.list.d/torvel-fftw-deb-src.sources
  {
    [[ -s $own ]] && echo
    echo "# deb-src entries of the archives that serve FFTW (bench/tools/build_fftw_sse2.sh)"
    echo "$sources"
  } >>"$own"
  echo "added to $own:"
  echo "$sources"
  apt-get update
fi
apt-get build-dep -y fftw3

work=${WORKDIR:-$(mktemp -d /tmp/fftw-sse2-build.XXXXXX)}
echo "building on cores $(taskset -pc $$ | sed 's/.*: //') with $jobs jobs in $work into $prefix"

cd "$work"
apt-get source fftw3
src=$(find . -maxdepth 1 -type d -name 'fftw3-*' | head -n1)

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
  "$work/$src/configure" "${common[@]}" "${extra[@]}" CFLAGS="-O3 -fomit-frame-pointer"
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
