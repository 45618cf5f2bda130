#!/usr/bin/env bash
# Regenerates the tables of docs/PERFORMANCE.md: each table's side-by-side benchmarks run twice,
# once beside the machine-width peers (Debian's FFTW, OpenCV's own dispatch, loops compiled for the
# build machine) and once beside the same-width peers (the SSE2-only FFTW, OpenCV held to SSE,
# loops compiled for SSE4.1), then bench/tools/peer_table.py turns the two runs into the table,
# with the notes of bench/tools/bounds.tsv on the rows where the library trails.
# Not run by CI.
#
#   bench/tools/run_tables.sh [TABLE...]    TABLE: transforms conv1d conv2d filters vectors
#                                           (default: all of them)
#
# BUILD: the benchmark build on Debian's FFTW (default build/default); SSE2_BUILD: the same
# benchmarks configured with -DTORVEL_FFTW_PREFIX=<the prefix of build_fftw_sse2.sh> (default
# build/bench-sse2). Without that build, the same-width run takes BUILD's binary with the
# libraries of FFTW_SSE2 (default /work/fftw-sse2, the script's prefix) ahead of Debian's on the
# library path (the same sonames); without either it is left out. The run's context line "fftw"
# says which FFTW it loaded, "opencv" whether OpenCV is held to SSE. CORES: the cores both runs are
# pinned to (default 4-7: a four-thread team has a core each); OUT: where the JSON and the tables
# go (default bench-results); RUNS: machine, same or both (default): which of the two runs to
# make, the table taking the other's JSON from OUT when it is there. Idle OpenMP team members sleep (OMP_WAIT_POLICY=passive) so that a
# shared machine's other work does not wait on their spinning, on both sides alike.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build/default}
sse2_build=${SSE2_BUILD:-$root/build/bench-sse2}
fftw_sse2=${FFTW_SSE2:-/work/fftw-sse2}
runs=${RUNS:-both}
cores=${CORES:-4-7}
out=${OUT:-$root/bench-results}
mkdir -p "$out"
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
# FFTW's measured plans kept from run to run, one file per FFTW build.
export TORVEL_FFTW_WISDOM=${TORVEL_FFTW_WISDOM:-$out/fftw-wisdom}

tables=("$@")
[[ ${#tables[@]} -eq 0 ]] && tables=(transforms conv1d conv2d filters vectors)

filter_of() {
  case $1 in
    transforms) echo '^FftFwd_[A-Za-z0-9_]+/y8/' ;;
    conv1d) echo '^Conv1D_[0-9a-z]+/y8/' ;;
    conv2d) echo '^ConvValid/y8/' ;;
    filters) echo '^Filter(2D|Row|Column|[0-9]+u)[A-Za-z0-9_]*/y8/' ;;
    vectors)  # the operations that have plain loops beside them
      local ops
      ops=$("$build/bench/torvel_bench_t" --benchmark_list_tests | grep '/loop/native/' |
        cut -d/ -f1 | sort -u | paste -sd'|')
      echo "^($ops)/(y8|loop/y8|loop/native)/" ;;
    *) echo "unknown table $1" >&2; exit 2 ;;
  esac
}

run() {  # run BINARY OUTPUT [extra flags...]
  local bin=$1 json=$2
  shift 2
  taskset -c "$cores" "$bin" --benchmark_format=console --benchmark_out_format=json \
    --benchmark_out="$json" "$@"
}

for t in "${tables[@]}"; do
  filter=$(filter_of "$t")
  echo "== $t ($(uptime | sed 's/.*load average/load average/'))"
  if [[ $t == vectors ]]; then  # the loops' widths are compiled in: one run has both
    run "$build/bench/torvel_bench_t" "$out/$t.json" --benchmark_filter="$filter" \
      --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
      --benchmark_min_time=0.05
    python3 "$root/bench/tools/peer_table.py" --path y8 "$out/$t.json" > "$out/$t.md"
    continue
  fi
  if [[ $runs != same ]]; then
    run "$build/bench/torvel_bench_t" "$out/$t.default.json" --benchmark_filter="$filter"
  fi
  same=()
  held=AVX512F,AVX2,FMA3,FP16,AVX,POPCNT
  if [[ $runs == machine ]]; then
    [[ -e $out/$t.same.json ]] && same=(--same-width "$out/$t.same.json")
  elif [[ -x $sse2_build/bench/torvel_bench_t ]]; then
    TORVEL_BENCH_SAME_WIDTH=1 OPENCV_CPU_DISABLE=$held \
      run "$sse2_build/bench/torvel_bench_t" "$out/$t.same.json" --benchmark_filter="$filter"
    same=(--same-width "$out/$t.same.json")
  elif [[ -e $fftw_sse2/lib/libfftw3f.so.3 ]]; then
    TORVEL_BENCH_SAME_WIDTH=1 OPENCV_CPU_DISABLE=$held \
      LD_LIBRARY_PATH="$fftw_sse2/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
      run "$build/bench/torvel_bench_t" "$out/$t.same.json" --benchmark_filter="$filter"
    same=(--same-width "$out/$t.same.json")
  fi
  python3 "$root/bench/tools/peer_table.py" --sides "$out/$t.default.json" "${same[@]}" \
    --bounds "$root/bench/tools/bounds.tsv" > "$out/$t.md"
  echo "   table: $out/$t.md"
done
