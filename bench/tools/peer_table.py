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
process. With --bounds FILE (lines "regular expression<TAB>tag<TAB>widths<TAB>kind<TAB>note"
matched against "case/arguments": peer_tables/bounds.py), a last column gives per width the tags
of the lines that match a row and explain that width, where the library trails there (a ratio
above BEHIND, the upper edge of the verdict words), and the notes of the tags used, saying what
bounds those cells, follow the table. The table opens with each run's peers as the run found them
(its context: FFTW's codelets, OpenCV's dispatch, the plain loops' instruction sets), and the
planner rigor of the FFTW plans its cases ran (their counter fftw_planner).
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
is below AHEAD, "behind" where every one is above BEHIND, "even" where every one lies within
AHEAD-BEHIND, "ahead or even" and "even or behind" where they lie on one side of that band and
within it, some of each, "varies" where one lies below AHEAD and another above BEHIND (the edges:
peer_tables/json_runs.py; each table gives them), judged on the ratios as printed; over the
sittings that have the row ("k of n sittings" where k do), and none ("one sitting") where one
alone has it; with --bounds, after each width's word the tags of what
bounds that cell where one of its ratios trails. Then the strongest peer of each width. Each table opens with its sittings and their state: the probes of their processes over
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
the arguments its <!-- peer_table --... --> mark gives (split into words as a shell splits them,
so that a path holding a space may stand quoted), and exits 1 with a diff where they differ from
what it holds (--write rewrites them).

What it cannot read it refuses, in one line on stderr naming the file (and its line) and status 1:
a file that is missing or not JSON, JSON with no "benchmarks", a record of it without a field
Google Benchmark writes in every record that the tables read (run_name, run_type, and in a
repetition the table reads real_time, time_unit and repetition_index) or with one not of its kind
(the line names the case and the field), a side-by-side case with its peers' ratios but not the
strongest's (best_ratio, best_q1, best_q3), a folder with no run, a pattern that matches nothing,
a table --tables names that the folder lacks, and in a figure file a table it does not know, a
width neither same nor machine, a second line for a row and a context line for a width at which
its table has no row (peer_tables/inputs.py reads the files). What it cannot write it refuses
alike: a file or folder of --write (the document, the bounds file, the pictures' folder, made
before anything is written), and a stdout that is closed or whose reader has gone
(peer_tables/outputs.py writes them). Given nothing to read, or an option without the one it needs
(--tables without --export, --write without --document, --check without --sittings or
--figures, --threads without --compare), it says its usage (status 2).
"""
import argparse
import re
import sys

from peer_tables import json_runs, outputs
from peer_tables.check import check_table
from peer_tables.document import document
from peer_tables.figure_files import export_folder
from peer_tables.regeneration import compare_table, loops_table, sides_table
from peer_tables.tables import sittings_table


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("runs", nargs="*")
    ap.add_argument("--before", nargs="+", default=[],
                    help="earlier runs whose ratios stand beside the new ones")
    ap.add_argument("--sides", nargs="+",
                    help="runs of side-by-side cases at the machine's width, one per process")
    ap.add_argument("--same-width", nargs="+",
                    help="the same cases run with the same-width peers, one per process")
    ap.add_argument("--apart", type=float, default=json_runs.APART,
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
    ap.add_argument("--notes-in", metavar="FILE",
                    help="in a document's mark: the tables' tags of what bounds a row link to "
                         "their notes in this document (its results parts) instead of carrying "
                         "the notes")
    ap.add_argument("--threads", type=int, help="with --compare: only cases of this many threads")
    ap.add_argument("--within", type=float, default=0.1,
                    help="with --compare: the difference that marks two runs apart")
    args = ap.parse_args()
    try:
        re.compile(args.filter or "")
    except re.error as e:
        ap.error(f"--filter {args.filter}: not a regular expression: {e}")
    for option, needed in NEEDS:
        if getattr(args, option) and not any(getattr(args, n) for n in needed):
            ap.error(f"--{option.replace('_', '-')} needs "
                     + " or ".join(f"--{n.replace('_', '-')}" for n in needed))
    json_runs.APART = args.apart
    sys.exit(outputs.printing(lambda: run(args, ap), "the tables"))


# The options that say how another one works, and those it needs, one of them at least: without
# them it would be ignored.
NEEDS = (("tables", ("export",)), ("write", ("document",)), ("threads", ("compare",)),
         ("check", ("sittings", "figures")))


def run(args, ap):
    """What the arguments ask for, printed; its status."""
    if args.document:
        return document(args, ap)
    if args.export:
        export_folder(args)
    elif args.check:
        check_table(args)
    elif args.sittings or args.figures:
        sittings_table(args)
    elif args.compare:
        compare_table(args)
    elif args.sides or args.same_width:
        sides_table(args)
    elif args.runs:
        loops_table(args)
    else:
        ap.error("no runs: give the runs' JSON, or --sides, --compare, --sittings, --figures, "
                 "--export or --document")
    return 0


if __name__ == "__main__":
    main()
