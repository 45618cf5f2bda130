#!/usr/bin/env python3
"""The pictures of the benchmark tables (bench/tools/peer_tables/pictures.py): the same rows give
the same bytes in two processes; the SVG holds no date, no address but the SVG namespace, no
folder of the machine, and text as text; the picture follows the ratios (one ratio moved, a value
widened to a range); rows of a shape the module does not know are drawn, not refused. What a
picture says: the legend names what the peers ran (held to the figure files' context lines), the
axis its log scale, a bar only where a row's ratios differ to two places, the band of even seen
about the line at 1 and, with its note, at the verdict words' edges, one meaning per shape in
every legend, and marks side by side kept apart. Under any matplotlib the document check holds
the rows a picture was drawn from and the digest of its file, which an edit or a release changed
in its record breaks; its bytes to a drawing only under the release that drew it, which it names
beside this one (another release simulated: its version and one default changed). Without
matplotlib drawing names the python3 that ran and the one to run, and the document check runs
again under the one that has it.

matplotlib is needed (Debian: python3-matplotlib, which scripts/install-deps installs for
/usr/bin/python3, where the test runs itself again if the python3 that runs it lacks it); without
it the test fails: the pictures are part of what the tests hold, so they are never skipped."""
import glob
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest
from unittest import mock
from xml.etree import ElementTree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOOLS = os.path.join(ROOT, "bench", "tools")
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True

from peer_tables import json_runs, pictures  # noqa: E402

# Rows as the tables have them: named arguments with threads, and the vector table's bare ones.
TRANSFORMS = [
    (("FftFwd_CToC_32fc", "order:6/threads:1"), {"same": [1.21, 1.31], "machine": [2.19, 1.99]}),
    (("FftFwd_CToC_32fc", "order:8/threads:1"), {"same": [1.25], "machine": [2.30, 2.61]}),
    (("FftFwd_CToC_32fc", "order:12/threads:4"), {"same": [1.13, 1.18], "machine": []}),
    (("FftFwd_RToPerm_32f", "order:6/threads:1"), {"same": [0.65, 0.74], "machine": [0.81]}),
    (("FftFwd_RToPerm_32f", "order:12/threads:4"), {"same": [0.96], "machine": [1.27, 1.52]}),
]
VECTORS = [
    (("Add_64f", "1024"), {"same": [1.1, 1.2], "machine": [3.1]}),
    (("Add_64f", "4194304"), {"same": [0.8], "machine": [0.85, 0.9]}),
    (("ImageCopy", "64/0"), {"same": [0.73, 1.02], "machine": [2.0, 2.14]}),
    (("ImageCopy", "64/64"), {"same": [1.01, 1.44], "machine": [2.81]}),
    (("ImageCopy_AtThreshold", "16/16383"), {"same": [0.85, 0.89], "machine": [0.96]}),
]

# Draws the rows given on standard input, as JSON, to the file named by the argument.
DRAW = """
import json, sys
sys.dont_write_bytecode = True
sys.path.insert(0, %r)
from peer_tables import pictures
table, rows = json.load(sys.stdin)
pictures.draw(table, [((case, arguments), ratios) for (case, arguments), ratios in rows],
              sys.argv[1])
""" % TOOLS


# Draws a picture with the verdict words' edges moved to the two arguments, and prints its band
# (the shaded span, and the lines across the panel but the one at 1) and the figure's text.
EDGES = """
import json, sys
sys.dont_write_bytecode = True
sys.path.insert(0, %r)
from peer_tables import json_runs
json_runs.AHEAD, json_runs.BEHIND = float(sys.argv[1]), float(sys.argv[2])
from peer_tables import pictures
with pictures._style():
    fig = pictures._figure("reductions",
                           [(("Sum_64f", "len:1024"), {"same": [0.5], "machine": [2.0]})])
ax = fig.axes[0]
band, = ax.patches
span = ax.transData.inverted().transform(band.get_window_extent())[:, 1]
edges = sorted(line.get_ydata()[0] for line in ax.lines if list(line.get_xdata()) == [0, 1])
print(json.dumps([[round(y, 6) for y in sorted(span)], [e for e in edges if e != 1.0],
                  " ".join(t.get_text() for t in fig.texts)]))
""" % TOOLS


# Runs a tool (the second argument) as another release of matplotlib would: its version the
# first argument, and one of its defaults (the axes' edge colour) other than this release's.
OTHER_RELEASE = """
import os, runpy, sys, matplotlib
matplotlib.__version__ = sys.argv.pop(1)
matplotlib.rcParamsDefault["axes.edgecolor"] = "#222222"
tool = sys.argv[0] = sys.argv.pop(1)
sys.path.insert(0, os.path.dirname(tool))
runpy.run_path(tool, run_name="__main__")
"""


