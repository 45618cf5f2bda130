#!/usr/bin/env python3
"""The sittings of bench/tools/peer_table.py and the state check of bench/tools/machine_state.py,
on small regenerations written here: the verdict words and their edges at the printed two places,
the edge where a cell trails, the ranges over sittings with a row that a sitting lacks, a later run
held to them (--check), the bounds file's lines and tags held to their notes, a process whose
probes read slower than quiet discarded, and what the tools refuse in one line: inputs they cannot
read, options without the one they need, outputs they cannot write."""
import glob
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "tools")
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True

import machine_state  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import standard_output  # noqa: E402
from peer_tables import json_runs, sittings  # noqa: E402


def run_tool(script, *args, stdout=None):
    """The tool's status, stdout and stderr; its stdout captured, or as standard_output.run
    says."""
    return standard_output.run([sys.executable, "-B", os.path.join(TOOLS, script), *args], stdout)


# Runs peer_table.py with the verdict words' edges moved to the first two arguments, as a change
# of json_runs.AHEAD and BEHIND would.
MOVED_EDGES = """
import runpy, sys
sys.dont_write_bytecode = True
sys.path.insert(0, %r)
from peer_tables import json_runs
json_runs.AHEAD, json_runs.BEHIND = float(sys.argv.pop(1)), float(sys.argv.pop(1))
sys.argv[0] = %r
runpy.run_path(sys.argv[0], run_name="__main__")
""" % (TOOLS, os.path.join(TOOLS, "peer_table.py"))


def case(name, best, ns=1000.0, peer="loop"):
    """A side-by-side case's JSON record, its ratio to the strongest peer `best`."""
    return {"name": name, "run_name": name, "run_type": "iteration", "ns": ns,
            "best_ratio": best, "best_q1": best - 0.01, "best_q3": best + 0.01,
            f"{peer}_ratio": best, f"{peer}_q1": best - 0.01, f"{peer}_q3": best + 0.01}


def write_sitting(folder, started, same, machine=None, records=(), settings=None):
    """A run_tables.sh folder of the reductions table: per width {case name: [ratio per
    process]}, the state records of its first process and the settings of its run; process p
    of a width starts p minutes after `started`."""
    os.makedirs(folder)
    with open(os.path.join(folder, "sitting.json"), "w") as f:
        json.dump({"started": started, "machine": {"model_name": "Test CPU", "family": "1",
                                                   "model": "2", "cores": 8},
                   "runs": [{"tables": ["reductions"], "settings": settings or {}}]}, f)
    for tag, width in (("same", same), ("default", machine or {})):
        count = max((len(v) for v in width.values()), default=0)
        for p in range(count):
            benchmarks = [case(n, ratios[p]) for n, ratios in width.items() if p < len(ratios)]
            with open(os.path.join(folder, f"reductions.{tag}.{p + 1}.json"), "w") as f:
                date = f"{started[:14]}{p:02d}:00+00:00"
                json.dump({"context": {"date": date}, "benchmarks": benchmarks,
                           "state_probes": list(records) if p == 0 else []}, f)


def table_rows(text):
    """{(case, arguments): [cells]} of the rows of a markdown table."""
    rows = {}
    for line in text.splitlines():
        if line.startswith("| ") and not line.startswith("| case") and not line.startswith("|---"):
            cells = [c.strip() for c in line.strip("|").split("|")]
            rows[(cells[0], cells[1])] = cells
    return rows


# The verdict words' edges (json_runs): the cases at an edge are written from them, so that
# moving the edges moves the cases with them.
AHEAD, BEHIND = json_runs.AHEAD, json_runs.BEHIND


class Verdict(unittest.TestCase):
    def test_words(self):
        cases = [
            ([AHEAD - 0.05, AHEAD - 0.01], "ahead"),
            ([AHEAD - 0.0051, AHEAD - 0.05], "ahead"),     # prints AHEAD - 0.01
            ([AHEAD - 0.001, AHEAD - 0.05], "ahead or even"),  # prints AHEAD: not below it
            ([AHEAD, BEHIND], "even"),
            ([1.0], "one sitting"),
            ([], "-"),
            ([BEHIND + 0.01, BEHIND + 0.25, BEHIND + 0.05], "behind"),
            ([BEHIND + 0.001, BEHIND + 0.15], "even or behind"),  # prints BEHIND: not above it
            ([AHEAD + 0.02, BEHIND + 0.02], "even or behind"),
            ([AHEAD - 0.01, 1.00], "ahead or even"),
            ([AHEAD - 0.05, BEHIND + 0.05], "varies"),  # below and above, nothing within
            ([AHEAD - 0.01, 1.00, BEHIND + 0.01], "varies"),
        ]
        for values, word in cases:
            self.assertEqual(sittings.verdict(values), word, values)

    def test_trails_above_behind_as_printed(self):
        # A cell trails where one of its ratios prints above BEHIND: what takes a tag of what
        # bounds it (bounds.bound_tags) and what a tag must sit on (bounds.tag_faults).
        for values, trailing in (([BEHIND], False), ([BEHIND + 0.0049], False),
                                 ([BEHIND + 0.0051], True), ([BEHIND + 0.01], True),
                                 ([AHEAD - 0.05, 1.00, BEHIND], False),
                                 ([0.50, BEHIND + 0.01], True), ([], False)):
            self.assertEqual(json_runs.trails(values), trailing, values)

    def test_contradictions(self):
        cases = [("ahead", AHEAD - 0.01, False), ("ahead", AHEAD, True),
                 ("behind", BEHIND + 0.01, False), ("behind", BEHIND, True),
                 ("even", BEHIND, False), ("even", AHEAD - 0.001, False),  # prints AHEAD
                 ("even", BEHIND + 0.01, True), ("varies", 3.0, False),
                 ("one sitting", 3.0, False), ("ahead or even", BEHIND, False),
                 ("ahead or even", 0.2, False), ("ahead or even", BEHIND + 0.01, True),
                 ("even or behind", AHEAD, False), ("even or behind", 3.0, False),
                 ("even or behind", AHEAD - 0.006, True),
                 ("even or behind", AHEAD - 0.001, False)]  # prints AHEAD
        for word, value, broken in cases:
            self.assertEqual(sittings.contradicts(word, value), broken, (word, value))


