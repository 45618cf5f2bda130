"""The tables of one regeneration: the vector operations beside their plain loops (loops_table),
the side-by-side cases of the machine-width and same-width runs (sides_table), and two runs of
the same cases or two regenerations compared case by case (--compare)."""
import os

from . import json_runs
from .bounds import bound_tags, print_bound_notes, read_bounds
from .json_runs import (PATHS, SIDE_TABLES, Row, best, case_order, context_text, fmt, median_time,
                        processes, ratio, rounds, run_files, run_folder, sides, threads_of,
                        time_text)


def loops_table(args):
    after = [rounds(r) for r in args.runs]
    before = [rounds(r) for r in args.before]

    paths = (args.path,) if args.path else PATHS
    if len(after) > 1:
        print(f"Each ratio: the median over {len(after)} processes of each process's median "
              "ratio [the medians over the processes of the quartiles within each] {the least "
              "and the most of the processes' medians; \"apart\" where they differ by more "
              f"than {json_runs.APART:g}}}.")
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
              f"than {json_runs.APART:g}}}.")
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
            tags = [(width, bound_tags(bounds, key, width, [r[0]], used))
                    for width, r in (("machine", rd), ("same", rs)) if r]
            row.append("; ".join(f"{width}: {', '.join(t)}" for width, t in tags if t))
        print("| " + " | ".join(row) + " |")
    print_bound_notes(used)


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


def compare_folders(args, first, second):
    """Two regenerations (run_tables.sh's OUT folders), table by table: each one-thread row's
    same-width ratio (the median over the processes) in both, and a summary of how many rows of
    each table differ by more than --within."""
    path = args.path or "y8"
    summary = []
    for t in SIDE_TABLES:
        runs = [processes(run_files(run_folder(d), t, "same"), args.filter, path)[0]
                for d in (first, second)]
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