def draw(table, rows, folder, name):
    path = os.path.join(folder, name)
    pictures.draw(table, rows, path)
    with open(path, encoding="utf-8") as f:
        return f.read()


def texts(svg):
    return [e.text for e in ElementTree.fromstring(svg).iter() if e.tag.endswith("}text")]


def figure(table, rows):
    """The matplotlib figure of a picture, made as draw() makes it."""
    with pictures._style():
        return pictures._figure(table, rows)


def marks(line):
    """(marker, hollow) of a line that draws marks, or None."""
    if line.get_marker() in (None, "None", "none", ""):
        return None
    return line.get_marker(), line.get_markerfacecolor() == "white"


def legend_shapes(fig):
    """{(marker, hollow): text} of the shapes in a figure's legends."""
    found = {}
    for legend in fig.legends:
        handles = getattr(legend, "legend_handles", None) or legend.legendHandles
        for handle, text in zip(handles, legend.get_texts()):
            if marks(handle):
                found[marks(handle)] = text.get_text()
    return found


def legend_texts(fig):
    return [t.get_text() for legend in fig.legends for t in legend.get_texts()]


def in_points(ax, x, y):
    return ax.transData.transform((x, y)) * 72 / ax.figure.dpi


def drawn_marks(ax):
    """[(x, y, colour, half width, size)] of every mark drawn in ax, x and y in data, the half
    width in points (the shape's own extent at its size, and its edge), the size the side of the
    square it fills."""
    from matplotlib.colors import to_hex
    from matplotlib.markers import MarkerStyle

    found = []
    for line in ax.lines:
        if marks(line):
            style = MarkerStyle(line.get_marker())
            extent = style.get_path().transformed(style.get_transform()).get_extents()
            half = (extent.width * line.get_markersize() + line.get_markeredgewidth()) / 2
            size = max(extent.width, extent.height) * line.get_markersize()
            found += [(x, y, to_hex(line.get_markeredgecolor()), half, size)
                      for x, y in zip(line.get_xdata(), line.get_ydata())]
    return found


def drawn_pieces(ax):
    """[(x0, x1, y0, y1, colour, half width)] of the straight pieces of the lines drawn in ax's
    data (not the marks, not the lines across it), the half width in points along x."""
    from matplotlib.colors import to_hex

    found = []
    for line in ax.lines:
        if marks(line) or line.get_transform() is not ax.transData:
            continue
        xs, ys = line.get_xdata(), line.get_ydata()
        for i in range(len(xs) - 1):
            piece = (xs[i], xs[i + 1], ys[i], ys[i + 1])
            if any(v != v for v in piece):
                continue
            half = abs(in_points(ax, xs[i + 1], 1)[0] - in_points(ax, xs[i], 1)[0]) / 2
            found.append(piece + (to_hex(line.get_color()), half))
    return found


def one_range(rows, ratios=(0.99, 1.0, 1.01)):
    """The rows [(key, widths)] with the same ratios at both widths: ratios that differ to two
    places, so that every row has a bar and its ticks, all at the same heights."""
    return [(key, {"same": list(ratios), "machine": list(ratios)}) for key in rows]


class SameBytesNoTraces(unittest.TestCase):
    """What the pictures in git must be: made again, they are the same; they tell nothing of
    when and where they were made."""

    def test_two_processes_write_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            for table, rows in (("transforms", TRANSFORMS), ("vectors", VECTORS)):
                made = []
                for seed in ("1", "2"):
                    path = os.path.join(folder, "%s-%s.svg" % (table, seed))
                    done = subprocess.run([sys.executable, "-B", "-c", DRAW, path],
                                          input=json.dumps([table, rows]), text=True,
                                          capture_output=True,
                                          env=dict(os.environ, PYTHONHASHSEED=seed))
                    self.assertEqual(done.returncode, 0, done.stderr)
                    with open(path, "rb") as f:
                        made.append(f.read())
                self.assertEqual(made[0], made[1], table)

    def test_no_date_no_address_no_folder_and_text_as_text(self):
        with tempfile.TemporaryDirectory() as folder:
            for table, rows, case in (("transforms", TRANSFORMS, "FftFwd_RToPerm_32f"),
                                      ("vectors", VECTORS, "ImageCopy")):
                svg = draw(table, rows, folder, table + ".svg")
                self.assertIsNone(re.search(r"(19|20)\d\d-\d\d-\d\d|\d\d:\d\d:\d\d", svg))
                self.assertNotIn("<metadata", svg)
                # The one address-like string: the namespace of SVG, which the root must
                # declare for the file to be shown as SVG.
                root = ElementTree.fromstring(svg).tag
                self.assertRegex(root, r"^\{[^}]*/2000/svg\}svg$")
                self.assertEqual(re.findall(r"\w+://[^\s\"'<>]*", svg), [root[1:-4]])
                self.assertRegex(svg, r'\n<svg xmlns="%s" ' % re.escape(root[1:-4]))
                # A HOME of "/" (a user the system gives no home) names no folder of its own.
                for local in (folder, os.path.abspath(TOOLS), os.path.expanduser("~")):
                    if local.strip(os.sep):
                        self.assertNotIn(local, svg)
                # Text as text in DejaVu Sans, not glyph outlines.
                self.assertIn(case, texts(svg))
                self.assertIn("'DejaVu Sans'", svg)
                self.assertNotIn("DejaVuSans-", svg)


