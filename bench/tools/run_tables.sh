#!/usr/bin/env bash
# Measures a sitting of the tables of docs/PERFORMANCE.md (docs/BENCHMARKING.md says how): each
# table's side-by-side benchmarks run twice, once beside the machine-width peers (Debian's FFTW,
# OpenCV's own dispatch, loops compiled for the build machine) and once beside the same-width
# peers (the SSE2-only FFTW, OpenCV held to SSE, loops compiled for SSE4.1), then
# bench/tools/peer_table.py turns the two runs into the table, with the notes of
# bench/tools/bounds.tsv on the rows where the library trails.
# Not run by CI.
#
#   bench/tools/run_tables.sh [TABLE...]    TABLE: transforms conv1d conv2d filters reductions
#                                           vectors (default: all of them)
#   bench/tools/run_tables.sh probes        the quiet values of the state probes (State below)
#   bench/tools/run_tables.sh dry-run [TABLE...]   the binaries each table's two runs would take
#                                           (and the line below; "(missing)" beside one not
#                                           built, and status 1), nothing run
#
# BUILD: the benchmark build on Debian's FFTW (default build/default); SSE2_BUILD: the same
# benchmarks configured with -DTORVEL_FFTW_PREFIX=<the prefix of build_fftw_sse2.sh> (default
# build/bench-sse2). Without that build, the same-width run takes BUILD's binary with the
# libraries of FFTW_SSE2 (default build/fftw-sse2, the script's prefix) ahead of Debian's on the
# library path (the same sonames). Without either, the same-width runs of the tables whose peer is
# FFTW (transforms, conv1d, conv2d) are left out, and the script says which in one line at its
# start, with how to build what they need; the filters, reductions and vectors, whose same-width
# peers need no FFTW, run theirs on BUILD's binary as it is (their context line then names Debian's
# FFTW, which none of their cases calls). The run's context lines say which FFTW it loaded and
# the instruction sets of its codelets, OpenCV's dispatch and whether it is held to SSE, and the
# plain loops' instruction sets. CORES: the cores the threaded cases run on
# (default 2-7: cores 0 and 1 are kept for CI's timing runs, and a four-thread team has a core
# each); CORE: the one core the one-thread cases run on (default 7); ONLY: an extended regular
# expression that narrows a table to the cases whose names match it, for example
# ONLY='^(Filter2D_C|FilterRow32f)' for the float filters; OUT: where the JSON and the tables go
# (default bench-results; one that cannot be made or written in is refused before anything runs);
# RUNS: machine, same or both (default): which of the two runs to make, the table taking the
# other's JSON from OUT when it is there. PLACEMENT: where the cases' buffers
# lie (TORVEL_BENCH_PLACEMENT of bench/support/bench_paths.h, STEP or STEP+FIRST in bytes; default
# 1024+0: buffer k of a case k KiB into its page, modulo 4 KiB), recorded in sitting.json and in
# each table's sitting line. Idle OpenMP team members sleep (OMP_WAIT_POLICY=passive) so that a
# shared machine's other work does not wait on their spinning, on both sides alike.
#
# Processes. A process can differ from the next in ways its rounds do not show (which plan FFTW
# measured fastest, which peer form it chose, a spell of the shared host's core state longer than
# a case can wait out: support/side_by_side.h), so each run is made PROCESSES times (default 5, at
# least 1), each time in a fresh process, the machine-width and the same-width process taking
# turns, into <OUT>/<table>.default.<n>.json and <OUT>/<table>.same.<n>.json; the table takes
# per row the median over the processes of each one's median ratio, gives the range of the
# processes' medians beside the quartiles within them, and marks the rows whose processes' medians
# differ by more than 0.1 (peer_table.py).
#
# Plans. FFTW's peers run its strongest plans (bench/support/fft_bench.h): each form planned with
# FFTW_MEASURE and with FFTW_PATIENT, the faster of the two kept (the 1D convolution's block length
# chosen among FFTW_MEASURE plans, the chosen one then planned again), a plan on several threads
# given at most TORVEL_FFTW_TEAM_PLAN_S (default 30) seconds of FFTW_PATIENT;
# TORVEL_FFTW_PLANNER=measure keeps to FFTW_MEASURE. FFTW_PATIENT plans take long to make: by their
# planning times here about 23 minutes of a first one-thread transform process at the machine's
# width (the orders 18 and 20 most of it), up to 13 of a 1D convolution's, against about a minute
# with FFTW_MEASURE (docs/BENCHMARKING.md). So every table keeps plans within its run by default
# (PLANS=run): each process starts from the plans of the earlier processes of the same table run
# whose load check and state probes passed (TORVEL_FFTW_WISDOM, a file per FFTW build in
# <OUT>/<table>.plans, emptied when the table starts) and adds its own only when both pass, so no
# plan made at a loaded moment, or in an earlier run of the table (but as PLANS_FROM below says),
# carries over; the first process
# of each width makes them, the later ones take them. Which form a peer takes (FFTW's block length,
# its plan on the threads or on one) is still chosen by timing in every process. PLANS=process
# plans afresh in every process, so that the processes of a row also sample which plan FFTW's
# planner found fastest, at the first process's planning time in each. PLANS_FROM=FOLDER starts
# each table's run from the plans an earlier run kept in FOLDER/<table>.plans (another sitting's
# OUT), kept there under the same rules, instead of from none: for the widths whose plans it finds
# there, a later sitting then spends seconds on planning where a table's first processes spend up
# to about half an hour a width (the machine-width transform table here: 2.5 minutes in all,
# against 58 for the run that made its plans; a width it finds none for is planned afresh), and
# which form wins is still timed afresh.
#
# Load. Each run of cases (one process for a table's one-thread cases, one for those of more
# threads) needs as many free cores as its threads: the machine's cores less the 1-minute load
# average before it starts, and less the mean count of other runnable threads while it runs
# (sampled each second from /proc; the benchmark's own threads are not counted, and the load
# average after a run includes them). Before a run the script waits up to LOAD_WAIT seconds
# (default 600) for the load average to leave enough; a run that starts without enough is not
# made, one whose sampled load left too few is discarded, and the rows of either read "not
# measured" with the load that stopped them (a row counts the processes that measured it). FORCE=1
# runs and keeps them all the same, and the table says so. Each table starts with the load average
# before and after it and, per run, what the sampling found.
#
# State. A shared host runs in states that last a process, a table run or a day, which slow the
# library and its peers unequally and which the per-round probe cannot see (it compares rounds
# within a process). Every benchmark process measures three probes of fixed work at its start and at
# its end (support/state_probes.h: a dependent MAXPD chain, a dependent ADDSD chain, a copy of 64
# MiB), and the script holds them to the values this processor model gives on a quiet machine
# (QUIET_STATE, default bench/tools/quiet_state.tsv, keyed by /proc/cpuinfo's model name, family and
# model; machine_state.py). A process one of whose probes reads more than STATE_TOLERANCE slower
# than quiet (a fraction for every probe, then PROBE=fraction where one differs; default
# 0.15,copy=0.5: on a quiet machine the chains read up to 1.10 times their quiet value, the copy,
# which the host's other memory traffic moves, 1.45 times), at its start or at its end, is discarded
# like one whose load left too few cores: its rows read "not measured", its FFTW plans are not kept,
# and what it measured is kept beside the table as <the process's JSON>.discarded-N (N counting its
# tries), so that what such a state does to the ratios can be read afterwards (peer_table.py reads
# these files only when named). Before each process the script runs the probes alone in a process on
# the same cores and waits up to STATE_WAIT seconds (default 600) for them to read quiet (a process
# that cannot start so is not made); a process discarded after it ran, for its state or its load, is
# made again after RETRY_WAIT seconds (default 60), up to RETRIES times (default 2). FORCE=1 keeps
# them all. On a machine without a reference every process is kept and the table says so. Each table
# gives, per process, its probes over the quiet values beside its load. `run_tables.sh probes`
# measures the quiet values instead of a table: the probes alone in PROCESSES fresh processes
# (default 12), taking turns on CORE and on CORES, PROBE_GAP seconds apart (default 20), and writes
# per probe the median over them of each one's least reading into QUIET_STATE (run it with nothing
# else running), with each process's probes over it and their spread in <OUT>/probes.md.
#
# Sittings. <OUT>/sitting.json records the sitting: the date and time, the machine (processor,
# kernel, cores), the quiet reference and tolerance, and per table run its start, end and load.
# peer_table.py --sittings sets the folders of several sittings side by side (docs/BENCHMARKING.md).
set -euo pipefail

