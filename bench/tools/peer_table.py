#!/usr/bin/env python3
"""Tables of the library's time over its peers' time, from benchmark JSON output.

Two kinds of runs make tables (ratio = library time / peer time; below 1 the library is faster):

Vector operations beside their plain loops. Run with repetitions and random interleaving, e.g.
  torvel_bench --benchmark_filter='/(m7|u8|y8|native)/[0-9]' --benchmark_repetitions=9 \\
      --benchmark_enable_random_interleaving=true --benchmark_format=json > run.json
then `peer_table.py run.json` prints, per operation and size, the median time of each path and
its ratio to the same plain loop compiled for that path's level (and to the build machine's own
loop). Random interleaving runs repetition r of every case in one round, so each repetition
gives one ratio inside one round; a ratio is their median, [q1-q3] their quartiles. With --before,
the ratios of an earlier run stand beside each ratio. Given several runs (processes of one
binary), each ratio is as below.

Side-by-side cases (support/side_by_side.h), which form their ratios inside the run (among them
the vector operations beside their plain loops, name/y8/sides/<size>, read as name/y8/<size>): `peer_table.py
--sides default.json... [--same-width same.json...] [--filter REGEX] [--path y8]` prints, per case, the
library's median time and its ratio to the strongest peer of the machine-width run and of the
same-width run (median of the rounds [quartiles], and which peer that was), with the ratio to
each peer named in the next column; --sides and --same-width each take one JSON file per
process. With --bounds FILE (lines "regular expression<TAB>tag<TAB>note" matched against
"case/arguments"), a last column gives the tag of the first line that matches each row where the
library trails (a ratio above 1.05), and the notes of the tags used, saying what bounds those
rows, follow the table. The table opens with each run's peers as the run
found them (its context: FFTW's codelets, OpenCV's dispatch, the plain loops' instruction sets),
and the planner rigor of the FFTW plans its cases ran (their counter fftw_planner).
A case of more threads where the library kept about one core busy says "library on one thread";
a case bench/tools/run_tables.sh did not measure (the machine's load) reads "not measured".

Several processes. A process runs in one of a few speeds of its own (where its code and data fall
in the caches and pages, which of a library's variants it loaded), which the rounds within it do
not show. Given one JSON file per process, a row's ratio is the median over the processes of each
process's median ratio, its [q1-q3] the medians over the processes of each one's quartiles, and
{least-most} the range of the processes' medians, marked "apart" where they differ by more than
--apart (default 0.1); "k of n" where only k of the n processes measured the row.

Two independent runs of the same side-by-side cases: `peer_table.py --compare first.json
second.json [--threads 1] [--within 0.1]` prints, per case (of that many threads), the ratio to
the strongest peer in each run and their difference, marking the differences above --within, and
ends with how many cases differ by more. Given two folders of bench/tools/run_tables.sh (two
regenerations, OUT=...), it compares every table's one-thread same-width rows, each the median
over its processes, and ends with a summary per table naming the rows that differ by more than --within.

Sittings. A ratio moves with the shared host's state, which lasts a process, a table run or a
day, so one regeneration's row does not hold in another sitting. `peer_table.py --sittings
FOLDER... [--figures FILE...] [--bounds FILE]` takes several regenerations made apart (the OUT
folders of bench/tools/run_tables.sh, each a sitting that its sitting.json dates and places on its
machine) and figure files of ratios measured elsewhere, and prints one table per table name. Each
row gives the case and its arguments, the library's time in the newest folder, then per width
(the same width first, then the machine's) each sitting's ratio (the median over its processes, *
where they lie apart, "k of n" where k of its n processes measured it, "-" where the sitting lacks
the row), the range over the sittings, and a verdict word: "ahead" where every sitting's ratio
is below 0.95, "behind" where every one is above 1.05, "even" where every one lies within
0.95-1.05, "varies" otherwise, judged on the ratios as printed; over the sittings that have the
row ("k of n sittings" where k do), and none ("one sitting") where one alone has it. Then the
strongest peer of each width and, with --bounds, the tag of what bounds a row one of whose ratios
trails. Each table opens with its sittings and their state: the probes of their processes over
the quiet values (bench/tools/machine_state.py) and which processes were discarded. A summary
counts, per table and width, the rows of each word. A figure file holds one sitting: a line
"sitting<TAB>its name" (or the name alone, first), "date<TAB>..." and "state<TAB>..." where known,
then a line a row, "case/arguments<TAB>width<TAB>ratio" (width same or machine; the case as the
tables or the benchmarks name it: Sum_64f/16384, Sum_64f 16384, Sum_64f/y8/16384), optionally
after a field naming its table; '#' starts a comment.

With --check LATER (a folder or a figure file), the later run is held to the sittings instead:
per table and width, its rows that fall outside their range widened by --widen (default 0.1) and
those that break their verdict word (a ratio that would not let the word hold), and how many of
its rows fall within.

Figure files kept in git. `peer_table.py --export FOLDER [--tables T...]` writes a folder as a
figure file that carries everything its tables print (each table's sitting line and context, each
row's library time, notes, ratios with * and "k of n", and strongest peers; read_figures lists the
lines), so that --figures gives the folder's tables byte for byte. `--placements FILE...` (folders
or figure files of one machine that differ in where the cases' buffers lie, TORVEL_BENCH_PLACEMENT)
adds, under each table they have, the rows some placement moves by more than --moved (default 0.1)
in every sitting of both and by more than one placement's sittings differ. `--document FILE` makes
the parts of a document between <!-- peer_table: NAME --> and <!-- peer_table: end --> again from
the arguments its <!-- peer_table --... --> mark gives, and exits 1 with a diff where they differ
from what it holds (--write rewrites them).
"""
import argparse
import datetime
import glob
import json
import os
import re
import statistics
import sys
from collections import defaultdict

import machine_state

PATHS = ("m7", "u8", "y8")
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def quantile(values, p):
    v = sorted(values)
    pos = p * (len(v) - 1)
    lo = int(pos)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (pos - lo)


