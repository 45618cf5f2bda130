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
"""
import argparse
import glob
import json
import os
import re
import statistics
from collections import defaultdict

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
        # name/y8/sides/<arguments>: a vector operation beside its plain loop.
        parts = [p for p in r["run_name"].split("/")
                 if p not in ("manual_time", "real_time", "sides")
                 and not p.startswith("iterations:")]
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


PEER_CONTEXT = ("fftw", "opencv", "loops")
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
    if ns is None:
        return "-"
    for unit, div in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= div:
            return f"{ns / div:.3g} {unit}"
    return f"{ns:.3g} ns"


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
    bounds = []
    if args.bounds:
        with open(args.bounds) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    pattern, tag, note = line.rstrip("\n").split("\t", 2)
                    bounds.append((re.compile(pattern), tag, note))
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
        if bounds:
            trails = any(r and r[0] > 1.05 for r in (rd, rs))
            name = f"{key[0]}/{key[1]}"
            hit = next(((t, n) for p, t, n in bounds if p.search(name)), None) if trails else None
            row.append(hit[0] if hit else "")
            if hit and hit not in used:
                used.append(hit)
        print("| " + " | ".join(row) + " |")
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
    ap.add_argument("--threads", type=int, help="with --compare: only cases of this many threads")
    ap.add_argument("--within", type=float, default=0.1,
                    help="with --compare: the difference that marks two runs apart")
    args = ap.parse_args()
    APART = args.apart
    if args.compare:
        compare_table(args)
    elif args.sides or args.same_width:
        sides_table(args)
    else:
        loops_table(args)


if __name__ == "__main__":
    main()