# The whole script is one compound command, read and parsed before any of it runs: a table run
# takes an hour or more, and bash otherwise reads a script as it goes, so an edit of this file
# during a run (a checkout, a rebase) would run the rest of it from shifted offsets.
{
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/tools/outputs.sh"
build=${BUILD:-$root/build/default}
sse2_build=${SSE2_BUILD:-$root/build/bench-sse2}
fftw_sse2=${FFTW_SSE2:-$root/build/fftw-sse2}
runs=${RUNS:-both}
cores=${CORES:-2-7}
core=${CORE:-7}
only=${ONLY:-.}
out=${OUT:-$root/bench-results}
load_wait=${LOAD_WAIT:-600}
force=${FORCE:-0}
processes=${PROCESSES:-5}
[[ ${1:-} == probes ]] && processes=${PROCESSES:-12}
quiet_file=${QUIET_STATE:-$root/bench/tools/quiet_state.tsv}
tolerance=${STATE_TOLERANCE:-0.15,copy=0.5}
state_wait=${STATE_WAIT:-600}
retry_wait=${RETRY_WAIT:-60}
retries=${RETRIES:-2}
[[ $runs == machine || $runs == same || $runs == both ]] ||
  { echo "RUNS must be machine, same or both, not $runs" >&2; exit 2; }
[[ -z ${PLANS:-} || $PLANS == run || $PLANS == process ]] ||
  { echo "PLANS must be run or process" >&2; exit 2; }
[[ -z ${PLANS_FROM:-} || -d $PLANS_FROM ]] ||
  { echo "PLANS_FROM must be a folder" >&2; exit 2; }
[[ -z ${PLANS_FROM:-} || ${PLANS:-run} == run ]] ||
  { echo "PLANS_FROM needs PLANS=run" >&2; exit 2; }
[[ -n ${PLANS_FROM:-} ]] && PLANS_FROM=$(cd "$PLANS_FROM" && pwd) && export PLANS_FROM
((processes >= 1)) || { echo "PROCESSES must be 1 or more" >&2; exit 2; }
machine_cores=$(getconf _NPROCESSORS_ONLN)
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}
[[ -n ${PLACEMENT:-} ]] && export TORVEL_BENCH_PLACEMENT=$PLACEMENT
# No plans from outside the table run (see Plans above).
unset TORVEL_FFTW_WISDOM