class FollowsTheRatios(unittest.TestCase):
    """The picture is drawn from the ratios, on a log axis labelled plainly."""

    def test_a_moved_ratio_and_a_range_change_the_picture(self):
        # The y range is held by the first row; only the second moves.
        def rows(values):
            return [(("Sum_64f", "len:1024"), {"same": [0.3, 3.0], "machine": [1.0]}),
                    (("Sum_64f", "len:16384"), {"same": values, "machine": [1.0]})]

        with tempfile.TemporaryDirectory() as folder:
            one = draw("reductions", rows([1.2]), folder, "one.svg")
            moved = draw("reductions", rows([1.3]), folder, "moved.svg")
            ranged = draw("reductions", rows([1.1, 1.2, 1.3]), folder, "ranged.svg")
            self.assertNotEqual(one, moved)
            # The median stays 1.2: what differs is the bar from 1.1 to 1.3.
            self.assertNotEqual(one, ranged)
            shown = texts(one)
            for tick in ("0.5", "1", "2"):
                self.assertIn(tick, shown)
            self.assertIn("Sum_64f", shown)
            self.assertIn("Reductions beside the strongest loops", shown)
            self.assertTrue(any("below 1: library faster" in t for t in shown))

    def test_rows_of_an_unknown_shape_are_drawn(self):
        rows = [
            (("NewCase", "mode:fast/threads:2/at%:5"), {"same": [0.9, float("nan"), 0.0, -1.0]}),
            (("NewCase", "mode:slow/threads:8/at%:95"), {"same": [1.5], "avx2": [0.7, 0.8]}),
            (("Bare$Case$", "12/34/56"), {"same": [3.0]}),
            (("NoArguments", ""), {"same": [], "machine": []}),
            ("Joined/order:9", {"machine": [1.4]}),
        ]
        with tempfile.TemporaryDirectory() as folder:
            shown = texts(draw("a_new_table", rows, folder, "new.svg"))
            for case in ("NewCase", "Bare$Case$", "NoArguments", "Joined", "a_new_table",
                         "fast/5", "12/34/56", "avx2 width"):
                self.assertIn(case, shown)
            self.assertIn("no rows", texts(draw("vectors", [], folder, "empty.svg")))


