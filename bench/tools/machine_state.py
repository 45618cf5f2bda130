#!/usr/bin/env python3
"""The machine's state around the benchmark processes of bench/tools/run_tables.sh.

Every benchmark process measures three probes of fixed work at its start and at its end
(bench/support/state_probes.h: a dependent MAXPD chain over 16 Ki doubles, 16 Ki dependent ADDSD,
a copy of 64 MiB; ns of thread CPU time, the least of a few readings). A quiet machine gives each
probe a value of its own: bench/tools/quiet_state.tsv holds them per processor model (the "model
name", family and model of /proc/cpuinfo). A process whose probe, at its start or at its end, is
slower than the quiet value by more than the tolerance (--tolerance: one fraction for every probe,
then PROBE=fraction for any that differs; default "0.15,copy=0.5") ran in an "off" state, and
run_tables.sh discards it as it discards a process whose load left too few cores. On a machine
without a reference every process is kept, and the table says so.

Commands (run_tables.sh calls them; each takes --quiet-file and --tolerance):
  machine_state.py sitting OUT [--tables T...] [--finish]
      records the sitting in <OUT>/sitting.json: the machine (model, family, model, whether a
      virtual machine, cores, kernel, host), the quiet reference and tolerance it was held to, and
      per table run its start and end (date and time, load average).
  machine_state.py check STATE [--what TEXT] [--record FILE] [--load-off REASON] [--force]
      judges the probes of one process (the JSON file TORVEL_BENCH_STATE_FILE named) and prints
      its state ("at the start maxpd chain 1.02x quiet, ..."), then, where the process is to be
      discarded, why on a second line; appends a record of it to FILE (one JSON object a line,
      which run_tables.sh merges into the process's JSON as "state_probes"). Exit status 0 keeps
      the process, 1 discards it (its state off, or --load-off: its load check failed), unless
      --force; 2 refuses a STATE that is missing or lacks a probe at its start or end. With
      --gate it only tells whether the state is quiet (0) or off (1), recording nothing: the
      probe-only process run_tables.sh makes before each process.
  machine_state.py header
      the line a table opens with: the quiet values the processes were held to, or that this
      machine has none.
  machine_state.py quiet STATE... [--write]
      the quiet reference from probe-only processes (run_tables.sh probes): per probe the median
      over the processes of each one's least reading (its start or its end; a median, for a
      single reading can fall well below every other: one of 54 processes here read the MAXPD
      chain 8 % faster than any other), each process's probes over it and how far they spread
      (which the tolerance must pass), and with --write that line in --quiet-file, replacing the
      machine's earlier one (written before anything is printed).

Every command refuses, in one line on stderr and status 2, what it cannot read or write: a file
that is missing or not JSON (a STATE of quiet among them), a state file without every probe at
its start and its end, a line of --quiet-file without its six or seven fields or whose probe is
no number (naming the file and line), a --tolerance whose fraction is no number, a sitting.json
that is no object, and a folder or file it cannot write (OUT, --record, --quiet-file).
"""
import argparse
import datetime
import json
import os
import platform
import statistics
import sys

from peer_tables import inputs, outputs
from peer_tables.inputs import NUMBER, Refused, is_kind, json_file, sitting_record

HERE = os.path.dirname(os.path.abspath(__file__))
QUIET_FILE = os.path.join(HERE, "quiet_state.tsv")
# The spread of a quiet machine passes it: on this project's machine, over 24 probe-only processes
# with its load average at 0.1 to 2.6, the chains read at most 1.10 times their quiet value and
# the copy, which the memory traffic of the host's other guests moves, 1.45 times.
TOLERANCE = "0.15,copy=0.5"

# The probes as state_probes.h names them, and as the tables name them.
PROBES = (("maxpd_chain", "maxpd chain"), ("add_chain", "add chain"), ("copy", "copy"))
MOMENTS = (("start", "at the start"), ("end", "at the end"))


def machine():
    """The processor of /proc/cpuinfo (its first), the kernel, the cores and the host."""
    info = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                info[key.strip()] = value.strip()
    except OSError:
        pass
    return {
        "model_name": info.get("model name", platform.processor() or "unknown"),
        "family": info.get("cpu family", "?"),
        "model": info.get("model", "?"),
        "virtual": "hypervisor" in info.get("flags", "").split(),
        "cores": os.cpu_count(),
        "kernel": platform.release(),
        "host": platform.node(),
    }


def machine_text(m):
    return (f"{m['model_name']} (family {m['family']}, model {m['model']}"
            f"{', a virtual machine' if m.get('virtual') else ''}; {m.get('cores', '?')} cores)")