dry_run=0
[[ ${1:-} == dry-run ]] && dry_run=1 && shift
tables=("$@")
[[ ${#tables[@]} -eq 0 ]] && tables=(transforms conv1d conv2d filters reductions vectors)
# The tables whose same-width peer is FFTW (transform_bench.cpp, conv_1d_bench.cpp and
# conv_bench.cpp of bench/): their same-width run needs the SSE2-only FFTW. The same-width peers of
# the others (the loops compiled for SSE4.1, the reductions in SSE intrinsics, libmvec's SSE
# exponent, OpenCV held to SSE) need no FFTW, and none of their cases calls one.
fftw_tables=" transforms conv1d conv2d "

# state COMMAND ARGS...: machine_state.py with the reference and tolerance above.
state() {
  local command=$1
  shift
  python3 "$root/bench/tools/machine_state.py" "$command" --quiet-file "$quiet_file" \
    --tolerance "$tolerance" "$@"
}

# probe_only CPUS BINARY STATE: the state probes alone, in a process of BINARY on CPUS that runs
# no case, into the file STATE.
probe_only() {
  TORVEL_BENCH_STATE_FILE=$3 taskset -c "$1" "$2" --benchmark_filter='^$' >/dev/null 2>&1
}

# no_probes BINARY FILE...: stops the script, removing FILE..., where machine_state.py check
# refused (status 2, its line on stderr) the state file a process of BINARY left: no probes in it
# (TORVEL_BENCH_STATE_PROBES=0 leaves them out).
no_probes() {
  echo "run_tables.sh: stopped: $1 left no state probes that machine_state.py reads" >&2
  rm -rf "${@:2}"
  exit 2
}

# quiet_now STATE BINARY: whether the probes a process of BINARY left in STATE read quiet.
quiet_now() {
  local rc=0
  state check "$1" --gate || rc=$?
  ((rc < 2)) || no_probes "$2" "$1"
  return "$rc"
}

filter_of() {
  case $1 in
    transforms) echo '^FftFwd_[A-Za-z0-9_]+/y8/' ;;
    conv1d) echo '^Conv1D_[0-9a-z]+/y8/' ;;
    conv2d) echo '^ConvValid/y8/' ;;
    filters) echo '^Filter(2D|Row|Column|[0-9]+u)[A-Za-z0-9_]*/y8/' ;;
    reductions) echo '^(Sum|Mean|Max|MaxIndx|MinMax|MinMaxIndx|DotProd)_[0-9a-z]+(_[A-Za-z]+)?/y8/' ;;
    # The operations beside their plain loops (bench_paths.h), and the exponent beside libmvec.
    vectors) echo '^([A-Za-z0-9_]+/y8/sides/|Exp_64f/y8/)' ;;
    *) echo "unknown table $1" >&2; exit 2 ;;
  esac
}