def rounds(path):
    """{(operation, args): {variant: {repetition: real time in ns}}}, variant m7/u8/y8 (library),
    loop_m7/loop_u8/loop_y8/loop_native (plain loops)."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = defaultdict(lambda: defaultdict(dict))
    for r in runs:
        if r.get("run_type") != "iteration" or r.get("error_occurred"):
            continue
        parts = r["run_name"].split("/")
        if len(parts) > 1 and parts[1] in PATHS:
            variant, args = parts[1], parts[2:]
        elif len(parts) > 2 and parts[1] == "loop":
            variant, args = "loop_" + parts[2], parts[3:]
        else:
            continue
        key = (parts[0], "/".join(args))
        t = r["real_time"] * SCALE[r.get("time_unit", "ns")]
        times[key][variant][r.get("repetition_index", len(times[key][variant]))] = t
    return times


def ratios(table, key, a, b):
    """The ratios a / b of the rounds both ran in."""
    if key not in table or a not in table[key] or b not in table[key]:
        return []
    ta, tb = table[key][a], table[key][b]
    return [ta[r] / tb[r] for r in ta if r in tb]


class Ratio:
    """A row's ratio over one or more processes: the median of the processes' medians, the
    medians of their quartiles, the processes' medians themselves, and how many processes there
    were in all."""

    def __init__(self, per_process, total):
        self.medians = [m for m, _, _ in per_process]
        self.median = statistics.median(self.medians)
        self.q1 = statistics.median(q1 for _, q1, _ in per_process)
        self.q3 = statistics.median(q3 for _, _, q3 in per_process)
        self.total = total

    def __getitem__(self, i):
        return (self.median, self.q1, self.q3)[i]

    def apart(self, within):
        return max(self.medians) - min(self.medians) > within + 1e-9  # 1.10 - 1.00 is not apart


def combine(per_process, total):
    """The Ratio of the (median, q1, q3) of each process that measured the row, or None."""
    per_process = [r for r in per_process if r]
    return Ratio(per_process, total) if per_process else None


def ratio(tables, key, a, b):
    """The ratio a / b over the rounds of each run, combined over the runs."""
    per_run = [rs for rs in (ratios(t, key, a, b) for t in tables) if rs]
    return combine([tuple(quantile(rs, p) for p in (0.5, 0.25, 0.75)) for rs in per_run],
                   len(tables))


def median_time(tables, key, variant):
    ts = [statistics.median(t[key][variant].values()) for t in tables
          if key in t and variant in t[key]]
    return statistics.median(ts) if ts else None


APART = 0.1


def fmt(r):
    """median [q1-q3], and for a Ratio of several processes {least-most of their medians}."""
    if r is None:
        return "-"
    text = f"{r[0]:.2f} [{r[1]:.2f}-{r[2]:.2f}]"
    if isinstance(r, Ratio) and r.total > 1:
        notes = [f"{min(r.medians):.2f}-{max(r.medians):.2f}"]
        if r.apart(APART):
            notes.append("apart")
        if len(r.medians) < r.total:
            notes.append(f"{len(r.medians)} of {r.total}")
        text += " {" + ", ".join(notes) + "}"
    return text


def loops_table(args):
    after = [rounds(r) for r in args.runs]
    before = [rounds(r) for r in args.before]

    paths = (args.path,) if args.path else PATHS
    if len(after) > 1:
        print(f"Each ratio: the median over {len(after)} processes of each process's median "
              "ratio [the medians over the processes of the quartiles within each] {the least "
              "and the most of the processes' medians; \"apart\" where they differ by more "
              f"than {APART:g}}}.")
        print()
    head = ["operation", "size"]
    for p in paths:
        head += [f"{p} ns", f"{p}/loop"] + ([f"{p}/loop before"] if before else [])
    head += ["y8/native"] + (["y8/native before"] if before else [])
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))

    def order(key):
        op, size = key
        return (op, [int(a) for a in size.split("/") if a.isdigit()])

    for key in sorted(set().union(*after), key=order):
        if not any(median_time(after, key, p) for p in paths):
            continue
        row = [key[0], key[1]]
        for p in paths:
            t = median_time(after, key, p)
            row += ["-" if t is None else f"{t:.0f}", fmt(ratio(after, key, p, "loop_" + p))]
            if before:
                row.append(fmt(ratio(before, key, p, "loop_" + p)))
        row.append(fmt(ratio(after, key, "y8", "loop_native")))
        if before:
            row.append(fmt(ratio(before, key, "y8", "loop_native")))
        print("| " + " | ".join(row) + " |")


def case_parts(run_name):
    """The parts of a side-by-side case's name that make its row: name, path, arguments (without
    Google Benchmark's own, and name/y8/sides/<arguments>, a vector operation beside its plain
    loop, read as name/y8/<arguments>)."""
    return [p for p in run_name.split("/")
            if p not in ("manual_time", "real_time", "sides") and not p.startswith("iterations:")]


def sides(path, pattern, lib_path):
    """({(case, args): counters}, context) of the side-by-side cases of one path; a case not
    measured has its reason as "not_measured"."""
    if not path:
        return {}, {}
    with open(path) as f:
        run = json.load(f)
    cases = {}
    for r in run["benchmarks"]:
        message = r.get("error_message", "")
        unmeasured = message.startswith("not measured")
        if r.get("run_type") != "iteration" or (r.get("error_occurred") and not unmeasured):
            continue
        if not unmeasured and "ns" not in r:
            continue
        parts = case_parts(r["run_name"])
        if len(parts) < 2 or parts[1] != lib_path:
            continue
        name = parts[0]
        if pattern and not re.search(pattern, r["run_name"]):
            continue
        label = r.get("label", "")
        counters = dict(r, label=label)
        if unmeasured:
            counters = {"not_measured": message, "label": ""}
        cases[(name, "/".join(parts[2:]))] = counters
    return cases, run.get("context", {})


PEER_CONTEXT = ("fftw", "opencv", "loops", "placement")
# The cases' counter fftw_planner: the planner rigor of FFTW's plan that ran (support/fft_bench.h).
PLANNERS = {1: "FFTW_MEASURE", 2: "FFTW_PATIENT", 3: "FFTW_EXHAUSTIVE"}


def planner_text(runs):
    """Which planner rigor made FFTW's plans over the cases of every process, or None."""
    found = [int(c["fftw_planner"]) for r in runs for c in r.values() if "fftw_planner" in c]
    if not found:
        return None
    kinds = sorted(set(found), reverse=True)
    if len(kinds) == 1:
        return f"fftw plans: {PLANNERS.get(kinds[0], kinds[0])}"
    return "fftw plans: " + ", ".join(
        f"{PLANNERS.get(k, k)} in {found.count(k)}" for k in kinds) + f" of {len(found)} case runs"


def context_text(title, context, runs=()):
    found = [f"{k}: {context[k]}" for k in PEER_CONTEXT if k in context]
    planner = planner_text(runs)
    if planner:
        found.append(planner)
    return f"{title}: " + ("; ".join(found) if found else "no peer context recorded")


