#!/usr/bin/env python3
"""Ratios of the library's vector operations to their plain loops, from benchmark JSON output.

Run the benchmarks with repetitions and random interleaving, e.g.
  torvel_bench --benchmark_filter='/(m7|u8|y8|loop)/' --benchmark_repetitions=9 \
      --benchmark_enable_random_interleaving=true --benchmark_format=json > run.json
then `peer_table.py run.json` prints, per operation and size, the median time of each path and
its ratio to the same plain loop compiled for that path's level (and to the build machine's own
loop). With --before, the ratios of an earlier run stand beside each ratio. Ratios are formed
inside one run only: the machine's speed may differ between runs, a run's ratios do not. Given
several runs (of one binary), each ratio is the median of the runs' ratios.
"""
import argparse
import json
import statistics
from collections import defaultdict

PATHS = ("m7", "u8", "y8")


def medians(path):
    """{(operation, args): {variant: median real time in ns}}, variant m7/u8/y8 (library),
    loop_m7/loop_u8/loop_y8/loop_native (plain loops)."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = defaultdict(list)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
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
        times[(key, variant)].append(r["real_time"] * scale[r.get("time_unit", "ns")])
    table = defaultdict(dict)
    for (key, variant), ts in times.items():
        table[key][variant] = statistics.median(ts)
    return table


def ratio(tables, key, a, b):
    """The median over the runs of the ratio a / b inside each run."""
    rs = [t[key][a] / t[key][b] for t in tables if key in t and a in t[key] and b in t[key]]
    return statistics.median(rs) if rs else None


def median_time(tables, key, variant):
    ts = [t[key][variant] for t in tables if key in t and variant in t[key]]
    return statistics.median(ts) if ts else None


def fmt(x):
    return "-" if x is None else f"{x:.2f}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("runs", nargs="+")
    ap.add_argument("--before", nargs="+", default=[],
                    help="earlier runs whose ratios stand beside the new ones")
    args = ap.parse_args()
    after = [medians(r) for r in args.runs]
    before = [medians(r) for r in args.before]

    head = ["operation", "size"]
    for p in PATHS:
        head += [f"{p} ns", f"{p}/loop"] + ([f"{p}/loop before"] if before else [])
    head += ["y8/native"] + (["y8/native before"] if before else [])
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))

    def order(key):
        op, size = key
        return (op, [int(a) for a in size.split("/") if a.isdigit()])

    for key in sorted(set().union(*after), key=order):
        if not any(median_time(after, key, p) for p in PATHS):
            continue
        row = [key[0], key[1]]
        for p in PATHS:
            t = median_time(after, key, p)
            row += ["-" if t is None else f"{t:.0f}", fmt(ratio(after, key, p, "loop_" + p))]
            if before:
                row.append(fmt(ratio(before, key, p, "loop_" + p)))
        row.append(fmt(ratio(after, key, "y8", "loop_native")))
        if before:
            row.append(fmt(ratio(before, key, "y8", "loop_native")))
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
