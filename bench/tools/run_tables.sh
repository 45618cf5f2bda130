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
# says which FFTW it loaded, "opencv" whether OpenCV is held to SSE. CORES: the cores the threaded
# cases run on (default 2-7: cores 0 and 1 are kept for CI's timing runs, and a four-thread team
# has a core each); CORE: the one core the one-thread cases run on (default 7); ONLY: an extended
# regular expression that narrows a table to the cases whose names match it, for example
# ONLY='^(Filter2D_C|FilterRow32f)' for the float filters; OUT: where the JSON and the tables go
# (default bench-results); RUNS: machine, same or both (default): which of the two runs to make,
# the table taking the other's JSON from OUT when it is there. Idle OpenMP team members sleep
# (OMP_WAIT_POLICY=passive) so that a shared machine's other work does not wait on their spinning,
# on both sides alike.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build/default}
sse2_build=${SSE2_BUILD:-$root/build/bench-sse2}
fftw_sse2=${FFTW_SSE2:-/work/fftw-sse2}
runs=${RUNS:-both}
cores=${CORES:-2-7}
core=${CORE:-7}
only=${ONLY:-.}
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

# The vector operations timed side by side with their peers (support/side_by_side.h) rather than
# beside plain loops of their own: the exponent, whose strongest peer is libmvec's vector exp.
vector_sides='^Exp_64f/y8/'

# cases BINARY FILTER: the names of the cases FILTER and ONLY select, one a line.
cases() {
  "$1" --benchmark_list_tests --benchmark_filter="$2" | grep -E -- "$only" || true
}

# run BINARY OUTPUT NAMES [extra flags...]: the cases NAMES lists, the one-thread ones pinned to
# CORE, those of more threads (a "threads:N" argument above 1) to CORES, in two processes whose
# results OUTPUT holds together.
run() {
  local bin=$1 json=$2 names=$3 one many parts=()
  shift 3
  local threaded='/threads:([2-9]|[1-9][0-9]+)/'
  one=$(grep -Ev "$threaded" <<<"$names" || true)
  many=$(grep -E "$threaded" <<<"$names" || true)
  if [[ -n $one ]]; then
    taskset -c "$core" "$bin" --benchmark_format=console --benchmark_out_format=json \
      --benchmark_out="$json.one" --benchmark_filter="^($(paste -sd'|' <<<"$one"))\$" "$@"
    parts+=("$json.one")
  fi
  if [[ -n $many ]]; then
    taskset -c "$cores" "$bin" --benchmark_format=console --benchmark_out_format=json \
      --benchmark_out="$json.many" --benchmark_filter="^($(paste -sd'|' <<<"$many"))\$" "$@"
    parts+=("$json.many")
  fi
  python3 - "$json" "${parts[@]}" <<'PY'
import json, sys
runs = [json.load(open(p)) for p in sys.argv[2:]]
merged = dict(runs[0], benchmarks=[b for r in runs for b in r["benchmarks"]])
json.dump(merged, open(sys.argv[1], "w"), indent=1)
PY
  rm -f "${parts[@]}"
}

# sides TABLE FILTER: the side-by-side cases FILTER selects, run beside the machine-width peers
# (TABLE.default.json) and the same-width ones (TABLE.same.json); their table goes to stdout, the
# runs' own output to stderr.
sides() {
  local t=$1 names same=() held=AVX512F,AVX2,FMA3,FP16,AVX,POPCNT
  names=$(cases "$build/bench/torvel_bench_t" "$2")
  if [[ -z $names ]]; then
    echo "   no cases of $t match" >&2
    return 0
  fi
  if [[ $runs != same ]]; then
    run "$build/bench/torvel_bench_t" "$out/$t.default.json" "$names" >&2
  fi
  if [[ $runs == machine ]]; then
    [[ -e $out/$t.same.json ]] && same=(--same-width "$out/$t.same.json")
  elif [[ -x $sse2_build/bench/torvel_bench_t ]]; then
    TORVEL_BENCH_SAME_WIDTH=1 OPENCV_CPU_DISABLE=$held \
      run "$sse2_build/bench/torvel_bench_t" "$out/$t.same.json" "$names" >&2
    same=(--same-width "$out/$t.same.json")
  elif [[ -e $fftw_sse2/lib/libfftw3f.so.3 ]]; then
    TORVEL_BENCH_SAME_WIDTH=1 OPENCV_CPU_DISABLE=$held \
      LD_LIBRARY_PATH="$fftw_sse2/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
      run "$build/bench/torvel_bench_t" "$out/$t.same.json" "$names" >&2
    same=(--same-width "$out/$t.same.json")
  fi
  python3 "$root/bench/tools/peer_table.py" --sides "$out/$t.default.json" "${same[@]}" \
    --bounds "$root/bench/tools/bounds.tsv"
}

for t in "${tables[@]}"; do
  filter=$(filter_of "$t")
  echo "== $t ($(uptime | sed 's/.*load average/load average/'))"
  if [[ $t == vectors ]]; then  # the loops' widths are compiled in: one run has both
    names=$(cases "$build/bench/torvel_bench_t" "$filter")
    {
      if [[ $runs != same && -n $names ]]; then
        run "$build/bench/torvel_bench_t" "$out/$t.json" "$names" --benchmark_repetitions=9 \
          --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 >&2
        python3 "$root/bench/tools/peer_table.py" --path y8 "$out/$t.json"
        echo
      fi
      sides "$t.sides" "$vector_sides"
    } > "$out/$t.md"
  else
    sides "$t" "$filter" > "$out/$t.md"
  fi
  echo "   table: $out/$t.md"
done
