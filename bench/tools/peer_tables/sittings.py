"""Sittings: a row as the range of its ratio over regenerations made apart. A Sitting and its
rows' SittingRatio per width, one read from a run_tables.sh folder (read_folder), the verdict word
a row's sittings agree on, and the sittings' state, order and names."""
import datetime
import json
import os
from collections import defaultdict

import machine_state

from . import json_runs
from .inputs import benchmark_run, sitting_record
from .json_runs import (AHEAD, BEHIND, SIDE_TABLES, Row, context_text, processes, run_files,
                        run_folder, time_text, two_places)


# The widths of a row, the library's own first: (key, the JSON files' tag, heading).
WIDTHS = (("same", "same", "same width"), ("machine", "default", "machine width"))


def verdict(values):
    """The word a row's sittings agree on (json_runs.WORDS, at the edges AHEAD and BEHIND),
    judged on the ratios as printed; "one sitting" where only one has the row, "-" where none
    has."""
    values = [two_places(v) for v in values]
    if len(values) < 2:
        return "one sitting" if values else "-"
    below = any(v < AHEAD for v in values)
    above = any(v > BEHIND for v in values)
    within = any(AHEAD <= v <= BEHIND for v in values)
    if below and above:
        return "varies"
    if below:
        return "ahead or even" if within else "ahead"
    if above:
        return "even or behind" if within else "behind"
    return "even"


def contradicts(word, value):
    """Whether a later ratio breaks a row's verdict word (it would not hold with it)."""
    v = two_places(value)
    return ((word == "ahead" and v >= AHEAD) or (word == "behind" and v <= BEHIND)
            or (word == "even" and not AHEAD <= v <= BEHIND)
            or (word == "ahead or even" and v > BEHIND)
            or (word == "even or behind" and v < AHEAD))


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
    """A sitting from a run_tables.sh folder (OUT), refused where it holds no run (run_folder)."""
    s = Sitting()
    s.folder = True
    record = os.path.join(run_folder(folder), "sitting.json")
    info = sitting_record(record) if os.path.exists(record) else {}
    s.started = info.get("started")
    when = s.started[:16].replace("T", " ") if s.started else folder
    s.title = when + (f", {machine_state.machine_text(info['machine'])}"
                      if "machine" in info else f" ({folder}: no sitting.json)")
    dates, counts = {}, {}
    for t in SIDE_TABLES:
        for width, tag, _ in WIDTHS:
            files = run_files(folder, t, tag)
            for name in files:
                run = benchmark_run(name)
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
                s.rows[t][key][width] = SittingRatio(r.median, r.apart(json_runs.APART),
                                                     len(r.medians), r.total,
                                                     peers.split("/") if peers else ())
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