class SaysWhatItShows(unittest.TestCase):
    """The legend names what the peers ran, and every shape drawn; the axis says its scale; a
    mark alone means ratios alike to two places; the band of even shows; marks stay apart."""

    # Per table what its legend names at each width, and what the newest figure file's context
    # line of that table and width holds for it to be true (None: no context tells).
    RAN = [
        ("transforms", "same", "FFTW's SSE2 codelets", r"codelets SSE2 \(128-bit\); none of AVX "),
        ("transforms", "machine", "FFTW's AVX codelets", r"codelets SSE2 \(128-bit\), AVX \(256"),
        ("transforms", "machine", "no AVX2, no AVX-512",
         r"none of [^;]*AVX2 with FMA[^;]*AVX-512 \(512-bit\)"),
        ("conv1d", "same", "loops built for SSE4.1", r"loops: same width SSE4\.1"),
        ("conv1d", "machine", "FFTW's AVX codelets", r"codelets SSE2 \(128-bit\), AVX \(256"),
        ("conv1d", "machine", "loops built for AVX-512", r"machine width AVX-512F"),
        ("conv2d", "same", "FFTW's SSE2 codelets", r"codelets SSE2 \(128-bit\); none of AVX "),
        ("conv2d", "machine", "FFTW's AVX codelets", r"codelets SSE2 \(128-bit\), AVX \(256"),
        ("reductions", "same", "loops built for SSE4.1", r"loops: same width SSE4\.1"),
        ("reductions", "machine", "loops built for AVX-512", r"machine width AVX-512F"),
        ("vectors", "same", "libmvec's SSE exponent", None),
        ("vectors", "machine", "loops built for AVX-512", r"machine width AVX-512F"),
        ("vectors", "machine", "libmvec's AVX-512 exponent", None),
    ] + [(table, width, named, fact) for table in ("conv2d", "filters") for width, named, fact in (
        # OpenCV held to SSE4.2: it ran, and what is above it was switched off (marked "?").
        ("same", "filter2D held to SSE4.2", r"held to SSE: [^;]*; runs here:[^;]*\*SSE4\.2 "),
        ("same", "its AVX, AVX2 and AVX-512 code switched off",
         r"runs here:[^;]*\*AVX\? \*AVX2\? \*AVX512-SKX\?"),
        # At the machine's width none of its dispatch switched off, AVX2 among what ran.
        ("machine", "filter2D as OpenCV dispatches it here",
         r"AVX dispatch: [^;]*; runs here: [^;?]*;"),
        ("machine", "its direct loops AVX2", r"runs here:[^;]*\*AVX2 "))]

    def test_legend_names_what_ran_as_the_contexts_record_it(self):
        contexts = {}
        for name in sorted(glob.glob(os.path.join(TOOLS, "figures", "S*.tsv"))):
            with open(name, encoding="utf-8") as f:
                for line in f:
                    fields = line.rstrip("\n").split("\t")
                    if fields[0] == "context" and len(fields) == 4:
                        contexts[(fields[1], fields[2])] = fields[3]   # the newest stays
        labels = {}
        for table in pictures.TITLES:
            shown = legend_texts(figure(table, VECTORS))
            labels[table] = {w: next(t for t in shown if t.startswith(w + " width: "))
                             for w in ("same", "machine")}
            # No AVX-512 where none ran (the transforms); none named for filter2D at the machine
            # width, whose transform road's instruction sets are not known.
            self.assertIsNone(re.search(r"(?<!no )AVX-512", labels["transforms"]["machine"]))
            if table in ("conv2d", "filters"):
                self.assertNotIn("AVX-512", labels[table]["machine"], table)
        for table, width, named, fact in self.RAN:
            with self.subTest(table=table, width=width, named=named):
                self.assertIn(named, labels[table][width])
                if fact:
                    self.assertRegex(contexts[(table, width)], fact)
        # A table the module does not know says only what the widths are.
        shown = legend_texts(figure("a_new_table", VECTORS))
        self.assertIn("machine width: peers at this machine's own width", shown)

    def test_axis_and_note_say_how_to_read(self):
        shown = " ".join(texts(draw("vectors", VECTORS, self.folder, "v.svg")))
        self.assertIn("log scale", shown)
        self.assertIn("Bar with a tick at each end: a row's ratios over the sittings, least "
                      "to most; mark: their median.", shown)
        self.assertIn("A mark with no ticks: all its ratios alike to two places", shown)
        self.assertIn("%.2f-%.2f, even" % (json_runs.AHEAD, json_runs.BEHIND), shown)

    def test_the_band_and_its_note_follow_the_word_edges(self):
        # The verdict words' edges moved out by 0.05 each: the band, its edges and the note under
        # the legend move with them.
        moved = [round(json_runs.AHEAD - 0.05, 2), round(json_runs.BEHIND + 0.05, 2)]
        done = subprocess.run([sys.executable, "-B", "-c", EDGES, *map(str, moved)],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        band, edges, note = json.loads(done.stdout)
        self.assertEqual((band, edges), (moved, moved))
        self.assertIn("Grey band between thin lines: %.2f-%.2f, even." % tuple(moved), note)

    # Per table, row and width: its ratios, and the ends of the bar they give (None: a mark with
    # no bar and no ticks). Within a width no two rows have one median, which tells them apart.
    RANGES = [
        ("reductions", ("Sum_64f", "len:1024"), "same", [1.001, 1.004], None),  # print alike
        ("reductions", ("Sum_64f", "len:1024"), "machine", [1.2], None),
        ("reductions", ("Sum_64f", "len:16384"), "same", [1.0, 1.01], (1.0, 1.01)),
        ("reductions", ("Sum_64f", "len:16384"), "machine", [1.5, 1.5], None),
        # 0.99 and 1.00 as printed, ends far nearer than a tick is thick.
        ("reductions", ("Sum_64f", "len:262144"), "same", [0.994, 0.996], (0.994, 0.996)),
        ("reductions", ("Sum_64f", "len:262144"), "machine", [0.3, 3.0, 0.9], (0.3, 3.0)),
        ("reductions", ("MaxIndx_64f", "len:1024/at%:3"), "same", [0.7, 0.74, 0.72], (0.7, 0.74)),
        ("reductions", ("MaxIndx_64f", "len:1024/at%:97"), "machine", [1.9, 2.0], (1.9, 2.0)),
        ("vectors", ("ImageCopy", "64/0"), "same", [0.99, 1.0, 1.01], (0.99, 1.01)),
        ("vectors", ("ImageCopy", "64/64"), "machine", [2.0, 2.01], (2.0, 2.01)),
        ("vectors", ("ImageCopy", "64/64"), "same", [1.3], None),
    ]

    def test_a_bar_with_both_ends_shown_where_the_ratios_differ_to_two_places(self):
        # The bar from the least to the most; a tick in its colour at each end reaching past
        # the mark on either side, so that both ends show though the mark covers the bar.
        colours = {w: c.lower() for w, _, c in pictures.WIDTHS}
        found = set()
        for table in ("reductions", "vectors"):
            rows = {}
            for _, key, width, ratios, _ in (c for c in self.RANGES if c[0] == table):
                rows.setdefault(key, {})[width] = ratios
            cases = {(colours[width], statistics.median(ratios)): (key, width, ends)
                     for t, key, width, ratios, ends in self.RANGES if t == table}
            for ax in figure(table, list(rows.items())).axes:
                pieces = drawn_pieces(ax)
                for x, y, colour, half, _ in drawn_marks(ax):
                    key, width, ends = cases[(colour, y)]
                    with self.subTest(table=table, key=key, width=width):
                        found.add((key, width))
                        mine = [p for p in pieces if p[4] == colour
                                and abs((p[0] + p[1]) / 2 - x) < 1e-9]
                        bars = [tuple(sorted(p[2:4])) for p in mine if p[0] == p[1]]
                        ticks = [p for p in mine if p[2] == p[3]]
                        self.assertEqual(bars, [ends] if ends else [])
                        self.assertEqual(sorted(p[2] for p in ticks), list(ends or ()))
                        for tick in ticks:
                            self.assertGreaterEqual(tick[5], half + 0.5)
        self.assertEqual(found, {(key, width) for _, key, width, _, _ in self.RANGES})

    def test_the_band_of_even_shows_about_the_line_at_1(self):
        # Nine panels over 0.12 to 2.9: the band is at its thinnest, as in the filters' picture.
        rows = [(("Case%d" % i, "k:3/threads:1"), {"same": [0.12], "machine": [2.9]})
                for i in range(9)]
        ax = figure("filters", rows).axes[4]
        band, = ax.patches
        ahead, behind = json_runs.AHEAD, json_runs.BEHIND
        low, high = (in_points(ax, 0, y)[1] for y in (ahead, behind))
        extent = band.get_window_extent()
        self.assertAlmostEqual(extent.y0 * 72 / ax.figure.dpi, low, places=2)
        self.assertAlmostEqual(extent.y1 * 72 / ax.figure.dpi, high, places=2)
        at = {}
        for line in ax.lines:
            ys = set(line.get_ydata())
            if len(ys) == 1 and ys <= {ahead, 1.0, behind}:
                at[ys.pop()] = line
        self.assertEqual(set(at), {ahead, 1.0, behind})
        # Its edges over it, the line at 1 over them, and of the band between them and the line
        # some shows on either side of it.
        self.assertGreater(min(at[ahead].get_zorder(), at[behind].get_zorder()), band.get_zorder())
        self.assertGreater(at[1.0].get_zorder(), at[ahead].get_zorder())
        shown = (high - low - at[1.0].get_linewidth()) / 2 - at[ahead].get_linewidth()
        self.assertGreater(shown, 0.5)

    def test_one_meaning_per_shape_and_each_in_its_legend(self):
        figures = {
            "transforms": TRANSFORMS,
            "reductions": [(("Sum_64f", "len:1024"), {"same": [1.1]}),
                           (("MaxIndx_64f", "len:1024/at%:3"), {"same": [1.8]}),
                           (("MaxIndx_64f", "len:1024/at%:50"), {"same": [2.1]}),
                           (("MaxIndx_64f", "len:1024/at%:97"), {"same": [1.2]})],
            "vectors": VECTORS,
            "filters": [(("Filter2D_C1R", "k:3/threads:1"), {"same": [0.9]}),
                        (("Filter2D_C1R", "k:3/threads:4"), {"same": [0.8]})],
            "a_new_table": [(("NewCase", "len:1/threads:2"), {"same": [1.0]}),
                            (("Plain", "len:1"), {"same": [1.0]})],
        }
        meaning = {}
        for table, rows in figures.items():
            fig = figure(table, rows)
            legend = legend_shapes(fig)
            drawn = {marks(line) for ax in fig.axes for line in ax.lines} - {None}
            self.assertLessEqual(drawn, set(legend), table)
            for shape, text in legend.items():
                meaning.setdefault(shape, set()).add(text)
        self.assertEqual({s: t for s, t in meaning.items() if len(t) > 1}, {})
        texts_of = [t for ts in meaning.values() for t in ts]
        self.assertEqual(len(texts_of), len(set(texts_of)), meaning)
        self.assertEqual(meaning[("o", False)], {"1 thread"})
        self.assertEqual(meaning[("s", True)], {"4 threads"})

    def test_marks_side_by_side_stay_apart_with_their_ticks(self):
        # Every row's ticks at the same two heights at both widths: the marks and ticks of one
        # position meet unless kept apart. The transforms' 8 orders of 4 marks in a third of the
        # width (fewer columns where the marks would be smaller than READABLE_MARK), the image
        # copy's 4 sides of 4 diamonds (wider than other shapes at one marker size) in a fifth.
        transforms = one_range([(case, "order:%d/threads:%d" % (order, threads))
                                for case in ("A", "B", "C") for threads in (1, 4)
                                for order in range(6 if threads == 1 else 12, 21, 2)])
        vectors = one_range([("Copy%d" % i, "1024") for i in range(20)] +
                            [("ImageCopy", "%d/%d" % (side, gap)) for side in (64, 512, 2048)
                             for gap in (0, 64)] + [("ImageCopy", "4096/0")])
        for table, rows in (("transforms", transforms), ("vectors", vectors)):
            fig = figure(table, rows)
            for ax in fig.axes:
                # Per x, how far its mark or its ticks reach either side, in points.
                reach = {}
                for x, _, _, half, size in drawn_marks(ax):
                    reach[round(x, 9)] = max(reach.get(round(x, 9), 0), half)
                    self.assertGreaterEqual(size, pictures.READABLE_MARK - 1e-9, table)
                for x0, x1, _, _, _, half in drawn_pieces(ax):
                    x = round((x0 + x1) / 2, 9)
                    reach[x] = max(reach.get(x, 0), half)
                placed = sorted((in_points(ax, x, 1)[0], half) for x, half in reach.items())
                gaps = [b[0] - a[0] - a[1] - b[1] for a, b in zip(placed, placed[1:])]
                self.assertGreater(min(gaps), 0, (table, ax.get_title()))

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()


class HeldUnderAnyRelease(unittest.TestCase):
    """A picture records the matplotlib that drew it and the digest of its rows; the document
    check holds the rows under every release and the bytes under the recorded one. On a copy of
    the committed performance page, its pictures and the figure files it is made of."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name
        shutil.copytree(os.path.join(ROOT, "docs", "pictures"),
                        os.path.join(self.root, "docs", "pictures"))
        shutil.copy(os.path.join(ROOT, "docs", "PERFORMANCE.md"), os.path.join(self.root, "docs"))
        os.makedirs(os.path.join(self.root, "bench", "tools", "figures"))
        shutil.copy(os.path.join(TOOLS, "bounds.tsv"), os.path.join(self.root, "bench", "tools"))
        for name in glob.glob(os.path.join(TOOLS, "figures", "S*.tsv")):
            shutil.copy(name, os.path.join(self.root, "bench", "tools", "figures"))
        self.picture = os.path.join("docs", "pictures", "vectors.svg")
        with open(os.path.join(self.root, self.picture), encoding="utf-8") as f:
            self.drawn_by = pictures.recorded(f.read())[0]
        import matplotlib
        self.here = matplotlib.__version__
        self.other = ("9" if self.drawn_by[0] != "9" else "8") + ".0.simulated"

    def tearDown(self):
        self.scratch.cleanup()

    def check(self, *options, release=None, document="PERFORMANCE.md"):
        tool = os.path.join(TOOLS, "peer_table.py")
        command = [sys.executable, "-B"] + (["-c", OTHER_RELEASE, release] if release else []) \
            + [tool, "--document", os.path.join("docs", document), *options]
        done = subprocess.run(command, cwd=self.root, capture_output=True, text=True)
        self.assertEqual(done.stderr, "")
        return done.returncode, done.stdout

    def read(self, path):
        with open(os.path.join(self.root, path), "rb") as f:
            return f.read()

    def test_a_picture_records_its_release_rows_and_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            svg = draw("vectors", VECTORS, folder, "v.svg")
        rows = pictures.rows_digest("vectors", VECTORS)
        self.assertTrue(svg.split("\n")[1].startswith(
            "<!-- drawn by matplotlib %s from rows sha256:%s, " % (self.here, rows)), svg[:300])
        self.assertEqual(pictures.recorded(svg), (self.here, rows, True))
        # A byte changed anywhere but in the record's own digest, the record's release and rows'
        # digest among them, leaves a record that does not hold.
        head, record, body = svg.split("\n", 2)
        for edited in (svg.replace("#0072b2", "#0072b3", 1),
                       svg.replace("matplotlib %s " % self.here, "matplotlib %s " % self.other, 1),
                       svg.replace(rows, rows[:-1] + ("0" if rows[-1] != "0" else "1"), 1),
                       head.replace("utf-8", "UTF-8") + "\n" + record + "\n" + body,
                       svg + "\n", svg[:-2] + "\udcff\n"):
            self.assertNotEqual(edited, svg)
            self.assertFalse(pictures.recorded(edited).intact, edited[:300])
        self.assertIsNone(pictures.recorded(head + "\n" + body))
        moved = [(key, dict(r, same=[v + 1e-15 for v in r["same"]])) for key, r in VECTORS]
        for other in (moved, VECTORS[::-1], VECTORS[1:]):
            self.assertNotEqual(pictures.rows_digest("vectors", other),
                                pictures.rows_digest("vectors", VECTORS))
        self.assertNotEqual(pictures.rows_digest("reductions", VECTORS),
                            pictures.rows_digest("vectors", VECTORS))
        # The band of even moved with the verdict words' edges: a picture drawn before no longer
        # holds its rows' digest, whatever release reads it.
        with mock.patch.object(pictures, "EVEN", (pictures.EVEN[0] - 0.05, pictures.EVEN[1])):
            self.assertNotEqual(pictures.rows_digest("vectors", VECTORS), rows)

    def test_another_release_holds_the_rows_not_the_bytes(self):
        # The simulated release draws otherwise: its default shows in the bytes.
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "draw.py")
            with open(script, "w", encoding="utf-8") as f:
                f.write(DRAW)
            for name, release in (("here.svg", []), ("other.svg", ["-c", OTHER_RELEASE,
                                                                   self.other])):
                done = subprocess.run([sys.executable, "-B", *release, script,
                                       os.path.join(folder, name)],
                                      input=json.dumps(["vectors", VECTORS]), text=True,
                                      capture_output=True)
                self.assertEqual(done.returncode, 0, done.stderr)
            here, other = (self.read(os.path.join(folder, n)).decode().split("\n", 2)
                           for n in ("here.svg", "other.svg"))
            self.assertIn("matplotlib %s " % self.other, other[1])
            self.assertNotEqual(here[2], other[2])
        # The committed pictures pass, the two releases named.
        rc, out = self.check(release=self.other)
        self.assertEqual(rc, 0, out)
        self.assertIn("drawn by matplotlib %s, and this is matplotlib %s" % (self.drawn_by,
                                                                             self.other), out)
        self.assertIn("every generated part, figure and picture is as the sittings make it", out)
        # One ratio of one figure file changed in its last digit: the tables print as before,
        # the picture drawn from it is stale under this release too.
        figures = glob.glob(os.path.join(self.root, "bench", "tools", "figures", "S14*.tsv"))[0]
        with open(figures, encoding="utf-8") as f:
            text = f.read()
        row = re.search(r"^vectors\tAddC_64f_I/1024\tsame\t(\d\.\d{10,}?)(\d)\t", text, re.M)
        moved = row.group(1) + str((int(row.group(2)) + 1) % 10)
        with open(figures, "w", encoding="utf-8") as f:
            f.write(text[:row.start(1)] + moved + text[row.end(2):])
        rc, out = self.check(release=self.other)
        self.assertEqual(rc, 1, out)
        self.assertEqual([line for line in out.splitlines() if "vectors" in line],
                         ["%s: not the picture its table's rows make (--write draws it again)"
                          % self.picture])
        # --write draws that one again for this release, saying so, and keeps the others.
        before = {p: self.read(p) for p in glob.glob("docs/pictures/*.svg", root_dir=self.root)}
        rc, out = self.check("--write", release=self.other)
        self.assertEqual(rc, 0, out)
        self.assertIn("%s: not the picture its table's rows make: drawn again for matplotlib %s "
                      "(it was drawn by matplotlib %s)" % (self.picture, self.other,
                                                          self.drawn_by), out)
        self.assertEqual([p for p in before if self.read(p) != before[p]], [self.picture])
        self.assertEqual(pictures.recorded(self.read(self.picture).decode())[0], self.other)
        self.assertEqual(self.check(release=self.other)[0], 0)

    def page(self):
        """docs/page.md: the performance page's mark and its vectors' part alone."""
        with open(os.path.join(self.root, "docs", "PERFORMANCE.md"), encoding="utf-8") as f:
            mark = re.search(r"^<!-- peer_table --.*-->$", f.read(), re.M).group(0)
        with open(os.path.join(self.root, "docs", "page.md"), "w", encoding="utf-8") as f:
            f.write(mark + "\n<!-- peer_table: results vectors -->\n<!-- peer_table: end -->\n")

    def test_a_changed_byte_under_the_release_that_drew_it(self):
        # A page of the vectors' part alone, its picture drawn here, whichever release this is;
        # then one byte of it changed and the record written for the bytes so changed, as a
        # change in how this code draws would give them.
        self.page()
        os.remove(os.path.join(self.root, self.picture))
        self.assertEqual(self.check("--write", document="page.md")[0], 0)
        rc, out = self.check(document="page.md")
        self.assertEqual(rc, 0, out)
        self.assertNotIn("drawn by matplotlib", out)
        svg = self.read(self.picture).decode()
        record = pictures.recorded(svg)
        self.assertEqual(record.release, self.here)
        head, _, body = svg.split("\n", 2)
        with open(os.path.join(self.root, self.picture), "w", encoding="utf-8") as f:
            f.write(pictures.signed(head + "\n" + body.replace("#0072b2", "#0072b3", 1),
                                    record.release, record.rows))
        rc, out = self.check(document="page.md")
        self.assertEqual(rc, 1, out)
        self.assertIn("%s: drawn from its table's rows, but not as this code draws them under "
                      "matplotlib %s (--write draws it again)" % (self.picture, self.here), out)

    def test_an_edited_picture_fails_under_any_release(self):
        # The committed picture edited with its record naming another release: the check fails
        # under this release and under the one the record names; so it does with the release
        # changed alone. --write draws it again.
        self.page()
        self.assertEqual(self.check("--write", document="page.md")[0], 0)
        svg = self.read(self.picture).decode()
        renamed = svg.replace("matplotlib %s " % self.drawn_by, "matplotlib %s " % self.other, 1)
        for edited, releases in ((renamed.replace("#0072b2", "#0072b3", 1), (None, self.other)),
                                 (renamed, (None,))):
            with open(os.path.join(self.root, self.picture), "w", encoding="utf-8") as f:
                f.write(edited)
            for release in releases:
                rc, out = self.check(release=release, document="page.md")
                self.assertEqual(rc, 1, out)
                self.assertEqual(out, "%s: not as it was drawn: its bytes do not give the digest "
                                 "its record holds (--write draws it again)\n" % self.picture)
        self.assertEqual(self.check("--write", document="page.md")[0], 0)
        self.assertTrue(pictures.recorded(self.read(self.picture).decode()).intact)
        self.assertEqual(self.check(document="page.md")[0], 0)


class WithoutMatplotlib(unittest.TestCase):
    """Where the python3 that runs lacks matplotlib: drawing names it and the interpreter to run,
    and the document check runs again under pictures.DRAWING_PYTHON where that one has it. A
    python3 without it is DRAWING_PYTHON under another name without its site packages (-S)."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name
        self.python = os.path.join(self.folder, "python3")
        os.symlink(pictures.DRAWING_PYTHON, self.python)
        self.has_it = pictures._imports_matplotlib(pictures.DRAWING_PYTHON)

    def tearDown(self):
        self.scratch.cleanup()

    def test_drawing_says_which_python_ran_and_which_to_run(self):
        code = ("import sys; sys.modules['matplotlib'] = None; sys.path.insert(0, %r)\n"
                "from peer_tables import pictures\n"
                "assert not pictures.available()\n"
                "pictures.draw('vectors', [], 'never.svg')\n" % TOOLS)
        drawing = pictures.DRAWING_PYTHON
        # The one that ran named; then the one to run: DRAWING_PYTHON where it has matplotlib
        # and is not the one that ran, else what installs it there.
        for python, advice in (
                (sys.executable, drawing),
                (self.python, "; %s can: run the command with %s" % (drawing, drawing)
                 if self.has_it else ": scripts/install-deps installs python3-matplotlib for "
                 "%s, then run the command with %s" % (drawing, drawing))):
            done = subprocess.run([python, "-S", "-B", "-c", code], cwd=self.folder,
                                  capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("MissingMatplotlib: %s cannot import matplotlib, which draws the "
                          "pictures" % python, done.stderr)
            self.assertIn(advice, done.stderr)
            self.assertEqual(sorted(os.listdir(self.folder)), ["python3"])

    def test_the_check_runs_again_under_the_python3_that_has_it(self):
        page = os.path.join(self.folder, "page.md")
        with open(page, "w", encoding="utf-8") as f:
            f.write("<!-- peer_table --figures %s -->\n<!-- peer_table: results vectors -->\n"
                    "<!-- peer_table: end -->\n"
                    % shlex.quote(glob.glob(os.path.join(TOOLS, "figures", "S14*.tsv"))[0]))
        done = subprocess.run([self.python, "-S", "-B", os.path.join(TOOLS, "peer_table.py"),
                               "--document", page, "--write"], capture_output=True, text=True)
        if not self.has_it:
            self.assertEqual(done.returncode, 1)
            self.assertIn("%s cannot import matplotlib" % self.python, done.stderr)
            return
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stderr, "%s cannot import matplotlib, which draws the pictures: "
                         "running the command again under %s\n"
                         % (self.python, pictures.DRAWING_PYTHON))
        svg = os.path.join(self.folder, "pictures", "vectors.svg")
        with open(svg, encoding="utf-8") as f:
            self.assertTrue(pictures.recorded(f.read()).intact)


if __name__ == "__main__":
    try:
        pictures.drawing_here()  # or runs the tests again under pictures.DRAWING_PYTHON
    except pictures.MissingMatplotlib as e:
        sys.exit(str(e))
    unittest.main()