# cases BINARY FILTER: the names of the cases FILTER and ONLY select, one a line.
cases() {
  "$1" --benchmark_list_tests --benchmark_filter="$2" | grep -E -- "$only" || true
}

load_average() {
  local one rest
  read -r one rest </proc/loadavg
  echo "$one"
}

# enough LOAD NEED: whether the machine's cores less LOAD leave NEED.
enough() {
  awk -v c="$machine_cores" -v l="$1" -v n="$2" 'BEGIN { exit !(c - l >= n) }'
}

# sample_others PID FILE: each second while PID runs, the runnable threads of the machine less
# PID's own and this shell's, one count a line.
sample_others() {
  local pid=$1 file=$2 running rest state own t
  while kill -0 "$pid" 2>/dev/null; do
    read -r _ _ _ running rest </proc/loadavg
    own=0
    for t in /proc/"$pid"/task/*/stat; do
      if read -r _ _ state rest <"$t" 2>/dev/null && [[ $state == R ]]; then
        own=$((own + 1))
      fi
    done
    echo $((${running%/*} - own - 1)) >>"$file"
    sleep 1
  done
}

# not_measured OUTPUT NAMES REASON: OUTPUT holds the cases NAMES lists as not measured.
not_measured() {
  NAMES=$2 python3 - "$1" "$3" <<'PY'
import json, os, sys
names = [n for n in os.environ["NAMES"].split("\n") if n]
json.dump({"context": {}, "benchmarks": [
    {"name": n, "run_name": n, "run_type": "iteration", "error_occurred": True,
     "error_message": "not measured: " + sys.argv[2]} for n in names]},
    open(sys.argv[1], "w"), indent=1)
PY
}

# attempt WHAT CPUS NEED BINARY OUTPUT NAMES [extra flags...]: the cases NAMES lists on CPUS into
# OUTPUT under the load and state rules above; a line on its load and state goes to LOAD_NOTES, a
# record of its probes to OUTPUT.state. Status 1 where the process ran and was discarded.
attempt() {
  local what=$1 cpus=$2 need=$3 bin=$4 json=$5 names=$6 before after samples pid sampler rc=0
  local mean peak verdict="" probes check reason load_off="" discarded=0
  shift 6
  local waited=0
  while ! enough "$(load_average)" "$need" && ((waited < load_wait)); do
    sleep 10
    waited=$((waited + 10))
  done
  before=$(load_average)
  if ! enough "$before" "$need"; then
    if [[ $force != 1 ]]; then
      echo "- $what: not measured: load average $before (after waiting ${waited} s) left fewer" \
        "than the $need free cores of $machine_cores it needs" >>"$LOAD_NOTES"
      not_measured "$json" "$names" "load average $before left fewer than $need free cores"
      return 0
    fi
    verdict=" (forced: fewer free cores than it needs)"
  fi
  # The probes alone on the same cores, until they read quiet (at once where this machine has no
  # quiet reference).
  probes=$(mktemp)
  local state_waited=0 state_note=""
  until { probe_only "$cpus" "$bin" "$probes" || true; } && quiet_now "$probes" "$bin"; do
    if ((state_waited >= state_wait)); then
      reason=$(state check "$probes" --what "$what (not made)" --record "$json.state" |
        sed -n 2p) || true
      rm -f "$probes"
      if [[ $force != 1 ]]; then
        echo "- $what: not measured: after waiting ${state_waited} s, $reason" >>"$LOAD_NOTES"
        not_measured "$json" "$names" "after waiting ${state_waited} s, $reason"
        return 0
      fi
      verdict+=" (forced: $reason before it started)"
      break
    fi
    sleep 10
    state_waited=$((state_waited + 10))
  done
  ((state_waited == 0)) || state_note="; waited ${state_waited} s for a quiet state"
  samples=$(mktemp)
  # The process reads the plans kept so far and writes them back with its own, into a copy that
  # is kept only if its load and state checks pass.
  local wisdom=""
  if [[ -n ${PLANS_DIR:-} ]]; then
    wisdom=$(mktemp -d)
    cp -r "$PLANS_DIR"/. "$wisdom"/
  fi
  rm -f "$probes"  # the process writes its own probes there at exit
  TORVEL_BENCH_STATE_FILE=$probes TORVEL_FFTW_WISDOM=${wisdom:+$wisdom/plans} \
    taskset -c "$cpus" "$bin" \
    --benchmark_format=console --benchmark_out_format=json \
    --benchmark_out="$json" --benchmark_filter="^($(paste -sd'|' <<<"$names"))\$" "$@" &
  pid=$!
  sample_others "$pid" "$samples" &
  sampler=$!
  wait "$pid" || rc=$?
  wait "$sampler" || true
  ((rc == 0)) || exit "$rc"
  after=$(load_average)
  read -r mean peak < <(awk '{ s += $1; if (NR == 1 || $1 > p) p = $1 }
    END { if (NR) printf "%.2f %d\n", s / NR, p; else print "0.00 0" }' "$samples")
  rm -f "$samples"
  enough "$mean" "$need" ||
    load_off="$mean other threads ran beside it, fewer than $need cores free"
  local flags=()
  [[ -n $load_off ]] && flags+=(--load-off "$load_off")
  [[ $force == 1 ]] && flags+=(--force)
  check=$(state check "$probes" --what "$what" --record "$json.state" "${flags[@]}") ||
    discarded=$?
  ((discarded < 2)) || no_probes "$bin" "$probes" ${wisdom:+"$wisdom"}
  rm -f "$probes"
  reason=$(sed -n 2p <<<"$check")
  if ((discarded)); then
    verdict=" (discarded: $reason)"
    local n=1
    while [[ -e $json.discarded-$n ]]; do n=$((n + 1)); done
    [[ -e $json ]] && cp "$json" "$json.discarded-$n"
    not_measured "$json" "$names" "$reason"
  elif [[ -n $reason ]]; then
    verdict+=" (forced: $reason)"
  fi
  if [[ -n $wisdom ]]; then
    [[ -z $verdict ]] && cp -r "$wisdom"/. "$PLANS_DIR"/
    rm -rf "$wisdom"
  fi
  echo "- $what, $need of $machine_cores cores needed: load average $before before, $after after;" \
    "other runnable threads while it ran: mean $mean, peak $peak$state_note;" \
    "$(head -n1 <<<"$check")$verdict" >>"$LOAD_NOTES"
  return "$discarded"
}

# part WHAT CPUS NEED BINARY OUTPUT NAMES [extra flags...]: attempt, made again after RETRY_WAIT
# seconds while it is discarded, up to RETRIES times.
part() {
  local what=$1 tries=0 again=""
  shift
  until attempt "$what$again" "$@"; do
    ((++tries <= retries)) || return 0
    again=", made again ($tries of $retries)"
    sleep "$retry_wait"
  done
}

# run WHAT BINARY OUTPUT NAMES [extra flags...]: the cases NAMES lists, the one-thread ones pinned
# to CORE, those of more threads (a "threads:N" argument above 1) to CORES, in two processes whose
# results OUTPUT holds together.
run() {
  local what=$1 bin=$2 json=$3 names=$4 one many need parts=()
  shift 4
  local threaded='/threads:([2-9]|[1-9][0-9]+)/'
  one=$(grep -Ev "$threaded" <<<"$names" || true)
  many=$(grep -E "$threaded" <<<"$names" || true)
  if [[ -n $one ]]; then
    part "$what, one thread (core $core)" "$core" 1 "$bin" "$json.one" "$one" "$@"
    parts+=("$json.one")
  fi
  if [[ -n $many ]]; then
    need=$(grep -oE 'threads:[0-9]+' <<<"$many" | cut -d: -f2 | sort -n | tail -n1)
    part "$what, $need threads (cores $cores)" "$cores" "$need" "$bin" "$json.many" "$many" "$@"
    parts+=("$json.many")
  fi
  # One JSON file of the run, with the records of its processes' probes (state_probes).
  python3 - "$json" "${parts[@]}" <<'PY'
import json, os, sys
runs = [json.load(open(p)) for p in sys.argv[2:]]
context = next((r["context"] for r in runs if r["context"]), {})
records = [json.loads(line) for p in sys.argv[2:] if os.path.exists(p + ".state")
           for line in open(p + ".state") if line.strip()]
merged = dict(runs[0], context=context, benchmarks=[b for r in runs for b in r["benchmarks"]],
              state_probes=records)
json.dump(merged, open(sys.argv[1], "w"), indent=1)
PY
  local p
  for p in "${parts[@]}"; do rm -f "$p" "$p.state"; done
}

# same_width TABLE: sets same_bin and same_libs to the binary TABLE's same-width run takes and the
# library path it runs with: SSE2_BUILD's binary, else BUILD's with FFTW_SSE2's libraries first on
# the path, else, where TABLE's same-width peers need no FFTW, BUILD's binary as it is; same_bin is
# empty where the run is left out (RUNS=machine, or no SSE2-only FFTW for a table that needs it).
same_width() {
  same_bin="" same_libs=${LD_LIBRARY_PATH:-}
  [[ $runs == machine ]] && return 0
  if [[ -x $sse2_build/bench/torvel_bench_t ]]; then
    same_bin=$sse2_build/bench/torvel_bench_t
  elif [[ -e $fftw_sse2/lib/libfftw3f.so.3 ]]; then
    same_bin=$build/bench/torvel_bench_t
    same_libs=$fftw_sse2/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  elif [[ $fftw_tables != *" $1 "* ]]; then
    same_bin=$build/bench/torvel_bench_t
  fi
}

# sides TABLE FILTER: the side-by-side cases FILTER selects, run PROCESSES times beside the
# machine-width peers (TABLE.default.P.json) and the same-width ones (TABLE.same.P.json), taking
# turns; their table goes to stdout, the runs' own output to stderr.
sides() {
  local t=$1 names p same_bin same_libs
  local held=AVX512F,AVX512-COMMON,AVX512-SKX,AVX2,FMA3,FP16,AVX,POPCNT
  names=$(cases "$build/bench/torvel_bench_t" "$2")
  if [[ -z $names ]]; then
    echo "   no cases of $t match" >&2
    return 0
  fi
  same_width "$t"
  [[ $runs != same ]] && rm -f "$out/$t".default.[0-9]*.json "$out/$t".default.[0-9]*.discarded-*
  [[ -n $same_bin ]] && rm -f "$out/$t".same.[0-9]*.json "$out/$t".same.[0-9]*.discarded-*
  if [[ ${PLANS:-run} == run ]]; then
    export PLANS_DIR=$out/$t.plans
    rm -rf "$PLANS_DIR"
    mkdir -p "$PLANS_DIR"
    if [[ -n ${PLANS_FROM:-} && -d $PLANS_FROM/$t.plans ]]; then
      cp -r "$PLANS_FROM/$t.plans"/. "$PLANS_DIR"/
    fi
  else
    unset PLANS_DIR
  fi
  for ((p = 1; p <= processes; p++)); do
    if [[ $runs != same ]]; then
      run "machine width, process $p of $processes" "$build/bench/torvel_bench_t" \
        "$out/$t.default.$p.json" "$names" >&2
    fi
    if [[ -n $same_bin ]]; then
      TORVEL_BENCH_SAME_WIDTH=1 OPENCV_CPU_DISABLE=$held LD_LIBRARY_PATH=$same_libs \
        run "same width, process $p of $processes" "$same_bin" "$out/$t.same.$p.json" \
        "$names" >&2
    fi
  done
  # RUNS=machine takes the same-width processes already in OUT, RUNS=same the machine-width ones;
  # a folder without them gives a table of one width.
  local machine=("$out/$t".default.[0-9]*.json) same=("$out/$t".same.[0-9]*.json) args=()
  [[ -e ${machine[0]} ]] && args+=(--sides "${machine[@]}")
  [[ -e ${same[0]} ]] && args+=(--same-width "${same[@]}")
  python3 "$root/bench/tools/peer_table.py" "${args[@]}" --bounds "$root/bench/tools/bounds.tsv"
}

# BUILD's binary lists every table's cases and runs the probes: without it a run stops at once with
# this line, and the dry run says it, writes "(missing)" beside the binary and exits 1.
missing=""
if [[ ! -x $build/bench/torvel_bench_t ]]; then
  echo "run_tables.sh: no benchmark binary $build/bench/torvel_bench_t (BUILD): build the" \
    "benchmarks first" >&2
  ((dry_run)) || exit 2
  missing=" (missing)"
fi

# One line first where a table's same-width run is left out for want of the SSE2-only FFTW.
if [[ ${tables[0]} != probes ]]; then
  left=()
  for t in "${tables[@]}"; do
    filter_of "$t" >/dev/null
    same_width "$t"
    [[ $runs == machine || -n $same_bin ]] || left+=("$t")
  done
  if ((${#left[@]})); then
    echo "same width left out for ${left[*]}: their same-width peer, the SSE2-only FFTW, is" \
      "neither $sse2_build/bench/torvel_bench_t nor in $fftw_sse2/lib" \
      "(bench/tools/build_fftw_sse2.sh builds it into build/fftw-sse2, run_tables.sh takes it" \
      "from there; the other tables' same-width runs need none)"
  fi
fi

# dry-run: the binaries each table's two runs would take, nothing run.
if ((dry_run)); then
  for t in "${tables[@]}"; do
    same_width "$t"
    machine_run="$build/bench/torvel_bench_t$missing"
    [[ $runs == same ]] && machine_run="not made (RUNS=same)"
    same_run="left out"
    [[ $runs == machine ]] && same_run="not made (RUNS=machine)"
    [[ -n $same_bin ]] && same_run=$same_bin
    [[ $same_bin == "$build/bench/torvel_bench_t" ]] && same_run+=$missing
    [[ -n $same_bin && $same_libs != "${LD_LIBRARY_PATH:-}" ]] &&
      same_run+=" with LD_LIBRARY_PATH=$same_libs"
    echo "$t: machine width $machine_run; same width $same_run"
  done
  [[ -z $missing ]] || exit 1
  exit 0
fi

if fault=$(folder_fault "$out"); then
  echo "run_tables.sh: OUT $out: $fault" >&2
  exit 2
fi
mkdir -p "$out"
# probes: the quiet values of this machine's probes (State above), into QUIET_STATE.
if [[ ${tables[0]} == probes ]]; then
  mkdir -p "$out/probes"
  rm -f "$out"/probes/*.json
  {
    for ((p = 1; p <= processes; p++)); do
      cpus=$cores
      ((p % 2 == 0)) || cpus=$core
      echo "- $p.json: cores $cpus, load average $(load_average) before"
      probe_only "$cpus" "$build/bench/torvel_bench_t" "$out/probes/$p.json"
      ((p == processes)) || sleep "${PROBE_GAP:-20}"
    done
    echo
    mapfile -t files < <(ls "$out"/probes/*.json | sort -V)
    state quiet "${files[@]}" --write
  } | tee "$out/probes.md"
  exit 0
fi

state sitting "$out" --tables "${tables[@]}"
for t in "${tables[@]}"; do
  filter=$(filter_of "$t")
  before=$(load_average)
  echo "== $t (load average $before)"
  export LOAD_NOTES=$out/$t.load
  : >"$LOAD_NOTES"
  sides "$t" "$filter" >"$out/$t.body"
  {
    echo "Load average (1 minute, $machine_cores cores) $before before the table," \
      "$(load_average) after it$([[ $force == 1 ]] && echo ' (FORCE=1)'):"
    cat "$LOAD_NOTES"
    echo
    state header
    echo
    cat "$out/$t.body"
  } >"$out/$t.md"
  rm -f "$out/$t.body" "$LOAD_NOTES"
  echo "   table: $out/$t.md"
done
state sitting "$out" --finish
exit
}