# A line of quiet_state.tsv, the last field optional.
QUIET_FIELDS = ("model name", "cpu family", "model") + tuple(f"{name} ns" for _, name in PROBES) \
    + ("how measured",)


def read_quiet(path):
    """{(model name, family, model): {probe: ns, "measured": text}} of a quiet_state.tsv (none
    where there is no such file), refused naming the line where one is not of the form."""
    quiet = {}
    if not path or not os.path.exists(path):
        return quiet
    for number, line in enumerate(inputs.text(path).splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) not in (len(QUIET_FIELDS) - 1, len(QUIET_FIELDS)):
            raise Refused(f"{path}:{number}: {len(fields)} fields, not the "
                          f"{len(QUIET_FIELDS) - 1} or {len(QUIET_FIELDS)} of "
                          f"\"{'<TAB>'.join(QUIET_FIELDS)}\"")
        values = {p: probe_value(path, number, n, fields[n - 1])
                  for n, (p, _) in enumerate(PROBES, 4)}
        values["measured"] = fields[6] if len(fields) > 6 else ""
        quiet[tuple(fields[:3])] = values
    return quiet


def probe_value(path, number, field, value):
    """Field `field` (from 1) of line `number` of a quiet_state.tsv: a probe's ns."""
    try:
        return float(value)
    except ValueError:
        raise Refused(f"{path}:{number}: {QUIET_FIELDS[field - 1]} (field {field}) '{value}': "
                      f"not a number") from None


def quiet_for(m, path):
    return read_quiet(path).get((m["model_name"], m["family"], m["model"]))


def time_text(ns):
    """ns in three digits and the unit that fits: 5.00 us, 10.1 us, 4.52 ms."""
    for unit, div in (("s", 1e9), ("ms", 1e6), ("us", 1e3), ("ns", 1.0)):
        if ns >= div or unit == "ns":
            v = ns / div
            return f"{v:.{2 if v < 10 else 1 if v < 100 else 0}f} {unit}"


def values_text(values):
    """The probes' values: "maxpd chain 5.01 us, add chain 4.10 us, copy 12.3 ms (10.9 GB/s)"."""
    texts = []
    for p, name in PROBES:
        if p in values:
            extra = f" ({2 * 64 * 2**20 / values[p]:.1f} GB/s)" if p == "copy" and values[p] else ""
            texts.append(f"{name} {time_text(values[p])}{extra}")
    return ", ".join(texts)


def ratios(state, quiet):
    """{moment: {probe: value / quiet value}} of a process's state."""
    return {m: {p: state[m][p] / quiet[p] for p, _ in PROBES if p in state.get(m, {}) and quiet[p]}
            for m, _ in MOMENTS if m in state}


def tolerances(text):
    """{probe: fraction} of a tolerance: "0.15" for every probe, "0.15,copy=0.3" for every probe
    but the copy."""
    found = {}
    for part in str(text).split(","):
        name, _, value = part.strip().rpartition("=")
        names = [name.replace(" ", "_")] if name else [p for p, _ in PROBES]
        for n in names:
            if n not in dict(PROBES):
                raise Refused(f"no probe {n} in tolerance {text}")
            try:
                found[n] = float(value)
            except ValueError:
                raise Refused(f"tolerance {text}: '{value}': not a fraction") from None
    return found


def tolerance_text(tolerance):
    """"15 %", or "15 % (copy 50 %)" where one probe's differs from the rest."""
    t = tolerance if isinstance(tolerance, dict) else tolerances(tolerance)
    values = [t[p] for p, _ in PROBES]
    common = max(set(values), key=values.count)
    others = [f"{name} {100 * t[p]:g} %" for p, name in PROBES if t[p] != common]
    return f"{100 * common:g} %" + (f" ({', '.join(others)})" if others else "")


def off_reasons(state, quiet, tolerance):
    """Which probes read more than their tolerance ({probe: fraction}) slower than quiet, and
    when."""
    if not quiet:
        return []
    found = []
    for m, when in MOMENTS:
        for p, name in PROBES:
            r = ratios(state, quiet).get(m, {}).get(p)
            if r is not None and r > 1 + tolerance[p] + 1e-9:
                found.append(f"{name} {r:.2f}x quiet {when}")
    return found


def state_text(state, quiet):
    """A process's probes, over the quiet values where there are some."""
    parts = []
    for m, when in MOMENTS:
        if m not in state:
            continue
        if quiet:
            r = ratios(state, quiet)[m]
            parts.append(f"{when} " + ", ".join(f"{name} {r[p]:.2f}x" for p, name in PROBES
                                                if p in r) + " quiet")
        else:
            parts.append(f"{when} {values_text(state[m])}")
    cpu = state.get("start", {}).get("cpu", -1)
    return "; ".join(parts) + (f" (probes on core {cpu})" if cpu >= 0 else "")