def best(counters):
    """The strongest peer's ratio (median, q1, q3) and that peer: the one of the highest median
    ratio, the fastest."""
    if not counters or "not_measured" in counters or "best_ratio" not in counters:
        return None, ""
    peers = [k[:-6] for k in counters if k.endswith("_ratio") and k != "best_ratio"]
    top = max(peers, key=lambda p: counters[p + "_ratio"]) if peers else ""
    return (counters["best_ratio"], counters["best_q1"], counters["best_q3"]), top


def time_text(ns):
    return "-" if ns is None else machine_state.time_text(ns)


def processes(paths, pattern, lib_path):
    """The side-by-side cases of each process's JSON ([{key: counters}], as sides() reads one)
    and the context of the first that recorded one."""
    runs = [sides(p, pattern, lib_path) for p in paths or []]
    return [cases for cases, _ in runs], next((c for _, c in runs if c), {})


def case_order(key):
    """Side-by-side cases by name, thread count and arguments in numeric order."""
    name, rest = key
    nums = [int(m) for m in re.findall(r"\d+", rest)]
    threads = re.search(r"threads:(\d+)", rest)
    return (name, int(threads.group(1)) if threads else 0, nums)


class Row:
    """One case over the processes that ran it: the counters of those that measured it, and why
    the others did not."""

    def __init__(self, runs, key):
        present = [r[key] for r in runs if key in r]
        self.total = len(present)
        self.measured = [c for c in present if "not_measured" not in c]
        self.reasons = [c["not_measured"] for c in present if "not_measured" in c]

    def best(self):
        """The strongest peer's Ratio over the processes and that peer (the names of each
        process's strongest, most frequent first)."""
        per_process = [best(c) for c in self.measured]
        r = combine([b for b, _ in per_process], self.total)
        names = [p for _, p in per_process if p]
        peers = sorted(set(names), key=lambda p: (-names.count(p), p))
        return r, "/".join(peers)

    def each(self):
        """Every peer's median ratio over the processes that ran it ("k of n" where that was
        not every process that measured the row: a peer form chosen per process)."""
        peers = sorted({k[:-6] for c in self.measured for k in c
                        if k.endswith("_ratio") and k != "best_ratio"})
        texts = []
        for p in peers:
            values = [c[p + "_ratio"] for c in self.measured if p + "_ratio" in c]
            some = f" ({len(values)} of {len(self.measured)})" if len(values) < len(self.measured) else ""
            texts.append(f"{p} {statistics.median(values):.2f}{some}")
        return ", ".join(texts) or "-"

    def median(self, counter):
        values = [c[counter] for c in self.measured if counter in c]
        return statistics.median(values) if values else None

    def labels(self):
        """The processes' labels (what a peer chose, such as FFTW's form), each once."""
        found = [c.get("label", "") for c in self.measured]
        return [label for i, label in enumerate(found) if label and label not in found[:i]]


def sides_table(args):
    path = args.path or "y8"
    default, default_context = processes(args.sides, args.filter, path)
    same, same_context = processes(args.same_width, args.filter, path)
    if args.sides:
        print(context_text("Machine-width run", default_context, default) + "  ")
    if args.same_width:
        print(context_text("Same-width run", same_context, same))
    count = max(len(default), len(same))
    if count > 1:
        print()
        print(f"Each ratio: the median over {count} processes of each process's median round "
              "ratio [the medians over the processes of the quartiles within each] {the least "
              f"and the most of the processes' medians; \"apart\" where they differ by more "
              f"than {APART:g}}}.")
    print()
    head = ["case", "arguments", "library", "ratio, machine-width peer", "ratio, same-width peer",
            "each peer (machine width; same width)"]
    bounds = read_bounds(args.bounds)
    if args.bounds:
        head.append("what bounds it")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))

    used = []
    for key in sorted(set().union(*default, *same), key=case_order):
        d, s = Row(default, key), Row(same, key)
        (rd, pd), (rs, ps) = d.best(), s.best()
        measured = d if d.measured else s
        notes = [" or ".join(measured.labels())] if measured.labels() else []
        cores = measured.median("cores")
        if cores is not None and cores < 1.5:
            notes.append("library on one thread")
        args_text = key[1].replace("/", " ") + (f" ({'; '.join(notes)})" if notes else "")

        def ratio_text(row, r, peer):
            if not row.total:
                return "-"
            if r is None:
                return row.reasons[0] if row.reasons else "-"
            return fmt(r) + (f" {peer}" if peer else "")

        row = [key[0], args_text, time_text(measured.median("ns")), ratio_text(d, rd, pd),
               ratio_text(s, rs, ps), "; ".join((d.each(), s.each()))]
        if args.bounds:
            row.append(bound_tag(bounds, key, [r[0] for r in (rd, rs) if r], used))
        print("| " + " | ".join(row) + " |")
    print_bound_notes(used)


def read_bounds(path):
    """[(pattern, tag, note)] of a bounds file (--bounds), or none."""
    bounds = []
    if path:
        with open(path) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    pattern, tag, note = line.rstrip("\n").split("\t", 2)
                    bounds.append((re.compile(pattern), tag, note))
    return bounds


def bound_tag(bounds, key, ratios, used):
    """The tag of the first bound that matches the row where one of its ratios trails (above
    1.05 as printed), adding (tag, note) to used; else ""."""
    if not any(two_places(r) > BEHIND for r in ratios):
        return ""
    name = f"{key[0]}/{key[1]}"
    hit = next(((t, n) for p, t, n in bounds if p.search(name)), None)
    if hit and hit not in used:
        used.append(hit)
    return hit[0] if hit else ""


def print_bound_notes(used):
    if used:
        print()
        for tag, note in sorted(used):
            print(f"- **{tag}**: {note}")


def compare_table(args):
    first, second = args.compare
    if os.path.isdir(first) and os.path.isdir(second):
        compare_folders(args, first, second)
        return
    a, _ = sides(first, args.filter, args.path or "y8")
    b, _ = sides(second, args.filter, args.path or "y8")
    rows = []
    for key in sorted(set(a) & set(b), key=case_order):
        if args.threads and threads_of(key) != args.threads:
            continue
        (r1, p1), (r2, p2) = best(a[key]), best(b[key])
        if r1 and r2:
            rows.append((key, fmt(r1) + f" {p1}", fmt(r2) + f" {p2}", r2[0] - r1[0]))
    compare_rows(rows, args.within)


def threads_of(key):
    threads = re.search(r"threads:(\d+)", key[1])
    return int(threads.group(1)) if threads else 1


