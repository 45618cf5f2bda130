"""One regeneration's benchmark JSON read: the rounds of the vector operations beside their
plain loops (rounds, ratio), the side-by-side cases of each process (sides, processes, Row), a
row's ratio over the processes (Ratio, combine, fmt), the peers' context as the runs found them,
case order, the processes' files of a run_tables.sh folder (run_files, run_folder), the printed
value every judgement reads (two_places), and the verdict words and their edges (WORDS, AHEAD,
BEHIND), which every table, document and picture takes from here.

APART, the difference between the processes' medians that marks a row apart, is set at run time
(--apart, a document's mark): read it as json_runs.APART where it is used, never as a copy.
"""
import glob
import os
import re
import statistics
from collections import defaultdict

import machine_state

from .inputs import NUMBER, Refused, benchmark_run, fields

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
    runs = benchmark_run(path)["benchmarks"]
    times = defaultdict(lambda: defaultdict(dict))
    for r in runs:
        if r["run_type"] != "iteration" or r.get("error_occurred"):
            continue
        parts = r["run_name"].split("/")
        if len(parts) > 1 and parts[1] in PATHS:
            variant, args = parts[1], parts[2:]
        elif len(parts) > 2 and parts[1] == "loop":
            variant, args = "loop_" + parts[2], parts[3:]
        else:
            continue
        key = (parts[0], "/".join(args))
        # What Google Benchmark writes in every record of a repetition it measured.
        real, unit, repetition = fields(path, r, {"real_time": NUMBER, "time_unit": list(SCALE),
                                                  "repetition_index": NUMBER})
        times[key][variant][repetition] = real * SCALE[unit]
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
    run = benchmark_run(path)
    cases = {}
    for r in run["benchmarks"]:
        message = r.get("error_message", "")
        unmeasured = message.startswith("not measured")
        if r["run_type"] != "iteration" or (r.get("error_occurred") and not unmeasured):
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
        else:
            # The library's time, and where a peer ran beside it, the ratios to each and to the
            # strongest (best_ratio and its quartiles), which support/side_by_side.h writes
            # together.
            peers = [k for k in r if k.endswith("_ratio")]
            strongest = ["best_ratio", "best_q1", "best_q3"] if peers else []
            fields(path, r, dict.fromkeys(["ns"] + strongest + peers, NUMBER))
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


def run_files(folder, table, tag):
    """The JSON files of a table's processes at one width (tag: same, default) in a run_tables.sh
    folder (OUT): <table>.<tag>.<n>.json."""
    return sorted(glob.glob(os.path.join(folder, f"{table}.{tag}.[0-9]*.json")))


def run_folder(folder):
    """folder, refused where it is not a folder or holds no process of any table."""
    if not os.path.isdir(folder):
        raise Refused(f"{folder}: no such folder")
    if not any(run_files(folder, t, "*") for t in SIDE_TABLES):
        raise Refused(f"{folder}: no run of bench/tools/run_tables.sh in it (no "
                      f"<table>.same.<n>.json or <table>.default.<n>.json of a table)")
    return folder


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


def threads_of(key):
    threads = re.search(r"threads:(\d+)", key[1])
    return int(threads.group(1)) if threads else 1


# The tables of bench/tools/run_tables.sh whose one-thread same-width rows two regenerations
# compare (<table>.same.<n>.json).
SIDE_TABLES = ("transforms", "conv1d", "conv2d", "filters", "reductions", "vectors")


# The verdict words (sittings.verdict gives a row's), from the library's side to its peers', and
# their edges, judged on the ratios as printed (two_places): every sitting's ratio below AHEAD;
# below or within AHEAD-BEHIND (some of each); within; within or above (some of each); above
# BEHIND; and varies where one sitting's ratio lies below AHEAD and another's above BEHIND. A cell
# trails its peer where one of its ratios is above BEHIND (trails, bounds.py). The tables print
# the edges (tables.words_text), the documents give them as figures (<!--fig edge ahead-->,
# document.py) and the pictures shade the band between them (pictures.EVEN): moved here, they
# move everywhere.
WORDS = ("ahead", "ahead or even", "even", "even or behind", "behind", "varies")
AHEAD, BEHIND = 0.95, 1.05


def edge_texts():
    """AHEAD and BEHIND as the tables and documents print them."""
    return f"{AHEAD:.2f}", f"{BEHIND:.2f}"


def two_places(x):
    """x as the tables print it: every judgement on a ratio reads the printed value."""
    return float(f"{x:.2f}")


def trails(values):
    """Whether the library trails in one of the ratios: above BEHIND as printed."""
    return any(two_places(v) > BEHIND for v in values)