def records_text(records):
    """What a table's processes' probes read (the records of check): over the quiet values, the
    least and the most of each probe over the processes kept, at their start and end; which
    processes were discarded, and why."""
    if not records:
        return "State not recorded."
    kept = [r for r in records if r["kept"]]
    quiet = next((r["quiet"] for r in records if r.get("quiet")), None)
    spans = []
    for p, name in PROBES:
        if quiet:
            found = [r[m][p] / quiet[p] for r in kept for m, _ in MOMENTS if r.get(m)]
            texts = [f"{min(found):.2f}", f"{max(found):.2f}"] if found else []
            suffix = "x"
        else:
            found = [r[m][p] for r in kept for m, _ in MOMENTS if r.get(m)]
            texts = [time_text(min(found)), time_text(max(found))] if found else []
            suffix = ""
        if texts:
            spans.append(f"{name} {texts[0] if texts[0] == texts[1] else '-'.join(texts)}{suffix}")
    processes = f"{len(kept)} process{'' if len(kept) == 1 else 'es'}"
    text = (f"State probes of its {processes} kept, at their start and end: "
            + (", ".join(spans) or "none recorded")
            + (f" quiet (a process more than {tolerance_text(records[0]['tolerance'])} slower is "
               f"discarded)" if quiet else " (no quiet reference for this machine)") + ".")
    dropped = [r for r in records if not r["kept"]]
    if dropped:
        why = [r["state_off"] + ([r["load_off"]] if r["load_off"] else []) for r in dropped]
        text += f" Discarded {len(dropped)}: " + "; ".join(
            f"{r['what']} ({'; '.join(w)})" for r, w in zip(dropped, why)) + "."
    forced = [r for r in records if r.get("forced")]
    if forced:
        text += f" Kept by FORCE=1 although their state or load was off: {len(forced)}."
    return text


def probes_of(path):
    """The probes of a process's state file (TORVEL_BENCH_STATE_FILE), refused where it cannot be
    read or lacks a probe's value at its start or end (state_probes.h writes every one)."""
    state = json_file(path)
    if not isinstance(state, dict) or not all(isinstance(state.get(m), dict) for m, _ in MOMENTS):
        raise Refused(f"{path}: no probes at the start and the end: not the state file of a "
                      f"benchmark process")
    for m, when in MOMENTS:
        for p, name in PROBES:
            if not is_kind(state[m].get(p), NUMBER):
                raise Refused(f"{path}: no {name} {when}: not the state file of a benchmark "
                              f"process")
    return state


def check(args):
    m = machine()
    quiet = quiet_for(m, args.quiet_file)
    state = probes_of(args.state)
    off = off_reasons(state, quiet, tolerances(args.tolerance))
    if args.gate:
        return 1 if off else 0
    text = "state: " + state_text(state, quiet)
    if not quiet:
        text += " (no quiet reference for this machine)"
    reasons = ([f"state off: {'; '.join(off)}"] if off else []) + \
        ([args.load_off] if args.load_off else [])
    kept = args.force or not reasons
    if args.record:
        record = {"what": args.what, "start": state["start"], "end": state["end"], "quiet": quiet,
                  "tolerance": tolerances(args.tolerance), "state_off": off,
                  "load_off": args.load_off or "",
                  "kept": kept, "forced": bool(args.force and reasons)}
        outputs.write(args.record, json.dumps(record) + "\n", "a")
    print(text)
    if reasons:
        print("; ".join(reasons))
    return 0 if kept else 1


def header(args):
    m = machine()
    quiet = quiet_for(m, args.quiet_file)
    if not quiet:
        print(f"State probes (bench/support/state_probes.h): no quiet reference for this machine, "
              f"{machine_text(m)}: every process is kept whatever its probes read.")
        return 0
    print(f"State probes (bench/support/state_probes.h) at the start and the end of each process, "
          f"over the values this machine, {machine_text(m)}, gives when quiet: "
          f"{values_text(quiet)}; a process more than {tolerance_text(args.tolerance)} slower in "
          f"one of them is discarded.")
    return 0


def now():
    return datetime.datetime.now().astimezone().isoformat(timespec="seconds")


def load_average():
    try:
        with open("/proc/loadavg") as f:
            return f.read().split()[0]
    except OSError:
        return "?"