def compare_rows(rows, within):
    """Prints rows (key, first text, second text, difference), marking the differences above
    within, and how many differ by more; returns (how many, the keys that differ)."""
    print("| case | arguments | first run | second run | difference |")
    print("|---|---|---|---|---|")
    far_keys = []
    for key, t1, t2, diff in rows:
        far = abs(diff) > within + 1e-9  # 1.10 against 1.00 is within 0.1
        if far:
            far_keys.append(key)
        print(f"| {key[0]} | {key[1].replace('/', ' ')} | {t1} | {t2} | "
              f"{diff:+.2f}{' (apart)' if far else ''} |")
    print()
    print(f"{len(far_keys)} of {len(rows)} cases differ by more than {within:g}")
    return len(rows), far_keys


# The tables of bench/tools/run_tables.sh whose one-thread same-width rows two regenerations
# compare (<table>.same.<n>.json).
SIDE_TABLES = ("transforms", "conv1d", "conv2d", "filters", "reductions", "vectors")


def compare_folders(args, first, second):
    """Two regenerations (run_tables.sh's OUT folders), table by table: each one-thread row's
    same-width ratio (the median over the processes) in both, and a summary of how many rows of
    each table differ by more than --within."""
    path = args.path or "y8"
    summary = []
    for t in SIDE_TABLES:
        runs = [processes(sorted(glob.glob(os.path.join(d, f"{t}.same.[0-9]*.json"))),
                          args.filter, path)[0] for d in (first, second)]
        if not runs[0] or not runs[1]:
            continue
        rows = []
        for key in sorted(set().union(*runs[0]) & set().union(*runs[1]), key=case_order):
            if threads_of(key) != 1:
                continue
            (r1, p1), (r2, p2) = Row(runs[0], key).best(), Row(runs[1], key).best()
            if r1 and r2:
                rows.append((key, fmt(r1) + f" {p1}", fmt(r2) + f" {p2}", r2[0] - r1[0]))
        print(f"### {t}")
        print()
        summary.append((t,) + compare_rows(rows, args.within))
        print()
    print(f"| table | one-thread same-width rows | differ by more than {args.within:g} | which |")
    print("|---|---|---|---|")
    for t, count, far in summary:
        names = ", ".join(f"{k[0]} {k[1].replace('/', ' ')}" for k in far)
        print(f"| {t} | {count} | {len(far)} | {names} |")
    total = sum(c for _, c, _ in summary)
    apart = sum(len(f) for _, _, f in summary)
    if total:
        print()
        print(f"In all {total - apart} of {total} rows agree within {args.within:g} "
              f"({100.0 * (total - apart) / total:.1f} %).")


# ---- Sittings: a row as the range of its ratio over regenerations made apart --------------------

# The widths of a row, the library's own first: (key, the JSON files' tag, heading).
WIDTHS = (("same", "same", "same width"), ("machine", "default", "machine width"))
AHEAD, BEHIND = 0.95, 1.05


def two_places(x):
    """x as the tables print it: every judgement below reads the printed value."""
    return float(f"{x:.2f}")


def verdict(values):
    """The word a row's sittings agree on: ahead where every ratio is below 0.95, behind where
    every one is above 1.05, even where every one lies within 0.95-1.05, varies otherwise; "one
    sitting" where only one has the row, "-" where none has."""
    values = [two_places(v) for v in values]
    if len(values) < 2:
        return "one sitting" if values else "-"
    if all(v < AHEAD for v in values):
        return "ahead"
    if all(v > BEHIND for v in values):
        return "behind"
    if all(AHEAD <= v <= BEHIND for v in values):
        return "even"
    return "varies"


def contradicts(word, value):
    """Whether a later ratio breaks a row's verdict word (it would not hold with it)."""
    v = two_places(value)
    return ((word == "ahead" and v >= AHEAD) or (word == "behind" and v <= BEHIND)
            or (word == "even" and not AHEAD <= v <= BEHIND))


def span_text(values):
    """The least and the most of a row's ratios over the sittings ("-" where none has it)."""
    if not values:
        return "-"
    lo, hi = f"{min(values):.2f}", f"{max(values):.2f}"
    return lo if lo == hi else f"{lo}-{hi}"


class SittingRatio:
    """A row's ratio in one sitting and one width: the median over its processes (a figure's
    value), whether its processes lie apart, how many measured it of how many, its peers."""

    def __init__(self, median, apart=False, measured=1, total=1, peers=()):
        self.median, self.apart, self.measured, self.total = median, apart, measured, total
        self.peers = list(peers)

    def text(self):
        some = f" ({self.measured} of {self.total})" if self.measured < self.total else ""
        return f"{self.median:.2f}{'*' if self.apart else ''}{some}"


class Sitting:
    """One regeneration: a run_tables.sh folder (its sitting.json, its processes' JSON), or a
    figure file (one exported from such a folder, or of ratios measured elsewhere).
    rows[table][key][width] is a SittingRatio."""

    def __init__(self):
        self.title, self.started, self.folder = "", None, False
        self.rows = defaultdict(lambda: defaultdict(dict))
        self.times = defaultdict(dict)    # [table][key]: the library's median time, as printed
        self.labels = defaultdict(dict)   # [table][key]: notes on the row (peer forms, threads)
        self.records = defaultdict(list)  # [table]: the records of its processes' state probes
        self.state = ""                   # a figure file's note on its state, every table
        self.table_state = {}             # [table]: its state line, where a figure file gives one
        self.contexts = defaultdict(dict) # [table][width]: the peers as the run found them
        self.made = {}                    # [table]: when its processes ran, and with what settings
        self.placement = ""               # where the cases' buffers lay, where recorded

    def has(self, table):
        return bool(self.rows.get(table))

    def when(self):
        """Its start as a datetime, or None where it records none that reads as one."""
        try:
            return datetime.datetime.fromisoformat(self.started) if self.started else None
        except ValueError:
            return None


def read_folder(folder, pattern, path):
    """A sitting from a run_tables.sh folder (OUT)."""
    s = Sitting()
    s.folder = True
    info = {}
    try:
        with open(os.path.join(folder, "sitting.json")) as f:
            info = json.load(f)
    except (OSError, ValueError):
        pass
    s.started = info.get("started")
    when = s.started[:16].replace("T", " ") if s.started else folder
    s.title = when + (f", {machine_state.machine_text(info['machine'])}"
                      if "machine" in info else f" ({folder}: no sitting.json)")
    dates, counts = {}, {}
    for t in SIDE_TABLES:
        for width, tag, _ in WIDTHS:
            files = sorted(glob.glob(os.path.join(folder, f"{t}.{tag}.[0-9]*.json")))
            for name in files:
                with open(name) as f:
                    run = json.load(f)
                s.records[t] += run.get("state_probes", [])
                if run.get("context", {}).get("date"):
                    dates.setdefault(t, []).append(run["context"]["date"])
                s.placement = s.placement or run.get("context", {}).get("placement", "")
            if files:
                counts.setdefault(t, {})[width] = len(files)
            runs, context = processes(files, pattern, path)
            if files:
                s.contexts[t][width] = context_text("", context, runs)[2:]
            for key in set().union(*runs):
                row = Row(runs, key)
                r, peers = row.best()
                if r is None:
                    continue
                s.rows[t][key][width] = SittingRatio(r.median, r.apart(APART), len(r.medians),
                                                     r.total, peers.split("/") if peers else ())
                if key not in s.times[t] or width == "machine":
                    s.times[t][key] = time_text(row.median("ns"))
                    notes = [" or ".join(row.labels())] if row.labels() else []
                    cores = row.median("cores")
                    if cores is not None and cores < 1.5:
                        notes.append("library on one thread")
                    s.labels[t][key] = notes
    for t, found in dates.items():
        s.made[t] = made_text(sorted(found), counts.get(t, {}), info.get("runs", []), t)
    return s