class Sittings(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.s1, self.s2 = os.path.join(d, "s1"), os.path.join(d, "s2")
        # Sum: ahead in both folders, apart in the second; Max: even, then behind; Dot: only in
        # the first folder and in the figures; Mean: in the first folder alone. Each clear of the
        # verdict words' edges.
        write_sitting(self.s1, "2024-01-01T09:00:00+00:00",
                      {"Sum_64f/y8/len:16384/iterations:1/manual_time": [0.80, 0.81, 0.79],
                       "Max_64f/y8/len:16384/iterations:1/manual_time": [0.97, 0.98, 0.96],
                       "DotProd_64f/y8/len:1024/iterations:1/manual_time": [1.20, 1.20, 1.20],
                       "Mean_64f/y8/len:1024/iterations:1/manual_time": [0.50, 0.50, 0.50]})
        write_sitting(self.s2, "2024-01-01T15:00:00+00:00",
                      {"Sum_64f/y8/len:16384/iterations:1/manual_time": [0.70, 0.83, 0.89],
                       "Max_64f/y8/len:16384/iterations:1/manual_time": [1.20, 1.22, 1.21]},
                      settings={"PROCESSES": "3", "PLANS_FROM": self.s1 + "/"})
        self.figures = os.path.join(d, "figures.tsv")
        with open(self.figures, "w") as f:
            f.write("# measured elsewhere\nsitting\tanother day, elsewhere\n"
                    "state\tmaxpd chain 5.0-7.0 us\n"
                    "Sum_64f/16384\tsame\t0.82\n"
                    "Max_64f len:16384\tsame width\t1.02\n"
                    "DotProd_64f/y8/len:1024\tsame\t1.25\n")

    def tearDown(self):
        self.dir.cleanup()

    def test_rows_ranges_and_words(self):
        rc, out, err = run_tool("peer_table.py", "--sittings", self.s1, self.s2,
                                "--figures", self.figures)
        self.assertEqual(rc, 0, err)
        rows = table_rows(out)
        sums = rows[("Sum_64f", "len:16384")]
        # S2's processes: median 0.83, apart (0.70-0.89).
        self.assertEqual(sums[3:6], ["0.80 / 0.83* / 0.82", "0.80-0.83", "ahead"])
        self.assertEqual(rows[("Max_64f", "len:16384")][3:6], ["0.97 / 1.21 / 1.02", "0.97-1.21",
                                                           "even or behind"])
        self.assertEqual(rows[("DotProd_64f", "len:1024")][3:6],
                         ["1.20 / - / 1.25", "1.20-1.25", "behind (2 of 3 sittings)"])
        self.assertEqual(rows[("Mean_64f", "len:1024")][3:6], ["0.50 / - / -", "0.50",
                                                           "one sitting"])
        self.assertIn("- S3: another day, elsewhere. maxpd chain 5.0-7.0 us", out)
        # When each folder's processes ran, and with what settings.
        self.assertIn("(family 1, model 2; 8 cores). Its processes started 09:00-09:02 UTC, "
                      "3 same-width processes. State", out)
        self.assertIn("Its processes started 15:00-15:02 UTC, 3 same-width processes, FFTW plans "
                      "started from those the sitting started 2024-01-01 09:00 kept. State", out)
        summary = [line for line in out.splitlines() if line.startswith("| reductions | same")]
        # ahead, ahead or even, even, even or behind, behind, varies, one sitting.
        self.assertEqual(summary, ["| reductions | same width | 4 | 1 | 0 | 0 | 1 | 1 | 0 | 1 |"])

    def test_later_run_checked(self):
        later = os.path.join(self.dir.name, "later.tsv")
        below = f"{AHEAD - 0.01:.2f}"
        with open(later, "w") as f:
            # Sum inside; Max within 0.97-1.21 widened by 0.1 but below AHEAD, which breaks even
            # or behind; Dot outside.
            f.write(f"later\nSum_64f/16384\tsame\t0.85\nMax_64f/16384\tsame\t{below}\n"
                    "DotProd_64f/1024\tsame\t1.36\nMean_64f/1024\tmachine\t0.5\n")
        rc, out, err = run_tool("peer_table.py", "--sittings", self.s1, self.s2,
                                "--figures", self.figures, "--check", later)
        self.assertEqual(rc, 0, err)
        self.assertIn("2 of 3 rows within their range widened by 0.1 (66.7 %); 1 break their "
                      "verdict word.", out)
        outside = out.split("Outside")[1].split("Breaking")[0]
        broken = out.split("Breaking")[1]
        self.assertIn("DotProd_64f", outside)
        self.assertNotIn("Sum_64f", outside)
        self.assertNotIn("Sum_64f", broken)
        self.assertIn(f"| reductions | Max_64f | len:16384 | same width | {below} | 0.97-1.21 | "
                      "even or behind |", broken)


class FigureFiles(unittest.TestCase):
    """A sitting kept as a figure file (--export) gives its tables as its folder does; a document's
    generated parts are held to what the sittings make; placements name the rows they move."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.s1, self.s2 = os.path.join(d, "s1"), os.path.join(d, "s2")
        records = [{"what": "same width, process 1 of 3, one thread (core 7)", "kept": True,
                    "state_off": [], "load_off": "",
                    "quiet": {"maxpd_chain": 5000.0, "add_chain": 4000.0, "copy": 1e7},
                    "tolerance": {"maxpd_chain": 0.15, "add_chain": 0.15, "copy": 0.5},
                    "start": {"maxpd_chain": 5100.0, "add_chain": 4040.0, "copy": 1.05e7},
                    "end": {"maxpd_chain": 5050.0, "add_chain": 4000.0, "copy": 1.1e7}}]
        # Sum: apart in s1 (0.80-1.004), 1.0049 rounds to 1.00; Max: in s1 alone; Dot: machine
        # width only.
        write_sitting(self.s1, "2024-01-01T09:00:00+00:00",
                      {"Sum_64f/y8/len:16384/iterations:1/manual_time": [0.80, 1.0049, 1.004],
                       "Max_64f/y8/len:16384/iterations:1/manual_time": [1.10, 1.12]},
                      {"DotProd_64f/y8/len:1024/iterations:1/manual_time": [2.0, 2.1, 2.2]},
                      records=records)
        write_sitting(self.s2, "2024-01-02T09:00:00+00:00",
                      {"Sum_64f/y8/len:16384/iterations:1/manual_time": [0.98, 0.98]},
                      settings={"PLACEMENT": "2048"})

    def tearDown(self):
        self.dir.cleanup()

    def export(self, folder):
        rc, out, err = run_tool("peer_table.py", "--export", folder)
        self.assertEqual(rc, 0, err)
        path = folder + ".tsv"
        with open(path, "w") as f:
            f.write(out)
        return path

    def test_export_gives_the_folders_tables(self):
        rc, folders, err = run_tool("peer_table.py", "--sittings", self.s1, self.s2)
        self.assertEqual(rc, 0, err)
        rc, figures, err = run_tool("peer_table.py", "--figures", self.export(self.s1),
                                    self.export(self.s2))
        self.assertEqual(rc, 0, err)
        self.assertEqual(figures, folders)
        rows = table_rows(folders)
        self.assertEqual(rows[("Sum_64f", "len:16384")][3:6], ["1.00* / 0.98", "0.98-1.00", "even"])
        self.assertEqual(rows[("Max_64f", "len:16384")][3:6], ["1.11 / -", "1.11", "one sitting"])
        self.assertIn("2 same-width processes, buffers placed by TORVEL_BENCH_PLACEMENT=2048.",
                      folders)

    def test_document_parts_held_and_rewritten(self):
        figure = self.export(self.s1)
        doc = os.path.join(self.dir.name, "doc.md")
        text = (f"# Doc\n\n<!-- peer_table --figures {shlex.quote(figure)} -->\n\nProse.\n\n"
                "<!-- peer_table: table reductions -->\nstale\n<!-- peer_table: end -->\n\nMore.\n"
                "<!-- peer_table: summary -->\n<!-- peer_table: end -->\n")
        with open(doc, "w") as f:
            f.write(text)
        rc, out, _ = run_tool("peer_table.py", "--document", doc)
        self.assertEqual(rc, 1)
        self.assertIn("-stale", out)
        rc, _, err = run_tool("peer_table.py", "--document", doc, "--write")
        self.assertEqual(rc, 0, err)
        rc, out, err = run_tool("peer_table.py", "--document", doc)
        self.assertEqual(rc, 0, out + err)
        with open(doc) as f:
            made = f.read()
        self.assertTrue(made.startswith(text.split("stale")[0]))
        self.assertIn("| Sum_64f | len:16384 | 1.00 us | 1.00* |", made)
        self.assertIn("\n\nMore.\n<!-- peer_table: summary -->\n| table |", made)
        # A part the sittings do not make is an error, not left as it was.
        with open(doc, "a") as f:
            f.write("<!-- peer_table: table vectors -->\n<!-- peer_table: end -->\n")
        rc, _, err = run_tool("peer_table.py", "--document", doc)
        self.assertEqual(rc, 1)
        self.assertIn("no part named table vectors", err)

    def test_placements_name_the_rows_they_move(self):
        d = self.dir.name
        # Two passes at one placement, one at another (given first): Sum moves by 0.14; Max's
        # step 2048 reads 0.15 above both passes at step 0, which lie 0.25 apart themselves (the
        # machine's state, not the placement); Dot's medians lie 0.11 apart, but its passes at
        # step 0 straddle step 2048's.
        passes = [("p1", "2048", 1.06, 1.10, 1.06), ("p0a", "0", 0.90, 0.70, 0.80),
                  ("p0b", "0", 0.92, 0.95, 1.10)]
        files = []
        for name, step, sums, maxes, dots in passes:
            folder = os.path.join(d, name)
            write_sitting(folder, "2024-01-03T09:00:00+00:00",
                          {"Sum_64f/y8/len:16384/iterations:1/manual_time": [sums],
                           "Max_64f/y8/len:16384/iterations:1/manual_time": [maxes],
                           "DotProd_64f/y8/len:1024/iterations:1/manual_time": [dots]})
            path = self.export(folder)
            with open(path, "a") as f:
                f.write(f"placement\tstep {step}\n")
            files.append(path)
        rc, out, err = run_tool("peer_table.py", "--figures", self.export(self.s2),
                                "--placements", *files)
        self.assertEqual(rc, 0, err)
        part = out.split("where the buffers lie")[1]
        self.assertIn("- P1: step 0 (2 sittings, started 2024-01-03 09:00, 2024-01-03 09:00)", part)
        self.assertIn("| Sum_64f | len:16384 | 0.91 / 1.06 | 0.91-1.06 | - / - | - | "
                      "same: P2 above P1 |", part)
        self.assertNotIn("Max_64f", part)
        self.assertNotIn("DotProd_64f", part)
        self.assertIn("1 of the 3 rows move by more than 0.1", part)



def write_figures(path, name, rows, times=None):
    """A figure file of the reductions table: rows (case/arguments, width, ratio, peer), the
    library's time of each case from times (1.00 us where it gives none)."""
    with open(path, "w") as f:
        f.write(f"sitting\t{name}\n")
        for case, width, ratio, peer in rows:
            f.write(f"reductions\t{case}\t{width}\t{ratio}\t{peer}\n")
            f.write(f"library\treductions\t{case}\t{(times or {}).get(case, '1.00 us')}\n")


class Documents(unittest.TestCase):
    """The two documents' parts: the reader's table with its picture and linked notes, the full
    table linking to them, a later sitting held to the earlier ones, the figures the prose quotes
    (made again, and failing where a sitting takes a row's word), and a stale picture."""

    # Each row clear of the verdict words' edges.
    ROWS = [("Sum_64f/len:1024", "same", 0.80, "loop"), ("Sum_64f/len:16384", "same", 1.15, "loop"),
            ("Max_64f/len:1024", "same", 1.20, "sse_acc4"),
            ("Sum_64f/len:1024", "machine", 1.50, "loop_native")]

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.figures = [os.path.join(d, f"S{i}.tsv") for i in (1, 2, 3)]
        write_figures(self.figures[0], "first", self.ROWS)
        write_figures(self.figures[1], "second", [(c, w, r + 0.02, p) for c, w, r, p in self.ROWS])
        # The third keeps Sum at 1 Ki within its range widened by 0.1, moves Sum at 16 Ki above
        # it (keeping its word) and breaks Max's word (in the library's favour).
        write_figures(self.figures[2], "third", [("Sum_64f/len:1024", "same", 0.85, "loop"),
                                                 ("Sum_64f/len:16384", "same", 1.30, "loop"),
                                                 ("Max_64f/len:1024", "same", 1.00, "sse_acc4")])
        self.bounds = os.path.join(d, "bounds.tsv")
        with open(self.bounds, "w") as f:
            f.write("# <!--fig not a figure: a comment-->x<!--/fig-->\n"
                    "^Max_64f/\tR5\tboth\tdesign\tChains (<!--fig reductions same ^Max_64f/-->?"
                    "<!--/fig-->).\n"
                    "^Sum_64f/\tR1\tmachine\twidth\tWidth.\n"
                    "^Sum_64f/len:16384$\tR8\tsame\tnot analysed\tNot analysed.\n")
        self.glob = os.path.join(d, "S[12].tsv")

    def tearDown(self):
        self.dir.cleanup()

    def document(self, body, extra=""):
        doc = os.path.join(self.dir.name, "doc.md")
        with open(doc, "w") as f:
            # Quoted as a shell would take them: TMPDIR's path may hold a space.
            f.write(f"<!-- peer_table --figures {shlex.quote(self.glob)} --bounds "
                    f"{shlex.quote(self.bounds)}{extra} -->\n"
                    + body)
        return doc

    def made(self, doc):
        rc, out, err = run_tool("peer_table.py", "--document", doc, "--write")
        self.assertEqual(rc, 0, out + err)
        rc, out, err = run_tool("peer_table.py", "--document", doc)
        self.assertEqual(rc, 0, out + err)
        with open(doc) as f:
            return f.read()

    def test_figures_in_prose(self):
        doc = self.document(
            "Sums <!--fig reductions same ^Sum_64f/-->?<!--/fig-->, "
            "<!--fig count reductions both . ?behind-->?<!--/fig--> behind, "
            "ahead <!--fig reductions same ^Sum_64f/len:1024$ =ahead-->?<!--/fig-->, "
            "one value <!--fig reductions machine ^Sum-->?<!--/fig-->.\n")
        self.assertIn("Sums <!--fig reductions same ^Sum_64f/-->0.80 to 1.17<!--/fig-->, "
                      "<!--fig count reductions both . ?behind-->3<!--/fig--> behind, "
                      "ahead <!--fig reductions same ^Sum_64f/len:1024$ =ahead-->0.80 to 0.82"
                      "<!--/fig-->, one value <!--fig reductions machine ^Sum-->1.50 to 1.52"
                      "<!--/fig-->.", self.made(doc))
        # The bounds file's figure is made again in it, its comment left alone.
        with open(self.bounds) as f:
            bounds = f.read()
        self.assertIn("Chains (<!--fig reductions same ^Max_64f/-->1.20 to 1.22<!--/fig-->).", bounds)
        self.assertIn("# <!--fig not a figure: a comment-->x<!--/fig-->", bounds)
        # One ratio changed in a figure file: the figure is stale, the check fails with a diff.
        write_figures(self.figures[1], "second",
                      [(c, w, r + (0.05 if c == "Sum_64f/len:16384" else 0.02), p)
                       for c, w, r, p in self.ROWS])
        rc, out, _ = run_tool("peer_table.py", "--document", doc)
        self.assertEqual(rc, 1)
        self.assertIn("+Sums <!--fig reductions same ^Sum_64f/-->0.80 to 1.20<!--/fig-->", out)
        # A sitting that takes a row's word fails its sentence, naming the row.
        write_figures(self.figures[1], "second", [("Sum_64f/len:1024", "same", 0.97, "loop")])
        rc, out, _ = run_tool("peer_table.py", "--document", doc, "--write")
        self.assertEqual(rc, 1)
        self.assertIn("rows not ahead: Sum_64f len:1024 at the same width: ahead or even", out)
        # A figure that finds no row, or is not of the form, is an error too.
        for spec, error in (("reductions same ^Nothing", "no row"),
                            ("reductions wide .", "no width wide"),
                            ("reductions same . =fast", "a word not among"),
                            # A word of several is written with "-" for its spaces.
                            ("reductions same ^Sum_64f/len:1024$ =even-or-behind",
                             "rows not even or behind: Sum_64f len:1024 at the same width: ahead"),
                            ("bounds reductions same ^Sum_64f/len:1024$", "no tag"),
                            ("time reductions ^Nothing", "no row with a time")):
            doc = self.document(f"<!--fig {spec}-->?<!--/fig-->\n")
            rc, out, _ = run_tool("peer_table.py", "--document", doc)
            self.assertEqual(rc, 1, spec)
            self.assertIn(error, out)

    def test_word_edges_in_prose(self):
        # The verdict words' edges as figures, as the tables print them; with the edges moved
        # the check fails on each of them and --write gives the moved ones.
        made = ("Ahead: below <!--fig edge ahead-->%s<!--/fig-->; even: within\n"
                "<!--fig edges-->%s-%s<!--/fig-->; behind: above\n"
                "<!--fig edge behind-->%s<!--/fig-->.\n")
        ahead, behind = json_runs.edge_texts()
        doc = self.document(made % ("?", "?", "?", "?"))
        self.assertIn(made % (ahead, ahead, behind, behind), self.made(doc))
        moved = (f"{AHEAD - 0.05:.2f}", f"{BEHIND + 0.05:.2f}")
        edges = subprocess.run([sys.executable, "-B", "-c", MOVED_EDGES, *moved, "--document", doc],
                               capture_output=True, text=True)
        self.assertEqual(edges.returncode, 1, edges.stderr)
        self.assertIn("+" + (made % (moved[0], moved[0], moved[1], moved[1])).replace(
            "\n<", "\n+<"), edges.stdout)
        edges = subprocess.run([sys.executable, "-B", "-c", MOVED_EDGES, *moved, "--document", doc,
                                "--write"], capture_output=True, text=True)
        self.assertEqual(edges.returncode, 0, edges.stdout + edges.stderr)
        with open(doc) as f:
            self.assertIn(made % (moved[0], moved[0], moved[1], moved[1]), f.read())
        # A definition that writes an edge by hand is refused, naming its line, and not written;
        # a number that is not where a definition gives an edge, or one in code, is not.
        doc_line = "%s:%d: an edge of the verdict words written by hand (\"%s\")"
        for prose, refused in (
                ("**Ahead** where every ratio is below 0.95.", (2, "every ratio is below 0.95")),
                ("even where every one lies\nwithin 0.90-1.10",
                 (2, "every one lies within 0.90-1.10")),
                ("ahead or even: every one is below 0.95 or within it",
                 (2, "every one is below 0.95")),
                ("even or behind: every one\nwithin or above 1.05",
                 (2, "every one within or above 1.05")),
                ("varies: one below <!--fig edge ahead-->x<!--/fig--> and another above 1.05",
                 (2, "another above 1.05")),
                ("a ratio above 1.05 breaks ahead or even", (2, "a ratio above 1.05")),
                ("the range 0.95 to 1.04, above 1.05 in S2", None),
                ("`every ratio is below 0.95`", None)):
            doc = self.document(prose + "\n")
            with open(doc) as f:
                text = f.read()
            rc, out, err = run_tool("peer_table.py", "--document", doc, "--write")
            self.assertEqual((rc, err), (1 if refused else 0, ""), prose)
            lines = [line for line in out.splitlines() if "written by hand" in line]
            self.assertEqual(lines, [doc_line % (doc, *refused) + ": give it as a figure, "
                                     "<!--fig edge ahead-->, <!--fig edge behind--> or "
                                     "<!--fig edges-->"] if refused else [], prose)
            with open(doc) as f:
                self.assertEqual(f.read(), text, prose)

    def test_results_and_full_table_link_their_notes(self):
        doc = self.document("<!-- peer_table: table reductions -->\n<!-- peer_table: end -->\n",
                            " --notes-in PERFORMANCE.md")
        made = self.made(doc)
        self.assertIn("| [R5](PERFORMANCE.md#bound-r5) |", made)
        self.assertNotIn("**R5**", made)
        rows = table_rows(self.made(self.document(
            "<!-- peer_table: results reductions -->\n<!-- peer_table: end -->\n")))
        # case, arguments, library, then per width range, word, strongest peer and the tags of
        # what bounds the cell: R1, a note on the width, on the machine width alone.
        self.assertEqual(rows[("Max_64f", "len:1024")],
                         ["Max_64f", "len:1024", "1.00 us", "1.20-1.22", "behind", "sse_acc4",
                          "[R5](#bound-r5)", "-", "-", "-", ""])
        self.assertEqual(rows[("Sum_64f", "len:1024")][3:],
                         ["0.80-0.82", "ahead", "loop", "", "1.50-1.52", "behind", "loop_native",
                          "[R1](#bound-r1)"])
        # The same-width cell of Sum at 16 Ki trails: R8, a note of its own, and not R1.
        self.assertEqual(rows[("Sum_64f", "len:16384")][6], "[R8](#bound-r8)")
        with open(os.path.join(self.dir.name, "doc.md")) as f:
            made = f.read()
        self.assertIn("![Reductions beside the strongest loops: each row's ratio over the sittings, at both widths]"
                      "(pictures/reductions.svg)", made)
        self.assertIn('- <a id="bound-r5"></a>**R5**: Chains (<!--fig reductions same ^Max_64f/-->'
                      '1.20 to 1.22<!--/fig-->).', made)

    def test_bounds_and_times_in_prose(self):
        # The library's time is the newest sitting's: here the last given, as neither is dated.
        write_figures(self.figures[1], "second", [(c, w, r + 0.02, p) for c, w, r, p in self.ROWS],
                      {"Sum_64f/len:1024": "950 ns", "Sum_64f/len:16384": "1.20 us"})
        with open(self.bounds, "a") as f:
            f.write("^Max_64f/len:1024$\tR7\tsame\tnot analysed\tNot analysed.\n")
        made = self.made(self.document(
            "Max <!--fig bounds reductions both ^Max_64f/-->?<!--/fig-->; "
            "sums <!--fig bounds reductions both ^Sum_64f/ ?behind-->?<!--/fig-->; "
            "<!--fig time reductions ^Sum_64f/-->?<!--/fig-->, "
            "<!--fig time reductions ^Max_64f/-->?<!--/fig-->, "
            "<!--fig time reductions ^Max_64f/|16384-->?<!--/fig-->.\n"
            "<!-- peer_table: results reductions -->\n<!-- peer_table: end -->\n"))
        # Every tag of the cells selected, each once, linked to its note.
        self.assertIn("Max <!--fig bounds reductions both ^Max_64f/-->1.20 to 1.22: "
                      "[R5](#bound-r5), [R7](#bound-r7)<!--/fig-->; ", made)
        # Sum behind at 16 Ki at the same width (R8) and at 1 Ki at the machine width (R1).
        self.assertIn("sums <!--fig bounds reductions both ^Sum_64f/ ?behind-->1.15 to 1.52: "
                      "[R1](#bound-r1), [R8](#bound-r8)<!--/fig-->; ", made)
        self.assertIn("<!--fig time reductions ^Sum_64f/-->950 ns to 1.20 us<!--/fig-->, "
                      "<!--fig time reductions ^Max_64f/-->1.00 us<!--/fig-->, "
                      "<!--fig time reductions ^Max_64f/|16384-->1.00 to 1.20 us<!--/fig-->.", made)
        self.assertEqual(table_rows(made)[("Max_64f", "len:1024")][6],
                         "[R5](#bound-r5), [R7](#bound-r7)")

    def test_rows_that_carry_words(self):
        # At the same width Max is behind at both of its sizes (all of the case), Sum ahead at
        # 1 Ki and behind at 16 Ki; at the machine width Sum at 1 Ki alone, behind.
        rows = self.ROWS + [("Max_64f/len:16384", "same", 1.30, "sse_acc4")]
        write_figures(self.figures[0], "first", rows)
        write_figures(self.figures[1], "second", [(c, w, r + 0.02, p) for c, w, r, p in rows])
        made = self.made(self.document(
            "<!-- peer_table: rows same behind -->\n<!-- peer_table: end -->\n"
            "<!-- peer_table: rows machine ahead-or-even|behind -->\n<!-- peer_table: end -->\n"))
        head = "| table | case | arguments | word | range |\n|---|---|---|---|---|\n"
        self.assertIn(head + "| reductions | Max_64f | all 2 | behind | 1.20-1.32 |\n"
                      "| reductions | Sum_64f | len:16384 | behind | 1.15-1.17 |\n"
                      "<!-- peer_table: end -->", made)
        # One row of a case, though it is the case's only row at that width, is named.
        self.assertIn(head + "| reductions | Sum_64f | len:1024 | behind | 1.50-1.52 |\n"
                      "<!-- peer_table: end -->", made)
        # A width or word the part cannot have is no part the sittings make.
        for name in ("rows wide behind", "rows same fast", "rows same"):
            doc = self.document(f"<!-- peer_table: {name} -->\n<!-- peer_table: end -->\n")
            rc, _, err = run_tool("peer_table.py", "--document", doc)
            self.assertEqual(rc, 1, name)
            self.assertIn(f"no part named {name}", err)

    def test_lines_held_to_their_kinds_and_tags(self):
        # A line is refused, named by its line of the file, where its widths hold one its kinds
        # cannot explain (the width explains no same-width cell, alone or beside other kinds),
        # where an earlier line has its tag, or where it is not of the form.
        from peer_tables import bounds
        design = "^Sum_64f/\tR6\tboth\tdesign\tDesign.\n"
        for text, fault in (
                ("^Max_64f/\tR9\tboth\twidth\tWidth.\n",
                 ":1: R9: a note of kind width explains machine-width cells only, not both"),
                ("^Max_64f/\tR9\tsame\twidth+code\tWidth and code.\n",
                 ":1: R9: a note of kind width+code explains machine-width cells only, not same"),
                (design + "^Max_64f/\tR9\tboth\tdesign+width\tDesign and width.\n",
                 ":2: R9: a note of kind design+width explains machine-width cells only, not both"),
                (design + "# a comment\n^Max_64f/\tR6\tsame\tcode\tCode.\n",
                 f":3: R6 is the tag of {self.bounds}:1 already"),
                # A kind or widths not among the words, named with the field; a line short of
                # the five fields.
                ("^Max_64f/\tR9\tmachine\twidht\tA typo of the width.\n",
                 ":1: R9: kind (field 4) 'widht': not one of design, code, width, state, "
                 "not analysed (joined by +)"),
                ("^Max_64f/\tR9\tmachine\tcode+desing\tA typo of the design.\n",
                 ":1: R9: kind (field 4) 'desing': not one"),
                ("^Max_64f/\tR9\tmachine\tA note without its kind.\n",
                 ":1: 4 fields, not the 5 of \"pattern<TAB>tag<TAB>widths<TAB>kind<TAB>note\""),
                ("# a comment\n^Sum_64f/\tR6\teverywhere\tdesign\tDesign.\n",
                 ":2: R6: widths (field 3) 'everywhere': not one of same, machine, both"),
                ("^Max_64f/(\tR9\tmachine\tcode\tCode.\n", ":1: R9: not a regular expression")):
            with open(self.bounds, "w") as f:
                f.write(text)
            with self.assertRaises(SystemExit, msg=text) as stopped:
                bounds.read_bounds(self.bounds)
            self.assertIn(self.bounds + fault, str(stopped.exception))
        # Mixed kinds with the width on the machine width alone are read.
        with open(self.bounds, "w") as f:
            f.write("^Max_64f/\tR9\tmachine\twidth+code\tW.\n"
                    "^Max_64f/\tR8\tmachine\tdesign+width\tD.\n")
        self.assertEqual([(b.tag, b.widths) for b in bounds.read_bounds(self.bounds)],
                         [("R9", ("machine",)), ("R8", ("machine",))])
        # The document's check refuses such a file, naming the line.
        with open(self.bounds, "w") as f:
            f.write(design + "^Max_64f/\tR9\tboth\tdesign+width\tDesign and width.\n")
        doc = self.document("<!-- peer_table: results reductions -->\n<!-- peer_table: end -->\n")
        rc, out, err = run_tool("peer_table.py", "--document", doc, "--write")
        self.assertEqual(rc, 1, out)
        self.assertIn(f"{self.bounds}:2: R9: a note of kind design+width", err)

    def test_tags_held_to_their_notes(self):
        # The faults the check reads, cell by cell: the tags a bounds file's lines give are held
        # to their notes whatever placed them, each named by its line of the file.
        from peer_tables import bounds
        with open(self.bounds, "w") as f:
            f.write("^Sum_64f/\tR6\tboth\tdesign\tDesign.\n"
                    "^Sum_64f/\tR1\tmachine\twidth+code\tWidth and code.\n"
                    "^Sum_64f/\tR8\tsame\tnot analysed\tNot analysed.\n")
        notes = bounds.read_bounds(self.bounds)
        key = ("Sum_64f", "len:1024")
        at = f"{self.bounds}:%d: %s on reductions Sum_64f len:1024 at the %s width: "
        for width, ratios, tags, faults in (
                ("same", [1.10, 1.20], ("R6", "R8"), []),
                ("machine", [1.10, 1.20], ("R6", "R1"), []),
                ("same", [0.90, 1.00], ("R6",), [at % (1, "R6", "same")
                                                 + "the library does not trail there "
                                                   "(0.90 to 1.00)"]),
                ("machine", [0.90, 1.20], ("R8",), [at % (3, "R8", "machine")
                                                    + "its note explains the same width"]),
                ("same", [1.20], ("R1",), [at % (2, "R1", "same")
                                           + "its note explains the machine width"]),
                ("same", [1.20], ("R4",), ["R4 on reductions Sum_64f len:1024 at the same "
                                           "width: no note has the tag"])):
            self.assertEqual(bounds.tag_faults([("reductions", key, width, ratios, tags)], notes),
                             faults, (width, ratios, tags))
        # A line no cell takes: its pattern finds no row, or no row it finds trails at its
        # widths; the document's check refuses it, naming the line.
        cells = [("reductions", key, "same", [1.10], ("R6", "R8")),
                 ("reductions", key, "machine", [1.01], ()),
                 ("reductions", ("Max_64f", "len:1024"), "same", [1.30], ())]
        self.assertEqual(bounds.untaken(cells, notes),
                         [f"{self.bounds}:2: R1: no cell takes it: the library trails in none of "
                          f"the rows its pattern finds at the machine width"])
        # Every cell that trails carries a tag: one that no line tags is refused, named by its
        # table, row and width; a cell that does not trail needs none.
        untagged = (f"{self.bounds}: no line tags reductions Max_64f len:1024 at the same width, "
                    f"where the library trails (1.20 to 1.22): a note must say what bounds it, or "
                    f"that it is not analysed")
        self.assertEqual(bounds.untagged(cells, self.bounds),
                         [untagged.replace("1.20 to 1.22", "1.30 to 1.30")])
        with open(self.bounds, "a") as f:
            f.write("^Sum_64f/len:1024$\tR7\tmachine\tcode\tCode.\n"
                    "^Mean_64f/\tR2\tboth\tdesign\tNo such row.\n")
        doc = self.document("<!-- peer_table: results reductions -->\n<!-- peer_table: end -->\n")
        rc, out, _ = run_tool("peer_table.py", "--document", doc, "--write")
        self.assertEqual(rc, 1, out)
        self.assertEqual([line for line in out.splitlines() if line.startswith(self.bounds)],
                         [f"{self.bounds}:5: R2: its pattern finds no row of the tables",
                          untagged])

    def test_a_later_sitting_held(self):
        self.glob = os.path.join(self.dir.name, "S*.tsv")
        made = self.made(self.document("<!-- peer_table: check S3 -->\n<!-- peer_table: end -->\n"))
        self.assertIn("S3 held to S1 to S2: 1 of 3 rows within their range widened by 0.1 (33.3 %); "
                      "1 break their verdict word.", made)
        self.assertIn("| reductions | 3 | 1 | 1 |", made)
        outside, broken = made.split("Outside their range:")[1].split("Breaking their word:")
        self.assertIn("| reductions | Sum_64f | len:16384 | same width | 1.30 | 1.15-1.17 | behind | "
                      "no |", outside)
        self.assertNotIn("len:1024 | same width | 0.85", made)
        max_row = "| reductions | Max_64f | len:1024 | same width | 1.00 | 1.20-1.22 | behind | yes |"
        self.assertIn(max_row, outside)
        self.assertEqual([k for k in table_rows(broken.split("<!--")[0]) if k[0] != "table"],
                         [("reductions", "Max_64f")])

    def test_stale_picture(self):
        doc = self.document("<!-- peer_table: results reductions -->\n<!-- peer_table: end -->\n")
        self.made(doc)
        picture = os.path.join(self.dir.name, "pictures", "reductions.svg")
        with open(picture) as f:
            svg = f.read()
        self.assertTrue(svg.startswith("<?xml"), svg[:40])
        # A ratio changed in a figure file: the picture drawn from the rows differs.
        write_figures(self.figures[1], "second",
                      [(c, w, r + (0.3 if c == "Max_64f/len:1024" else 0.02), p)
                       for c, w, r, p in self.ROWS])
        with open(self.bounds) as f:
            bounds = f.read()
        rc, out, _ = run_tool("peer_table.py", "--document", doc, "--write")
        self.assertEqual(rc, 0, out)
        write_figures(self.figures[1], "second", [(c, w, r + 0.02, p) for c, w, r, p in self.ROWS])
        with open(self.bounds, "w") as f:
            f.write(bounds)
        with open(doc) as f:
            text = f.read()
        rc, out, _ = run_tool("peer_table.py", "--document", doc)
        self.assertEqual(rc, 1)
        self.assertIn(f"{picture}: not the picture its table's rows make", out)
        with open(doc) as f:
            self.assertEqual(f.read(), text)  # the check writes nothing
        self.made(doc)
        with open(picture) as f:
            self.assertEqual(f.read(), svg)

class StateCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        m = machine_state.machine()
        self.quiet = os.path.join(self.dir.name, "quiet.tsv")
        with open(self.quiet, "w") as f:
            f.write(f"{m['model_name']}\t{m['family']}\t{m['model']}\t5000\t4000\t10000000\t-\n")

    def tearDown(self):
        self.dir.cleanup()

    def state(self, end_maxpd, end_copy=10500000.0):
        path = os.path.join(self.dir.name, "state.json")
        probes = {"maxpd_chain": 5100.0, "add_chain": 4000.0, "copy": 10500000.0, "cpu": 7}
        with open(path, "w") as f:
            json.dump({"start": probes,
                       "end": dict(probes, maxpd_chain=end_maxpd, copy=end_copy)}, f)
        return path

    def test_tolerance_per_probe(self):
        # The default holds the copy to 50 %, the chains to 15 %; one fraction holds all alike.
        copy_off, maxpd_off = "copy 1.25x quiet at the end", "maxpd chain 1.12x quiet at the end"
        cases = [(5000.0, (), 0, ""), (5000.0, ("--tolerance", "0.15"), 1, copy_off),
                 (5000.0, ("--tolerance", "0.2,copy=0.24"), 1, copy_off),
                 (5600.0, ("--tolerance", "0.1,copy=0.3"), 1, maxpd_off),
                 (5600.0, ("--tolerance", "0.15,copy=0.3"), 0, "")]
        for maxpd, flags, status, reason in cases:
            rc, out, _ = run_tool("machine_state.py", "check", self.state(maxpd, 12500000.0),
                                  "--quiet-file", self.quiet, *flags)
            self.assertEqual(rc, status, (flags, out))
            if reason:
                self.assertEqual(out.splitlines()[1], f"state off: {reason}")

    def test_off_process_discarded(self):
        record = os.path.join(self.dir.name, "record.jsonl")
        cases = [(5750.0, 0, ""), (5760.0, 1, "maxpd chain 1.15x quiet at the end")]
        for maxpd, status, reason in cases:
            rc, out, _ = run_tool("machine_state.py", "check", self.state(maxpd), "--quiet-file",
                                  self.quiet, "--what", "p", "--record", record)
            self.assertEqual(rc, status, out)
            self.assertIn("at the start maxpd chain 1.02x, add chain 1.00x, copy 1.05x quiet", out)
            if reason:
                self.assertIn(reason, out.splitlines()[1])
        with open(record) as f:
            kept = [json.loads(line)["kept"] for line in f]
        self.assertEqual(kept, [True, False])
        rc, _, _ = run_tool("machine_state.py", "check", self.state(9000.0), "--quiet-file",
                            self.quiet, "--force")
        self.assertEqual(rc, 0)
        rc, _, _ = run_tool("machine_state.py", "check", self.state(9000.0), "--quiet-file",
                            self.quiet, "--gate")
        self.assertEqual(rc, 1)

    def test_load_discards_a_quiet_process(self):
        rc, out, _ = run_tool("machine_state.py", "check", self.state(5000.0), "--quiet-file",
                              self.quiet, "--load-off", "3 other threads")
        self.assertEqual((rc, out.splitlines()[1]), (1, "3 other threads"))

    def test_no_reference_keeps(self):
        rc, out, _ = run_tool("machine_state.py", "check", self.state(50000.0), "--quiet-file",
                              os.path.join(self.dir.name, "none.tsv"))
        self.assertEqual(rc, 0)
        self.assertIn("no quiet reference for this machine", out)
        self.assertIn("maxpd chain 5.10 us", out)


# The tables' tools' refusals: (tool, arguments, fixtures of the test's folder: {name: text, or
# None for an empty folder}, the one line on stderr[, the tool's stdout as standard_output.run
# takes it: "closed", with "no reader", or its "reader gone" while it prints]). "{d}" is the test's
# folder; the names the fixtures do not give are missing. Every one is refused with no traceback
# and status 1 (peer_table.py), 2 (machine_state.py, whose 1 discards a process), or 2 and the
# usage first (peer_table.py with nothing to read or an argument argparse does not check), and
# leaves the fixtures as they were.
TABLES = "transforms, conv1d, conv2d, filters, reductions, vectors"
GOOD = "sitting\tgood\nreductions\tSum_64f/len:16384\tsame\t0.90\tloop\n"
# A repetition of a plain loop as Google Benchmark writes it (what peer_table.py reads without
# --sides), and a side-by-side case's record.
LOOP = {"name": "Sum_64f/loop/native/1024", "run_name": "Sum_64f/loop/native/1024",
        "run_type": "iteration", "repetitions": 1, "repetition_index": 0, "threads": 1,
        "iterations": 1000, "real_time": 5.0, "cpu_time": 5.0, "time_unit": "ns"}
SIDES = case("Sum_64f/y8/len:1024", 0.90)


def run_json(record, drop=(), **changes):
    """A benchmark run of one record, its fields `drop` left out and `changes` changed."""
    changed = {k: v for k, v in dict(record, **changes).items() if k not in drop}
    return json.dumps({"context": {}, "benchmarks": [changed]})


PROBES = {"maxpd_chain": 5000.0, "add_chain": 4000.0, "copy": 1e7, "cpu": 7}
STATE = json.dumps({"start": PROBES, "end": PROBES})
DOC = ("<!-- peer_table --figures '{d}/good.tsv' -->\n"
       "<!-- peer_table: results reductions -->\n"
       "<!-- peer_table: end -->\n")
QUIET_FIELDS = ("model name<TAB>cpu family<TAB>model<TAB>maxpd chain ns<TAB>add chain ns<TAB>copy "
                "ns<TAB>how measured")
REFUSALS = [
    ("peer_table.py", [], {}, "peer_table.py: error: no runs: give the runs' JSON, or --sides, "
     "--compare, --sittings, --figures, --export or --document"),
    # A file the options read that is missing, is not JSON or is no benchmark run.
    ("peer_table.py", ["{d}/run.json"], {},
     "{d}/run.json: cannot be read: No such file or directory"),
    ("peer_table.py", ["--sides", "{d}/run.json"], {"run.json": '{"benchmarks": [\n}\n'},
     "{d}/run.json:2: not JSON: Expecting value"),
    ("peer_table.py", ["--compare", "{d}/run.json", "{d}/run.json"],
     {"run.json": '{"context": {}}'},
     "{d}/run.json: no \"benchmarks\" list: not a benchmark run's JSON"),
    ("peer_table.py", ["--same-width", "{d}/run.json"], {"run.json": '{"benchmarks": [{}]}'},
     "{d}/run.json: record 1 of \"benchmarks\" has no run_name"),
    ("peer_table.py", ["--document", "{d}/doc.md"], {},
     "{d}/doc.md: cannot be read: No such file or directory"),
    ("peer_table.py", ["--document", "{d}/doc.md"],
     {"doc.md": "# Doc\n<!-- peer_table --figures '{d}/good.tsv' --bonds b.tsv -->\n"},
     "{d}/doc.md:2: its mark gives --bonds b.tsv, which no option of peer_table.py takes"),
    ("peer_table.py", ["--document", "{d}/doc.md"],
     {"doc.md": "# Doc\n<!-- peer_table --figures '{d}/good.tsv -->\n"},
     "{d}/doc.md:2: its mark cannot be split into words: No closing quotation"),
    ("peer_table.py", ["--figures", "{d}/good.tsv"], {},
     "{d}/good.tsv: cannot be read: No such file or directory"),
    ("peer_table.py", ["--figures", "{d}/good.tsv", "--check", "{d}/later.tsv"], {"good.tsv": GOOD},
     "{d}/later.tsv: cannot be read: No such file or directory"),
    ("peer_table.py", ["--figures", "{d}/good.tsv", "--placements", "{d}/p.tsv"],
     {"good.tsv": GOOD}, "{d}/p.tsv: cannot be read: No such file or directory"),
    ("peer_table.py", ["--figures", "{d}/good.tsv", "--bounds", "{d}/bounds.tsv"],
     {"good.tsv": GOOD}, "{d}/bounds.tsv: cannot be read: No such file or directory"),
    ("peer_table.py", ["--figures", "{d}/good.tsv"], {"good.tsv": "\udcff\n"},
     "{d}/good.tsv: not text (not UTF-8)"),
    # Folders with no run, patterns that match nothing, tables that are not there.
    ("peer_table.py", ["--sittings", "{d}/out"], {}, "{d}/out: no such folder"),
    ("peer_table.py", ["--export", "{d}/out"], {}, "{d}/out: no such folder"),
    ("peer_table.py", ["--sittings", "{d}/out"], {"out": None},
     "{d}/out: no run of bench/tools/run_tables.sh in it (no <table>.same.<n>.json or "
     "<table>.default.<n>.json of a table)"),
    ("peer_table.py", ["--compare", "{d}/s1", "{d}/out"], {"out": None},
     "{d}/out: no run of bench/tools/run_tables.sh in it (no <table>.same.<n>.json or "
     "<table>.default.<n>.json of a table)"),
    ("peer_table.py", ["--figures", "{d}/good.tsv", "{d}/S*.tsv"], {"good.tsv": GOOD},
     "{d}/S*.tsv: no file or folder matches it"),
    ("peer_table.py", ["--export", "{d}/s1", "--tables", "reductions", "vectors"], {},
     "{d}/s1: no run of vectors in it (its tables: reductions)"),
    ("peer_table.py", ["--sittings", "{d}/s1"], {"s1/sitting.json": "[]"},
     "{d}/s1/sitting.json: not the record of a sitting (an object)"),
    ("peer_table.py", ["--sittings", "{d}/s1", "--filter", "Sum_(64f"], {},
     "peer_table.py: error: --filter Sum_(64f: not a regular expression: missing ), "
     "unterminated subpattern at position 4"),
    # A figure file's lines: a ratio that is no number, a width of neither word, a second line
    # for a row, a table the tools do not know, a context line for a width its table has no row
    # at.
    ("peer_table.py", ["--figures", "{d}/f.tsv"], {"f.tsv": GOOD.replace("0.90", "0.9.0")},
     "{d}/f.tsv:2: not a ratio: 0.9.0"),
    ("peer_table.py", ["--figures", "{d}/f.tsv"],
     {"f.tsv": "sitting\tf\nreductions\tSum_64f/len:16384\tsmae\t0.90\tloop\n"},
     "{d}/f.tsv:2: width smae: neither same (same width) nor machine (machine width)"),
    ("peer_table.py", ["--figures", "{d}/f.tsv"],
     {"f.tsv": GOOD + "reductions\tSum_64f/len:16384\tmachine\t0.91\tloop\n# a comment\n"
               "reductions\tSum_64f/y8/len:16384\tsame width\t0.92\tloop\n"},
     "{d}/f.tsv:5: a second row of reductions Sum_64f len:16384 at the same width (the first: "
     "line 2)"),
    ("peer_table.py", ["--figures", "{d}/f.tsv"],
     {"f.tsv": "f\nreductons\tSum_64f/len:16384\tsame\t0.90\tloop\n"},
     f"{{d}}/f.tsv:2: no table reductons: the tables are {TABLES}"),
    ("peer_table.py", ["--figures", "{d}/f.tsv"],
     {"f.tsv": "f\ncontext\treductions\tmachine\tloops: SSE2\n" + GOOD.split("\n", 1)[1]},
     "{d}/f.tsv:2: the context of reductions at the machine width, but no row of reductions "
     "at that width"),
    # machine_state.py check, of a state file that is missing or holds no probes (status 2).
    ("machine_state.py", ["check", "{d}/state.json"], {},
     "{d}/state.json: cannot be read: No such file or directory"),
    ("machine_state.py", ["check", "{d}/state.json"], {"state.json": '{"start": {}}'},
     "{d}/state.json: no probes at the start and the end: not the state file of a benchmark "
     "process"),
    # A benchmark run's record without a field Google Benchmark writes in every record, or with
    # one that is not of its kind; a side-by-side case's record with its peers' ratios but not
    # the strongest's (support/side_by_side.h writes them together).
    ("peer_table.py", ["{d}/run.json"], {"run.json": run_json(LOOP, drop=["real_time"])},
     "{d}/run.json: case Sum_64f/loop/native/1024 has no real_time"),
    ("peer_table.py", ["{d}/run.json"], {"run.json": run_json(LOOP, drop=["repetition_index"])},
     "{d}/run.json: case Sum_64f/loop/native/1024 has no repetition_index"),
    ("peer_table.py", ["{d}/run.json"], {"run.json": run_json(LOOP, time_unit="xs")},
     "{d}/run.json: case Sum_64f/loop/native/1024: time_unit \"xs\": not one of ns, us, ms, s"),
    ("peer_table.py", ["{d}/run.json"], {"run.json": run_json(LOOP, real_time="5 ns")},
     "{d}/run.json: case Sum_64f/loop/native/1024: real_time \"5 ns\": not a number"),
    ("peer_table.py", ["--sides", "{d}/run.json"], {"run.json": run_json(SIDES, drop=["run_type"])},
     "{d}/run.json: case Sum_64f/y8/len:1024 has no run_type"),
    ("peer_table.py", ["--sides", "{d}/run.json"], {"run.json": run_json(SIDES, drop=["best_q3"])},
     "{d}/run.json: case Sum_64f/y8/len:1024 has no best_q3"),
    ("peer_table.py", ["--same-width", "{d}/run.json"],
     {"run.json": run_json(SIDES, drop=["best_ratio", "best_q1", "best_q3"])},
     "{d}/run.json: case Sum_64f/y8/len:1024 has no best_ratio"),
    # An option without the one it needs, which would be ignored.
    ("peer_table.py", ["--figures", "{d}/good.tsv", "--tables", "reductions"], {"good.tsv": GOOD},
     "peer_table.py: error: --tables needs --export"),
    ("peer_table.py", ["--figures", "{d}/good.tsv", "--write"], {"good.tsv": GOOD},
     "peer_table.py: error: --write needs --document"),
    ("peer_table.py", ["--check", "{d}/good.tsv"], {"good.tsv": GOOD},
     "peer_table.py: error: --check needs --sittings or --figures"),
    ("peer_table.py", ["--sides", "{d}/run.json", "--threads", "1"], {"run.json": run_json(SIDES)},
     "peer_table.py: error: --threads needs --compare"),
    # What the tools cannot write: a document's pictures folder, a sitting's folder, a record of
    # the processes, the quiet values; stdout closed, with no reader (before --write writes the
    # document) or whose reader goes while the tables print.
    ("peer_table.py", ["--document", "{d}/doc.md", "--write"],
     {"doc.md": DOC, "good.tsv": GOOD, "pictures": ""},
     "{d}/pictures: cannot be made a folder: File exists"),
    ("peer_table.py", ["--figures", "{d}/good.tsv"], {"good.tsv": GOOD},
     "stdout is closed: nothing to print the tables to", "closed"),
    ("peer_table.py", ["--document", "{d}/doc.md", "--write"], {"doc.md": DOC, "good.tsv": GOOD},
     "stdout has no reader: nothing to print the tables to", "no reader"),
    ("peer_table.py", ["--figures", os.path.join(TOOLS, "figures", "*.tsv")], {},
     "stdout has no reader: nothing to print the tables to", "reader gone"),
    ("machine_state.py", ["sitting", "{d}/f/out"], {"f": ""},
     "{d}/f/out: cannot be made a folder: Not a directory"),
    ("machine_state.py", ["check", "{d}/state.json", "--record", "{d}/f/record.jsonl"],
     {"state.json": STATE, "f": ""}, "{d}/f/record.jsonl: cannot be written: Not a directory"),
    ("machine_state.py", ["quiet", "{d}/state.json", "--write", "--quiet-file", "{d}/f/quiet.tsv"],
     {"state.json": STATE, "f": ""}, "{d}/f/quiet.tsv: cannot be written: Not a directory"),
    # machine_state.py: a quiet_state.tsv line not of the form, a tolerance that is no fraction,
    # a probe file quiet cannot read or that lacks a probe, a sitting's record that is no object.
    ("machine_state.py", ["check", "{d}/state.json", "--quiet-file", "{d}/quiet.tsv"],
     {"state.json": STATE, "quiet.tsv": "# quiet values\nAMD EPYC\t26\t2\t4938.9\t98x39.1\t"
                                          "3783909.5\tmeasured\n"},
     "{d}/quiet.tsv:2: add chain ns (field 5) '98x39.1': not a number"),
    ("machine_state.py", ["header", "--quiet-file", "{d}/quiet.tsv"],
     {"quiet.tsv": "AMD EPYC\t26\t2\t4938.9 9839.1\t3783909.5\n"},
     f"{{d}}/quiet.tsv:1: 5 fields, not the 6 or 7 of \"{QUIET_FIELDS}\""),
    ("machine_state.py", ["check", "{d}/state.json", "--tolerance", "0.15,copy=x"],
     {"state.json": STATE}, "tolerance 0.15,copy=x: 'x': not a fraction"),
    ("machine_state.py", ["quiet", "{d}/state.json", "{d}/other.json"], {"state.json": STATE},
     "{d}/other.json: cannot be read: No such file or directory"),
    ("machine_state.py", ["quiet", "{d}/state.json", "{d}/other.json"],
     {"state.json": STATE, "other.json": json.dumps({"start": PROBES, "end": {"copy": 1e7}})},
     "{d}/other.json: no maxpd chain at the end: not the state file of a benchmark process"),
    ("machine_state.py", ["sitting", "{d}/s1"], {"s1/sitting.json": "[]"},
     "{d}/s1/sitting.json: not the record of a sitting (an object)"),
]


class Refusals(unittest.TestCase):
    def test_each_refused_in_one_line(self):
        for tool, args, files, line, *stdout in REFUSALS:
            with self.subTest(line), tempfile.TemporaryDirectory() as d:
                write_sitting(os.path.join(d, "s1"), "2024-01-01T09:00:00+00:00",
                              {"Sum_64f/y8/len:16384/iterations:1/manual_time": [0.90]})
                written = {}
                for name, text in files.items():
                    if text is None:
                        os.makedirs(os.path.join(d, name))
                        continue
                    written[name] = text.replace("{d}", d)
                    # (surrogateescape: "\udcff" is the byte 0xff, not UTF-8)
                    with open(os.path.join(d, name), "w", errors="surrogateescape") as f:
                        f.write(written[name])
                rc, out, err = run_tool(tool, *(a.replace("{d}", d) for a in args),
                                        stdout=stdout[0] if stdout else None)
                lines = err.splitlines()
                usage = line.startswith("peer_table.py: error:")
                status = 1 if tool == "peer_table.py" and not usage else 2
                if usage:
                    self.assertEqual([x[:20] for x in lines[:1]], ["usage: peer_table.py"])
                    lines = lines[-1:]
                self.assertEqual((rc, out, lines), (status, "", [line.replace("{d}", d)]))
                for name, text in written.items():
                    with open(os.path.join(d, name), errors="surrogateescape") as f:
                        self.assertEqual(f.read(), text, name)

    def test_a_sitting_with_a_widths_rows_deleted(self):
        # The newest sitting of the committed figure files with its 120 same-width filter rows
        # deleted: its context line declares a width with no rows, which the tables would show
        # as a table of one width.
        committed = glob.glob(os.path.join(TOOLS, "figures", "S16-*.tsv"))[0]
        with open(committed) as f:
            lines = f.read().splitlines(True)
        kept = [x for x in lines if not x.startswith("filters\t") or x.split("\t")[2] != "same"]
        self.assertEqual(len(lines) - len(kept), 120)
        context = next(i for i, x in enumerate(kept, 1) if x.startswith("context\tfilters\tsame"))
        with tempfile.TemporaryDirectory() as d:
            cut = os.path.join(d, os.path.basename(committed))
            with open(cut, "w") as f:
                f.writelines(kept)
            rc, out, err = run_tool("peer_table.py", "--figures", committed)
            self.assertEqual(rc, 0, err)
            rc, out, err = run_tool("peer_table.py", "--figures", cut)
            self.assertEqual((rc, out, err),
                             (1, "", f"{cut}:{context}: the context of filters at the same "
                                     f"width, but no row of filters at that width\n"))


if __name__ == "__main__":
    unittest.main()