def sitting(args):
    """Records a table run in <OUT>/sitting.json, or that the last one finished."""
    path = os.path.join(args.out, "sitting.json")
    record = sitting_record(path) if os.path.exists(path) else {}
    if args.finish:
        if record.get("runs"):
            record["runs"][-1].update(finished=now(), load_after=load_average())
    else:
        m = machine()
        record.setdefault("started", now())
        record.setdefault("machine", m)
        record["quiet"] = quiet_for(m, args.quiet_file)
        record["tolerance"] = tolerances(args.tolerance)
        record.setdefault("runs", []).append(
            {"started": now(), "tables": args.tables, "load_before": load_average(),
             "settings": {k: os.environ[k] for k in ("PROCESSES", "CORE", "CORES", "ONLY",
                                                     "RUNS", "PLANS", "PLANS_FROM", "FORCE",
                                                     "PLACEMENT")
                          if k in os.environ}})
    outputs.folder(args.out)
    outputs.write(path, json.dumps(record, indent=1) + "\n")
    return 0


def quiet(args):
    """The quiet value of each probe from probe-only processes, and how far each process lies
    above it; with --write, written to --quiet-file before any of it is printed, so that a file
    that cannot be written is refused alone."""
    states = [(p, probes_of(p)) for p in args.states]
    reference = {p: statistics.median(min(s[m][p] for m, _ in MOMENTS) for _, s in states)
                 for p, _ in PROBES}
    m = machine()
    report = [f"Quiet values of {machine_text(m)}: per probe the median over {len(states)} "
              f"probe-only processes of each one's least reading (start or end): "
              f"{values_text(reference)}.", "",
              "| process | core | " + " | ".join(f"{name}, start / end" for _, name in PROBES)
              + " |", "|---|---|" + "---|" * len(PROBES)]
    for path, s in states:
        r = ratios(s, reference)
        report.append(f"| {os.path.basename(path)} | {s['start'].get('cpu', '?')} | " + " | ".join(
            " / ".join(f"{r[mo][p]:.3f}" for mo, _ in MOMENTS) for p, _ in PROBES) + " |")
    spreads = [spread_text(name, sorted(s[mo][p] / reference[p] for _, s in states
                                        for mo, _ in MOMENTS)) for p, name in PROBES]
    report += ["", "Every reading over the quiet value, per probe (the tolerance must pass them): "
               + "; ".join(spreads) + "."]
    if args.write:
        key = "\t".join((m["model_name"], m["family"], m["model"]))
        line = key + "\t" + "\t".join(f"{reference[p]:.1f}" for p, _ in PROBES) + \
            f"\t{now()[:10]}, the median of {len(states)} probe-only processes\n"
        lines = []
        if os.path.exists(args.quiet_file):
            lines = [ln for ln in inputs.text(args.quiet_file).splitlines(True)
                     if not ln.startswith(key + "\t")]
        outputs.write(args.quiet_file, "".join(lines + [line]))
        report.append(f"Written to {args.quiet_file}.")
    print("\n".join(report))
    return 0


def spread_text(name, values):
    """The least, the median, the 90th and 95th percentiles and the most of sorted values."""
    def at(q):
        return values[min(len(values) - 1, int(q * len(values)))]
    return (f"{name} least {values[0]:.3f}, median {at(0.5):.3f}, 90 % {at(0.9):.3f}, "
            f"95 % {at(0.95):.3f}, most {values[-1]:.3f}")


def main():
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("--quiet-file", default=QUIET_FILE,
                        help="the quiet values per processor model (default: quiet_state.tsv "
                             "beside this script)")
    common.add_argument("--tolerance", default=TOLERANCE,
                        help="how much slower than quiet a probe may read: a fraction for every "
                             "probe, then PROBE=fraction for those that differ (default "
                             f"{TOLERANCE})")
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="command", required=True)
    s = sub.add_parser("sitting", parents=[common])
    s.add_argument("out")
    s.add_argument("--tables", nargs="*", default=[])
    s.add_argument("--finish", action="store_true")
    c = sub.add_parser("check", parents=[common])
    c.add_argument("state")
    c.add_argument("--what", default="")
    c.add_argument("--record")
    c.add_argument("--load-off", default="")
    c.add_argument("--force", action="store_true")
    c.add_argument("--gate", action="store_true")
    sub.add_parser("header", parents=[common])
    q = sub.add_parser("quiet", parents=[common])
    q.add_argument("states", nargs="+")
    q.add_argument("--write", action="store_true")
    args = ap.parse_args()
    commands = {"sitting": sitting, "check": check, "header": header, "quiet": quiet}
    try:
        return commands[args.command](args)
    except Refused as e:  # status 2: check's 1 discards a process
        print(e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