def made_text(dates, counts, runs, table):
    """When a table's processes started (the first and the last, UTC), how many there are of
    each width, and the settings of the run that made it."""
    first, last = dates[0][11:16], dates[-1][11:16]
    text = f"Its processes started {first}" + (f"-{last}" if last != first else "") + " UTC"
    settings = next((r.get("settings", {}) for r in reversed(runs)
                     if table in r.get("tables", [])), {})
    made = [(counts[w], heading.replace(" ", "-")) for w, _, heading in WIDTHS if counts.get(w)]
    if len(made) == len(WIDTHS) and len({n for n, _ in made}) == 1:
        text += f", {made[0][0]} process{'es' if made[0][0] != 1 else ''} a width"
    else:
        text += ", " + " and ".join(f"{n} {heading}" for n, heading in made) + (
            " processes" if sum(n for n, _ in made) > 1 else " process")
    if settings.get("PLACEMENT"):
        text += f", buffers placed by TORVEL_BENCH_PLACEMENT={settings['PLACEMENT']}"
    if settings.get("PLANS_FROM"):
        folder = settings["PLANS_FROM"].rstrip("/")
        try:
            with open(os.path.join(folder, "sitting.json")) as f:
                started = json.load(f)["started"][:16].replace("T", " ")
            which = f"started {started}"
        except (OSError, ValueError, KeyError):
            which = f"in {os.path.basename(folder)}"
        text += f", FFTW plans started from those the sitting {which} kept"
    return text + ". "


def figure_key(text, path, known):
    """(case, arguments) of a figure line's case: "Sum_64f/len:16384", "Sum_64f len:16384", the
    benchmark's own name (Sum_64f/y8/len:16384), or with the arguments' values alone
    (Sum_64f/16384) where the folders hold one row of those values (known: bare_key of each)."""
    parts = case_parts("/".join(text.split()))
    if len(parts) > 1 and parts[1] == path:
        del parts[1]
    key = (parts[0], "/".join(parts[1:]))
    return known.get(bare_key(key), key)


def bare_key(key):
    """A row's key with its arguments' values alone (len:16384 as 16384)."""
    return key[0], "/".join(a.split(":")[-1] for a in key[1].split("/"))


# A figure's ratio as the tables print a sitting's: "1.23", "1.23*" (its processes lie apart),
# "1.23 (2 of 3)" (2 of its 3 processes measured the row).
FIGURE_RATIO = re.compile(r"^(-?[0-9.eE+-]+)(\*?)(?: \((\d+) of (\d+)\))?$")
FIGURE_WORDS = ("sitting", "date", "started", "state", "context", "library", "placement")


def read_figures(name, path, tables_of, known):
    """A sitting from a figure file (lines of tab-separated fields; '#' starts a comment line):
    - "sitting<TAB>its name" (or the name alone, first); "date<TAB>..." (added to the name) and
      "started<TAB>an ISO date and time" (not added: which sitting is the newest);
    - "state<TAB>..." (its state, for every table) or "state<TAB>table<TAB>..." (one table's);
    - "context<TAB>table<TAB>width<TAB>..." (the peers as its run found them);
    - "library<TAB>table<TAB>case/arguments<TAB>time as printed[<TAB>notes on the row]";
    - "placement<TAB>..." (where the cases' buffers lay);
    - a row: "[table<TAB>]case/arguments<TAB>width<TAB>ratio[<TAB>peers]", width "same" or
      "machine", the ratio as FIGURE_RATIO reads it, the strongest peers joined by "/" (the
      table then named). A row without a table goes to the table whose folders hold its case
      (tables_of), else to "other"."""
    s = Sitting()
    dated = False  # whether a "date" line adds the date to the name
    with open(name) as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = [x.strip() for x in line.rstrip("\n").split("\t")]
            word = fields[0]
            if len(fields) == 1 and not s.title:
                s.title = fields[0]
            elif word in FIGURE_WORDS and len(fields) >= 2:
                if word == "sitting":
                    s.title = fields[1]
                elif word == "date":
                    s.started, dated = fields[1], True
                elif word == "started":
                    s.started = fields[1]
                elif word == "state" and len(fields) == 2:
                    s.state = fields[1]
                elif word == "state" and len(fields) == 3:
                    s.table_state[fields[1]] = fields[2]
                elif word == "context" and len(fields) == 4:
                    s.contexts[fields[1]][fields[2]] = fields[3]
                elif word == "library" and len(fields) in (4, 5):
                    key = figure_key(fields[2], path, known)
                    s.times[fields[1]][key] = fields[3]
                    s.labels[fields[1]][key] = fields[4].split("; ") if len(fields) == 5 else []
                elif word == "placement":
                    s.placement = fields[1]
                else:
                    raise SystemExit(f"{name}:{number}: a {word} line of {len(fields)} fields: "
                                     f"{line.strip()}")
            elif len(fields) in (3, 4, 5):
                table = fields[0] if len(fields) >= 4 else None
                case, width, value = fields[-3:] if len(fields) < 5 else fields[1:4]
                found = FIGURE_RATIO.match(value)
                if not found:
                    raise SystemExit(f"{name}:{number}: not a ratio: {value}")
                key = figure_key(case, path, known)
                width = "same" if width.lower().startswith("same") else "machine"
                table = table or tables_of.get(key, "other")
                measured, total = (int(found.group(3)), int(found.group(4))) if found.group(3) \
                    else (1, 1)
                peers = fields[4].split("/") if len(fields) == 5 and fields[4] else ()
                s.rows[table][key][width] = SittingRatio(float(found.group(1)),
                                                         bool(found.group(2)), measured, total,
                                                         peers)
            else:
                raise SystemExit(f"{name}:{number}: neither a row nor a sitting's name, date or "
                                 f"state: {line.strip()}")
    s.title = (s.title or name) + (f", {s.started}" if dated else "")
    return s


