#!/usr/bin/env python3
"""Tables of the library's time over its peers' time, from benchmark JSON output.

Two kinds of runs make tables (ratio = library time / peer time; below 1 the library is faster):

Vector operations beside their plain loops. Run with repetitions and random interleaving, e.g.
  torvel_bench --benchmark_filter='/(m7|u8|y8|loop)/' --benchmark_repetitions=9 \\
      --benchmark_enable_random_interleaving=true --benchmark_format=json > run.json
then `peer_table.py run.json` prints, per operation and size, the median time of each path and
its ratio to the same plain loop compiled for that path's level (and to the build machine's own
loop). Random interleaving runs repetition r of every case in one round, so each repetition
gives one ratio inside one round; a ratio is their median, [q1-q3] their quartiles. With --before,
the ratios of an earlier run stand beside each ratio. Given several runs (of one binary), each
ratio is the median of the runs' ratios.

Side-by-side cases (support/side_by_side.h), which form their ratios inside the run: `peer_table.py
--sides default.json [--same-width same.json] [--filter REGEX] [--path y8]` prints, per case, the
library's median time and its ratio to the strongest peer of the machine-width run and of the
same-width run (median of the rounds [quartiles], and which peer that was), with the ratio to
each peer named in the next column. With --bounds FILE (lines "regular expression<TAB>tag<TAB>
note" matched against "case/arguments"), a last column gives the tag of the first line that
matches each row where the library trails (a ratio above 1.05), and the notes of the tags used,
saying what bounds those rows, follow the table. The table opens with each run's peers as the run
found them (its context: FFTW's codelets, OpenCV's dispatch, the plain loops' instruction sets).
A case of more threads where the library kept about one core busy says "library on one thread";
a case bench/tools/run_tables.sh did not measure (the machine's load) reads "not measured".

Two independent runs of the same side-by-side cases: `peer_table.py --compare first.json
second.json [--threads 1] [--within 0.1]` prints, per case (of that many threads), the ratio to
the strongest peer in each run and their difference, marking the differences above --within, and
ends with how many cases differ by more.
"""
import argparse
import json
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


def ratio(tables, key, a, b):
    """(median, q1, q3) over the rounds of one run; with several runs, the medians of each."""
    per_run = [rs for rs in (ratios(t, key, a, b) for t in tables) if rs]
    if not per_run:
        return None
    return tuple(statistics.median(quantile(rs, p) for rs in per_run) for p in (0.5, 0.25, 0.75))


def median_time(tables, key, variant):
    ts = [statistics.median(t[key][variant].values()) for t in tables
          if key in t and variant in t[key]]
    return statistics.median(ts) if ts else None


def fmt(r):
    return "-" if r is None else f"{r[0]:.2f} [{r[1]:.2f}-{r[2]:.2f}]"


def loops_table(args):
    after = [rounds(r) for r in args.runs]
    before = [rounds(r) for r in args.before]

    paths = (args.path,) if args.path else PATHS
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
        parts = [p for p in r["run_name"].split("/")
                 if p not in ("manual_time", "real_time") and not p.startswith("iterations:")]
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


def context_text(title, context):
    found = [f"{k}: {context[k]}" for k in PEER_CONTEXT if k in context]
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


def sides_table(args):
    path = args.path or "y8"
    default, default_context = sides(args.sides, args.filter, path)
    same, same_context = sides(args.same_width, args.filter, path)
    if args.sides:
        print(context_text("Machine-width run", default_context) + "  ")
    if args.same_width:
        print(context_text("Same-width run", same_context))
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

    def order(key):
        name, rest = key
        nums = [int(m) for m in re.findall(r":(\d+)", rest)]
        threads = re.search(r"threads:(\d+)", rest)
        return (name, int(threads.group(1)) if threads else 0, nums)

    used = []
    for key in sorted(set(default) | set(same), key=order):
        d, s = default.get(key), same.get(key)
        rd, pd = best(d)
        rs, ps = best(s)
        each = []
        for run in (d, s):
            if run and "not_measured" not in run:
                peers = sorted(k[:-6] for k in run if k.endswith("_ratio") and k != "best_ratio")
                each.append(", ".join(f"{p} {run[p + '_ratio']:.2f}" for p in peers))
            else:
                each.append("-")
        measured = next((r for r in (d, s) if r and "not_measured" not in r), None)
        lib = measured.get("ns") if measured else None
        notes = [measured.get("label", "")] if measured else []
        if measured and "cores" in measured and measured["cores"] < 1.5:
            notes.append("library on one thread")
        notes = [n for n in notes if n]
        args_text = key[1].replace("/", " ") + (f" ({'; '.join(notes)})" if notes else "")

        def ratio_text(run, r, peer):
            if run and "not_measured" in run:
                return run["not_measured"]
            return fmt(r) + (f" {peer}" if peer else "")

        row = [key[0], args_text, time_text(lib), ratio_text(d, rd, pd), ratio_text(s, rs, ps),
               "; ".join(each)]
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
    first, _ = sides(args.compare[0], args.filter, args.path or "y8")
    second, _ = sides(args.compare[1], args.filter, args.path or "y8")
    print("| case | arguments | first run | second run | difference |")
    print("|---|---|---|---|---|")
    apart = compared = 0
    for key in sorted(set(first) & set(second)):
        threads = re.search(r"threads:(\d+)", key[1])
        if args.threads and int(threads.group(1) if threads else 1) != args.threads:
            continue
        (r1, p1), (r2, p2) = best(first[key]), best(second[key])
        if not r1 or not r2:
            continue
        compared += 1
        diff = r2[0] - r1[0]
        far = abs(diff) > args.within
        apart += far
        print(f"| {key[0]} | {key[1].replace('/', ' ')} | {fmt(r1)} {p1} | {fmt(r2)} {p2} | "
              f"{diff:+.2f}{' (apart)' if far else ''} |")
    print()
    print(f"{apart} of {compared} cases differ by more than {args.within}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("runs", nargs="*")
    ap.add_argument("--before", nargs="+", default=[],
                    help="earlier runs whose ratios stand beside the new ones")
    ap.add_argument("--sides", help="a run of side-by-side cases at the machine's width")
    ap.add_argument("--same-width", help="the same cases run with the same-width peers")
    ap.add_argument("--filter", help="only cases whose name matches this regular expression")
    ap.add_argument("--path", help="the library's path (side by side: default y8; loops: all)")
    ap.add_argument("--bounds", help="notes on what bounds the rows where the library trails")
    ap.add_argument("--compare", nargs=2, metavar=("FIRST", "SECOND"),
                    help="two runs of the same side-by-side cases, case by case")
    ap.add_argument("--threads", type=int, help="with --compare: only cases of this many threads")
    ap.add_argument("--within", type=float, default=0.1,
                    help="with --compare: the difference that marks two runs apart")
    args = ap.parse_args()
    if args.compare:
        compare_table(args)
    elif args.sides or args.same_width:
        sides_table(args)
    else:
        loops_table(args)


if __name__ == "__main__":
    main()