def expand(names):
    """Figure files and folders as given, each glob pattern replaced by what it matches, sorted."""
    found = []
    for n in names or []:
        found += sorted(glob.glob(n)) if glob.has_magic(n) else [n]
    return found


def read_any(name, args, path, tables_of):
    return (read_folder(name, args.filter, path) if os.path.isdir(name)
            else read_figures(name, path, tables_of, known_keys(tables_of)))


def read_sittings(args, path):
    """The sittings of --sittings (folders) and --figures (files, or folders), in that order."""
    sittings = [read_folder(d, args.filter, path) for d in expand(args.sittings)]
    tables_of = {key: t for s in sittings for t in s.rows for key in s.rows[t]}
    for f in expand(args.figures):
        s = read_any(f, args, path, tables_of)
        sittings.append(s)
        for t in s.rows:
            for key in s.rows[t]:
                tables_of.setdefault(key, t)
    return sittings, tables_of


def known_keys(tables_of):
    """{bare_key: key} of the rows of the folders, where one row has those values alone."""
    found = defaultdict(list)
    for key in tables_of:
        found[bare_key(key)].append(key)
    return {bare: keys[0] for bare, keys in found.items() if len(keys) == 1}


def newest(sittings, table, key=None):
    """The newest sitting that gives the row's library time (or, without a key, the table's peer
    context): by its start, the last one given where none records one."""
    if key is None:
        holding = [s for s in sittings if s.contexts.get(table)]
    else:
        holding = [s for s in sittings if key in s.times[table]]
    dated = [s for s in holding if s.when()]
    if dated:
        return max(dated, key=lambda s: s.when())
    return holding[-1] if holding else None


def state_summary(sitting, table):
    """A sitting's state in one table: its processes' probes over the quiet values (their range)
    and which processes it discarded."""
    if table in sitting.table_state:
        return sitting.table_state[table]
    if not sitting.folder:
        return sitting.state or "state not recorded"
    if not sitting.rows.get(table):
        return "No run of this table."
    return sitting.made.get(table, "") + machine_state.records_text(sitting.records[table])


def table_order(tables):
    return sorted(tables, key=lambda t: (SIDE_TABLES.index(t) if t in SIDE_TABLES
                                         else len(SIDE_TABLES), t))


def sitting_names(sittings):
    return [f"S{i + 1}" for i in range(len(sittings))]


def table_block(t, sittings, names, bounds, with_bounds):
    """One table over the sittings that have it (its lines), and its count of rows by word per
    width."""
    present = [(n, s) for n, s in zip(names, sittings) if s.has(t)]
    keys = sorted({k for _, s in present for k in s.rows[t]}, key=case_order)
    lines = ["The sittings:"] + [f"- {n}: {s.title}. {state_summary(s, t)}" for n, s in present]
    lines.append("")
    source = newest([s for _, s in present], t)
    if source:
        name = next(n for n, s in present if s is source)
        contexts = [(heading, source.contexts[t][w]) for w, _, heading in reversed(WIDTHS)
                    if w in source.contexts[t]]
        for i, (heading, text) in enumerate(contexts):
            label = heading[0].upper() + heading[1:].replace(" ", "-") + " run"
            lines.append(f"{label} ({name}): {text}" + ("  " if i + 1 < len(contexts) else ""))
        lines.append("")
    shown = [n for n, _ in present]
    lines.append(
        f"Per width, each sitting's ratio ({', '.join(shown)}: the median over its processes "
        f"of each one's median round ratio, * where their medians differ by more than "
        f"{APART:g}, \"k of n\" where k of its n processes measured the row), the range over "
        f"the sittings, and the verdict word they all agree on: ahead, every one below "
        f"{AHEAD:.2f}; behind, every one above {BEHIND:.2f}; even, every one within "
        f"{AHEAD:.2f}-{BEHIND:.2f}; varies, none of these (\"k of n sittings\" where only k "
        f"have the row; one sitting: no word).")
    lines.append("")
    head = ["case", "arguments", "library"]
    for _, _, heading in WIDTHS:
        head += [f"{heading}, {' / '.join(shown)}", "range", "verdict"]
    head.append("strongest peer")
    if with_bounds:
        head.append("what bounds it")
    lines.append("| " + " | ".join(head) + " |")
    lines.append("|" + "---|" * len(head))
    counts = {w: defaultdict(int) for w, _, _ in WIDTHS}
    used = []
    for key in keys:
        source = newest([s for _, s in present], t, key)
        notes = source.labels[t].get(key, []) if source else []
        cells = [key[0], key[1].replace("/", " ") + (f" ({'; '.join(notes)})" if notes else ""),
                 source.times[t][key] if source else "-"]
        peers, every = [], []
        for w, _, heading in WIDTHS:
            found = [s.rows[t][key].get(w) for _, s in present]
            values = [r.median for r in found if r]
            every += values
            word = verdict(values)
            counts[w][word] += 1
            if 1 < len(values) < len(present):
                word += f" ({len(values)} of {len(present)} sittings)"
            cells += [" / ".join(r.text() if r else "-" for r in found), span_text(values), word]
            named = [p for r in found if r for p in r.peers]
            if named:
                # Most often the strongest first; of as many, the one named first.
                order = sorted(set(named), key=lambda p: (-named.count(p), named.index(p)))
                peers.append(f"{heading.split()[0]}: {'/'.join(order)}")
        cells.append("; ".join(peers) or "-")
        if with_bounds:
            cells.append(bound_tag(bounds, key, every, used))
        lines.append("| " + " | ".join(cells) + " |")
    if used:
        lines.append("")
        lines += [f"- **{tag}**: {note}" for tag, note in sorted(used)]
    return lines, (t, len(keys), counts)


def summary_block(summary):
    words = ("ahead", "even", "behind", "varies", "one sitting")
    lines = ["| table | width | rows | " + " | ".join(words) + " |",
             "|---|---|---|" + "---|" * len(words)]
    for t, count, counts in summary:
        for w, _, heading in WIDTHS:
            lines.append(f"| {t} | {heading} | {count - counts[w]['-']} | "
                         + " | ".join(str(counts[w][x]) for x in words) + " |")
    return lines


def placement_block(t, placements, moved):
    """The rows of table t whose ratio moves by more than `moved` between placements (sittings of
    one machine that differ in where the cases' buffers lie; those of one placement, such as two
    passes over the placements, taken together: per row the median of their ratios, * where they
    differ by more than APART): per width the ratio at each placement, and their range. A row
    moves where every sitting of one placement reads more than `moved` above every sitting of
    another, and by more than the sittings of any one placement lie apart. None where no
    placement has the table."""
    groups = {}
    for p in placements:
        if p.has(t):
            groups.setdefault(p.placement or p.title, []).append(p)
    if not groups:
        return None
    # By the numbers in their placement's text (the first buffer's offset and the step), in order.
    groups = dict(sorted(groups.items(), key=lambda g: [int(n) for n in re.findall(r"\d+", g[0])]))
    names = [f"P{i + 1}" for i in range(len(groups))]
    keys = sorted({k for g in groups.values() for p in g for k in p.rows[t]}, key=case_order)
    lines = ["The placements:"] + [
        f"- {n}: {text} ({len(g)} sitting{'s' if len(g) != 1 else ''}, started "
        f"{', '.join(p.title.split(', ')[0] for p in g)})"
        for n, (text, g) in zip(names, groups.items())]
    lines.append("")
    head = ["case", "arguments"]
    for _, _, heading in WIDTHS:
        head += [f"{heading}, {' / '.join(names)}", "range"]
    head.append("which placements lie apart")
    lines += ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    count = 0
    for key in keys:
        cells, which = [key[0], key[1].replace("/", " ")], []
        for w, _, heading in WIDTHS:
            found, spans = [], []
            for n, g in zip(names, groups.values()):
                rs = [p.rows[t][key][w] for p in g if w in p.rows[t].get(key, {})]
                if not rs:
                    found.append(None)
                    continue
                ms = [r.median for r in rs]
                found.append(SittingRatio(statistics.median(ms),
                                          any(r.apart for r in rs) or max(ms) - min(ms) > APART + 1e-9,
                                          sum(r.measured for r in rs), sum(r.total for r in rs)))
                printed = [two_places(m) for m in ms]
                spans.append((n, min(printed), max(printed)))
            values = [two_places(r.median) for r in found if r]
            # Moved: some placement reads more than `moved` above another in every sitting of
            # both, and by more than the sittings of any one placement differ among themselves,
            # so that what the machine's state does between sittings does not name a row.
            if len(spans) > 1:
                high = max(spans, key=lambda x: x[1])
                low = min(spans, key=lambda x: x[2])
                apart = high[1] - low[2]
                if apart > moved + 1e-9 and apart > max(hi - lo for _, lo, hi in spans) + 1e-9:
                    which.append(f"{heading.split()[0]}: {high[0]} above {low[0]}")
            cells += [" / ".join(r.text() if r else "-" for r in found), span_text(values)]
        if which:
            count += 1
            lines.append("| " + " | ".join(cells + ["; ".join(which)]) + " |")
    lines.append("")
    lines.append(f"{count} of the {len(keys)} rows move by more than {moved:g} at one width or "
                 f"both: at some placement every sitting reads more than {moved:g} above every "
                 f"sitting of another, and by more than the sittings of any one placement lie "
                 f"apart.")
    return lines


def blocks(args, path):
    """{name: lines} of every part the sittings give: "table <t>" per table, "placement <t>" per
    table the placements (--placements) have, and "summary"."""
    sittings, tables_of = read_sittings(args, path)
    names = sitting_names(sittings)
    bounds = read_bounds(args.bounds)
    found, summary = {}, []
    for t in table_order({t for s in sittings for t in s.rows}):
        if not any(s.has(t) for s in sittings):
            continue
        lines, counts = table_block(t, sittings, names, bounds, bool(args.bounds))
        found[f"table {t}"] = lines
        summary.append(counts)
    found["summary"] = summary_block(summary)
    if args.placements:
        placements = [read_any(p, args, path, tables_of) for p in expand(args.placements)]
        for t in table_order({t for p in placements for t in p.rows}):
            lines = placement_block(t, placements, args.moved)
            if lines:
                found[f"placement {t}"] = lines
    return found


def sittings_table(args):
    """One table per table name over the sittings that have it: per row and width each sitting's
    ratio, their range and the verdict word; then a summary of the words per table, and with
    --placements the rows that the placement of the buffers moves."""
    path = args.path or "y8"
    found = blocks(args, path)
    for name, lines in found.items():
        if name == "summary":
            continue
        kind, t = name.split(" ", 1)
        print(f"### {t}" if kind == "table" else f"### {t}: where the buffers lie")
        print()
        print("\n".join(lines))
        print()
    print("\n".join(found["summary"]))


# The document's marks: <!-- peer_table ARGS --> (once: the sittings its tables are made of, as
# peer_table.py's arguments), and around each generated part <!-- peer_table: NAME --> ...
# <!-- peer_table: end -->, NAME one of blocks().
DOC_ARGS = re.compile(r"^<!-- peer_table (--.*) -->$", re.M)
DOC_PART = re.compile(r"(<!-- peer_table: (.+?) -->\n)(.*?)(<!-- peer_table: end -->)", re.S)


def document(args, ap):
    """Makes the generated parts of a document again from the sittings its mark names: checks
    that they are as committed (status 1 and a diff where not), or with --write rewrites them."""
    with open(args.document) as f:
        text = f.read()
    mark = DOC_ARGS.search(text)
    if not mark:
        raise SystemExit(f"{args.document}: no <!-- peer_table --... --> mark names its sittings")
    named = ap.parse_args(mark.group(1).split())
    for option in ("sittings", "figures", "placements", "bounds", "moved", "apart"):
        setattr(args, option, getattr(named, option))
    global APART
    APART = args.apart
    found = blocks(args, args.path or "y8")
    missing = []

    def part(m):
        name = m.group(2)
        if name not in found:
            missing.append(name)
            return m.group(0)
        return m.group(1) + "\n".join(found[name]) + "\n" + m.group(4)

    made = DOC_PART.sub(part, text)
    if missing:
        raise SystemExit(f"{args.document}: no part named {', '.join(missing)} in the sittings")
    if args.write:
        if made != text:
            with open(args.document, "w") as f:
                f.write(made)
        return 0
    if made == text:
        print(f"{args.document}: every generated part is as the sittings make it "
              f"({len(DOC_PART.findall(text))} parts)")
        return 0
    import difflib
    sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), made.splitlines(True),
                                               args.document, "made from the sittings"))
    return 1


def export_folder(args):
    """A figure file of one run_tables.sh folder, from which --figures gives every table of the
    folder as --sittings gives it."""
    path = args.path or "y8"
    s = read_folder(args.export, args.filter, path)
    out = [f"# The sitting of {os.path.basename(os.path.normpath(args.export))}, exported by "
           f"bench/tools/peer_table.py --export: per table its state and its peers' context, per",
           "# row the library's time and per width the ratio (the median over the processes, "
           "* where they lie apart,",
           "# \"k of n\" where k of n measured it) and its strongest peers.",
           f"sitting\t{s.title}"]
    if s.started:
        out.append(f"started\t{s.started}")
    if s.placement:
        out.append(f"placement\t{s.placement}")
    tables = table_order([t for t in s.rows if s.has(t)])
    if args.tables:
        tables = [t for t in tables if t in args.tables]
    for t in tables:
        out.append(f"state\t{t}\t{state_summary(s, t)}")
        for w, _, _ in WIDTHS:
            if w in s.contexts[t]:
                out.append(f"context\t{t}\t{w}\t{s.contexts[t][w]}")
        for key in sorted(s.rows[t], key=case_order):
            name = f"{key[0]}/{key[1]}"
            if key in s.times[t]:
                notes = "; ".join(s.labels[t].get(key, []))
                out.append(f"library\t{t}\t{name}\t{s.times[t][key]}" +
                           (f"\t{notes}" if notes else ""))
            for w, _, _ in WIDTHS:
                r = s.rows[t][key].get(w)
                if r:
                    some = f" ({r.measured} of {r.total})" if r.measured < r.total else ""
                    out.append(f"{t}\t{name}\t{w}\t{r.median!r}{'*' if r.apart else ''}{some}"
                               f"\t{'/'.join(r.peers)}")
    print("\n".join(out))


def check_table(args):
    """A later run against the sittings: per table and width, which of its rows fall outside
    their range widened by --widen, and which break their verdict word; then the counts."""
    path = args.path or "y8"
    sittings, tables_of = read_sittings(args, path)
    later = read_any(args.check, args, path, tables_of)
    print(f"{later.title}, against {len(sittings)} sitting{'s' if len(sittings) != 1 else ''}: "
          f"each of its ratios beside the range "
          f"of the sittings' ratios widened by {args.widen:g} and the verdict word.")
    print()
    checked = within = 0
    outside, broken = [], []
    for t in table_order(later.rows):
        for key in sorted(later.rows[t], key=case_order):
            for w, _, heading in WIDTHS:
                theirs = later.rows[t][key].get(w)
                values = [s.rows[t][key][w].median for s in sittings if w in s.rows[t].get(key, {})]
                if theirs is None or not values:
                    continue
                checked += 1
                v = two_places(theirs.median)
                lo, hi = two_places(min(values)), two_places(max(values))
                row = (t, key, heading, v, span_text(values), verdict(values))
                if lo - args.widen - 1e-9 <= v <= hi + args.widen + 1e-9:
                    within += 1
                else:
                    outside.append(row)
                if contradicts(row[5], v):
                    broken.append(row)
    for title, rows in ((f"Outside their range widened by {args.widen:g}", outside),
                        ("Breaking their verdict word", broken)):
        print(f"{title}: {len(rows)}")
        print()
        if rows:
            print("| table | case | arguments | width | later | range | verdict |")
            print("|---|---|---|---|---|---|---|")
            for t, key, heading, v, span, word in rows:
                print(f"| {t} | {key[0]} | {key[1].replace('/', ' ')} | {heading} | {v:.2f} | "
                      f"{span} | {word} |")
            print()
    if checked:
        print(f"{within} of {checked} rows within their range widened by {args.widen:g} "
              f"({100.0 * within / checked:.1f} %); {len(broken)} break their verdict word.")
    else:
        print("No row of the later run is in the sittings.")


def main():
    global APART
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("runs", nargs="*")
    ap.add_argument("--before", nargs="+", default=[],
                    help="earlier runs whose ratios stand beside the new ones")
    ap.add_argument("--sides", nargs="+",
                    help="runs of side-by-side cases at the machine's width, one per process")
    ap.add_argument("--same-width", nargs="+",
                    help="the same cases run with the same-width peers, one per process")
    ap.add_argument("--apart", type=float, default=APART,
                    help="the difference between processes' medians that marks a row")
    ap.add_argument("--filter", help="only cases whose name matches this regular expression")
    ap.add_argument("--path", help="the library's path (side by side: default y8; loops: all)")
    ap.add_argument("--bounds", help="notes on what bounds the rows where the library trails")
    ap.add_argument("--compare", nargs=2, metavar=("FIRST", "SECOND"),
                    help="two runs of the same side-by-side cases, case by case: two JSON "
                         "files, or two folders of run_tables.sh (the one-thread same-width "
                         "rows of every table)")
    ap.add_argument("--sittings", nargs="+", metavar="FOLDER",
                    help="regenerations made apart (run_tables.sh's OUT folders): each row's "
                         "ratio per sitting, its range and its verdict word")
    ap.add_argument("--figures", nargs="+", metavar="FILE",
                    help="with --sittings, or alone: further sittings, one figure file each "
                         "(glob patterns are expanded, sorted)")
    ap.add_argument("--placements", nargs="+", metavar="FILE",
                    help="with --sittings or --figures: sittings of one machine that differ in "
                         "where the cases' buffers lie (folders or figure files), one placement "
                         "each: the rows they move by more than --moved")
    ap.add_argument("--moved", type=float, default=0.1,
                    help="with --placements: the spread over placements that names a row")
    ap.add_argument("--check", metavar="LATER",
                    help="with --sittings: a later run (a folder or a figure file) held to each "
                         "row's range and verdict word")
    ap.add_argument("--widen", type=float, default=0.1,
                    help="with --check: how far beyond a row's range a later ratio still agrees")
    ap.add_argument("--export", metavar="FOLDER",
                    help="a run_tables.sh folder as a figure file, which --figures reads as the "
                         "folder")
    ap.add_argument("--tables", nargs="+", metavar="TABLE",
                    help="with --export: only these tables")
    ap.add_argument("--document", metavar="FILE",
                    help="the generated parts of a document (its <!-- peer_table --> marks), made "
                         "again from the sittings its mark names and held to what it holds "
                         "(status 1 and a diff where they differ)")
    ap.add_argument("--write", action="store_true", help="with --document: rewrite those parts")
    ap.add_argument("--threads", type=int, help="with --compare: only cases of this many threads")
    ap.add_argument("--within", type=float, default=0.1,
                    help="with --compare: the difference that marks two runs apart")
    args = ap.parse_args()
    APART = args.apart
    if args.document:
        sys.exit(document(args, ap))
    elif args.export:
        export_folder(args)
    elif args.check:
        check_table(args)
    elif args.sittings or args.figures:
        sittings_table(args)
    elif args.compare:
        compare_table(args)
    elif args.sides or args.same_width:
        sides_table(args)
    else:
        loops_table(args)


if __name__ == "__main__":
    main()
