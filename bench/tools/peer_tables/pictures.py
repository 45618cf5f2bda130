"""One picture per benchmark table of docs/PERFORMANCE.md (docs/pictures/), written as SVG.

Each table gives, per row (a case and its arguments) and per width ("same": the peers held to the
library's 128-bit SSE; "machine": the peers at this machine's own width), the ratio library time /
peer time in each sitting that has the row. The picture shows where the library stands at a
glance:

- one panel per case, in the table's order, a few columns to a row, all panels of a figure on one
  logarithmic y axis of the ratio (its label says so), with 1 drawn as a thin dark line over the
  band of what the tables call even (EVEN: the verdict words' edges, json_runs.AHEAD to BEHIND,
  which the note under the legend quotes), shaded between thin lines, so that it shows where it
  is but a few points tall;
- along x what the table varies: the transform's order, the two lengths of a 1D convolution, the
  kernel side (and source side) of a 2D convolution, the filter's kernel size, the vector's length;
- per row and width a mark at the median of its ratios over the sittings, and a vertical bar from
  the least to the most where they differ as the tables print them, to two places, with a tick
  at each end wider than the mark (under it), so that a bar shorter than the mark still shows
  both its ends: a mark with no ticks is a row of one sitting or of several that agree to two
  places;
- the widths told apart by colour (blue: same width, vermillion: machine width), the legend
  naming what the table's peers ran at each (PEERS); the thread count, the position of the
  extreme of a reduction and the row gap of an image copy told apart by the shape of the mark,
  one shape a value in every picture (SHAPES), each shape a picture draws in its legend, every
  shape as wide and tall as the others at most; the marks of one x position side by side, each
  pair of widths next to each other, kept apart with their ticks (smaller marks where a position
  is narrow).

    draw(table, rows, path)

`table` is the table's name ("transforms", "conv1d", "conv2d", "filters", "reductions", "vectors";
another name is drawn the same way under its own name), `rows` a list of (key, ratios) in the
table's order with key = (case, arguments), the arguments "/"-joined "name:value" parts (or bare
values, as the vector table has them) and ratios = {"same": [...], "machine": [...]}, a list of
floats per width, possibly empty (ratios that are not positive numbers are left out). Cases and
arguments this module does not know are drawn all the same: a panel per case, the arguments it does
not know joined as the x labels; a width other than "same" and "machine" takes another colour.

The output is the same bytes for the same input on every run of one matplotlib release: its SVG
backend without pyplot, its defaults (not the user's matplotlibrc), a fixed salt for the ids it
hashes, no date, text as text in DejaVu Sans, and no web address: the metadata block, the DOCTYPE
and the xlink namespace are left out (links are plain `href`), so the one address-like string left
is the SVG namespace on the root element, without which no browser shows the file as an image.
Coordinates are kept to a hundredth of a point and an element takes a line, which keeps the files
small and their changes readable in a diff. Another release draws other bytes from the same rows,
so the second line records the release that drew the picture, the digest of what it was drawn
from and that of the file itself (RECORD, written by `signed`, read by `recorded`): whether a
picture is stale, or was changed after it was drawn, is known under any release, its bytes
compared with a drawing only under its own (document.py).

matplotlib is needed to draw (Debian: python3-matplotlib, which scripts/install-deps installs for
/usr/bin/python3, DRAWING_PYTHON); `available()` tells whether it imports, `draw` raises
MissingMatplotlib saying which interpreter ran and which to run where it does not, and
`drawing_here()` runs a command again under DRAWING_PYTHON where that one has it. Beyond it the
module needs the standard library and json_runs (the verdict words' edges).
"""
import collections
import contextlib
import hashlib
import io
import json
import math
import os
import re
import statistics
import string
import subprocess
import sys

from . import outputs
from .json_runs import AHEAD, BEHIND, edge_texts

# The python3 that scripts/install-deps installs python3-matplotlib for: Debian's own.
DRAWING_PYTHON = "/usr/bin/python3"

# What a picture records on its second line (signed() writes it, recorded() reads it): the release
# of matplotlib that drew it, the digest of its rows (rows_digest), and the digest of the file as
# written with this last field empty, so that a byte changed anywhere else in the file, its body,
# its record's release or its rows' digest, leaves a record that does not hold.
RECORD = "<!-- drawn by matplotlib {release} from rows sha256:{rows}, file sha256:{file} -->"
RECORD_FIELDS = {"release": r"\S+", "rows": "[0-9a-f]{64}", "file": "[0-9a-f]{64}"}
RECORD_LINE = re.compile("".join(re.escape(text) + (f"(?P<{name}>{RECORD_FIELDS[name]})"
                                                    if name else "")
                                 for text, name, _, _ in string.Formatter().parse(RECORD)))
# What recorded() reads: the release, the rows' digest, and whether the file is as it was written
# (its bytes give the digest its record holds).
Record = collections.namedtuple("Record", "release rows intact")

# The tables' headings in docs/PERFORMANCE.md: the figures' titles, and the pictures' alt texts.
TITLES = {
    "transforms": "Transforms by kind and order",
    "conv1d": "1D convolution by shape",
    "conv2d": "Valid 2D convolution by kernel size",
    "filters": "Filters by type, layout and kernel",
    "reductions": "Reductions beside the strongest loops",
    "vectors": "Vector operations against same-level loops",
}

# What the x axis shows, per kind of x (the names of the arguments along it).
X_MEANINGS = {
    ("order",): "order n (the transform has 2\u207f points)",
    ("len1", "len2"): "len1 \u00d7 len2: the lengths of the two inputs (k = 1000, M = 1000000, "
                      "Ki = 1024)",
    ("k",): "kernel size k",
    ("len",): "length in elements (Ki = 1024, Mi = 1024\u00b2)",
    ("side",): "side in pixels",
    ("width", "height"): "width \u00d7 height in pixels",
}

# The arguments told apart by the mark's shape rather than along x.
SERIES_ARGUMENTS = ("threads", "at%", "gap")

# Bare arguments (the vector table's) by case; any other case's single bare value is a length.
BARE_NAMES = {"ImageCopy": ("side", "gap"), "ImageCopy_AtThreshold": ("width", "height")}

# The widths in the order drawn: (width, its name in the legend, colour).
WIDTHS = (("same", "same width", "#0072B2"), ("machine", "machine width", "#D55E00"))
OTHER_COLOURS = ("#009E73", "#CC79A7", "#E69F00", "#56B4E9")

# What ran at each width beside the library, per table, as the legend names it after the width:
# the instruction sets of the peers' code that ran, as far as they are known for every row (their
# context lines in docs/BENCHMARKING.md list what each build has and which of OpenCV's dispatch
# ran). filter2D sums small kernels directly, in loops compiled for SSE4.1 and AVX2 only, but
# from 12 x 12 kernels it may take its transform road, whose instruction sets no context records:
# so at the same width the legend says what OpenCV was held to (SSE4.2, its AVX, AVX2 and AVX-512
# dispatch switched off), and at the machine width only that OpenCV dispatched as it does here
# and what its direct loops are. A table not named here is said to run its peers at the
# library's 128-bit width and at this machine's.
FILTER2D = ("filter2D held to SSE4.2 (its AVX, AVX2 and AVX-512 code switched off)",
            "filter2D as OpenCV dispatches it here (its direct loops AVX2)")
PEERS = {
    "transforms": ("FFTW's SSE2 codelets", "FFTW's AVX codelets (no AVX2, no AVX-512)"),
    "conv1d": ("FFTW's SSE2 codelets, loops built for SSE4.1",
               "FFTW's AVX codelets, loops built for AVX-512"),
    "conv2d": ("FFTW's SSE2 codelets, " + FILTER2D[0], "FFTW's AVX codelets, " + FILTER2D[1]),
    "filters": FILTER2D,
    "reductions": ("loops built for SSE4.1, SSE intrinsics", "loops built for AVX-512"),
    "vectors": ("loops built for SSE4.1, libmvec's SSE exponent",
                "loops built for AVX-512, libmvec's AVX-512 exponent"),
}
UNNAMED_PEERS = ("peers held to 128 bits", "peers at this machine's own width")

# One shape per series value, the same in every picture: value: (marker, filled).
ONE_THREAD = ("threads", "1")
SHAPES = {
    ONE_THREAD: ("o", True),
    ("threads", "4"): ("s", False),
    ("at%", "3"): ("<", True),
    ("at%", "50"): ("^", True),
    ("at%", "97"): (">", True),
    ("gap", "0"): ("D", False),
    ("gap", "64"): ("D", True),
}
# The tables whose rows carry no thread count: each runs on one thread, and its rows without a
# series take the mark of one thread. Elsewhere such rows take OTHER_ROWS (marker, filled, text).
ONE_THREAD_TABLES = ("reductions", "vectors")
OTHER_ROWS = ("X", True, "other rows")
# The shapes of series values not in SHAPES, in the order of those values in a figure.
MORE_SHAPES = (("v", True), ("P", True), ("h", False), ("*", True), ("p", False), ("v", False),
               ("h", True), ("P", False))

# The y ticks, in the order they are taken while they keep apart: powers of two first.
TICK_LADDER = (1, 2, 0.5, 4, 0.25, 8, 0.125, 16, 0.0625, 32, 64, 1.5, 0.75, 3, 6, 0.375, 12,
               1.25, 0.8, 2.5, 0.6, 5, 0.4, 0.3, 10, 0.2, 0.15, 0.1, 1.1, 0.9, 1.75, 0.7)

# Layout, in inches and points.
FIG_WIDTH = 9.0          # shown at about the page's width (880 px)
Y_LABEL_X, RIGHT = 0.06, 0.12
COLUMN_GAP = 0.16
AXES_HEIGHTS = (2.0, 1.7, 1.45)  # a panel's height with 1, 2, 3 or more rows of panels
PANEL_TITLE = 0.27
TICK_LINE = 0.15         # a line of x tick labels
TICK_PAD = 0.09
PANEL_XLABEL = 0.19
TITLE_FONT, PANEL_FONT, TICK_FONT, NOTE_FONT = 12.5, 9.0, 8.0, 8.0
SMALLEST_FONT = 7.0
LEGEND_TOP = 0.44        # the legend's first line, below the top
LEGEND_LINE = 0.24
LEGEND_SPACING = 4.0     # an entry's shape, the gaps about it and to the next, in font sizes
NOTE_LINE = 0.16
# A mark is drawn within a square of MARK_SIZE points, whatever its shape (less where the marks
# are crowded), with an edge of MARK_EDGE; a bar is BAR_WIDTH wide, with a tick CAP_LINE thick at
# each end that reaches CAP_EAR past the mark on either side, so that both ends show even where
# the bar is shorter than the mark.
MARK_SIZE, MARK_EDGE, BAR_WIDTH = 4.6, 0.9, 2.2
CAP_LINE, CAP_EAR = 0.9, 0.7
# Points from one mark to the next beside it: the mark, its edge, the ears of its ticks and of
# its neighbour's, and a gap between them.
MARK_ROOM = MARK_SIZE + MARK_EDGE + 2 * CAP_EAR + 0.25
# Marks smaller than READABLE_MARK take fewer columns of panels, where there are more than one;
# no mark is smaller than SMALLEST_MARK.
READABLE_MARK, SMALLEST_MARK = 3.0, 2.5
# The band of what the tables call even (the verdict words' edges), shaded between thin lines,
# under the line at 1.
EVEN = (AHEAD, BEHIND)
BAND, BAND_EDGE = "#dedede", "#9a9a9a"
# The note under the legend, sentence by sentence (two spaces apart: where it may break).
NOTE = ("Bar with a tick at each end: a row's ratios over the sittings, least to most; "
        "mark: their median.  "
        "A mark with no ticks: all its ratios alike to two places.  "
        "Grey band between thin lines: %s-%s, even." % edge_texts())
SALT = "torvel-peer-tables"
# The text's fonts: DejaVu Sans, which the layout measured, and where a viewer lacks it a sans
# serif of like widths rather than the viewer's default (often a serif).
FONTS = "'DejaVu Sans', Verdana, sans-serif"
STYLE = {
    "svg.hashsalt": SALT,          # ids hashed from it, not drawn at random
    "svg.fonttype": "none",        # text as text, not glyph outlines
    "font.family": "DejaVu Sans",
    "font.size": TICK_FONT,
    "axes.linewidth": 0.7,
    "xtick.major.size": 2.5,
    "ytick.major.size": 2.5,
    "xtick.major.width": 0.6,
    "ytick.major.width": 0.6,
    "xtick.labelsize": TICK_FONT,
    "ytick.labelsize": TICK_FONT,
}


class MissingMatplotlib(ImportError):
    """matplotlib does not import here."""


def available():
    """Whether matplotlib imports, so that draw() can work."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def _numeric(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def _arguments(case, text):
    """The (name, value) parts of a row's arguments; bare values named by the case."""
    parts = [p for p in str(text).split("/") if p != ""] if text is not None else []
    named, bare = [], []
    for part in parts:
        if ":" in part:
            name, value = part.split(":", 1)
            named.append((name, value))
        else:
            bare.append(part)
    if bare:
        names = BARE_NAMES.get(case)
        if names is None or len(names) != len(bare):
            names = ("len",) if len(bare) == 1 else tuple("arg%d" % (i + 1)
                                                          for i in range(len(bare)))
        named = list(zip(names, bare)) + named
    return named


def _split_key(key):
    if isinstance(key, (tuple, list)) and len(key) == 2:
        return str(key[0]), ("" if key[1] is None else str(key[1]))
    text = str(key)
    case, _, rest = text.partition("/")
    return case, rest


def _count(value):
    """A count of elements, shortly: 4 Ki, 4 Mi for powers of two; 100k, 1M for round
    thousands; as it is otherwise."""
    n = _numeric(value)
    if n is None or n != int(n) or n <= 0:
        return str(value)
    n = int(n)
    if n >= 1024 and n & (n - 1) == 0:
        return "%d Ki" % (n >> 10) if n < 1 << 20 else "%d Mi" % (n >> 20)
    if n >= 10000 and n % 1000 == 0:
        return "%dk" % (n // 1000) if n % 1000000 else "%dM" % (n // 1000000)
    return str(n)


def _series_label(name, value):
    """The legend's text for the rows of one series value."""
    if name == "threads":
        return "1 thread" if _numeric(value) == 1 else "%s threads" % value
    if name == "at%":
        return "extreme at %s %%" % value
    if name == "gap":
        return "dense rows" if _numeric(value) == 0 else "rows %s bytes apart" % value
    return "%s:%s" % (name, value)


def _plain(text):
    """Text that matplotlib shows as it is (no mathtext)."""
    return str(text).replace("$", r"\$")


class _Panel:
    def __init__(self, case):
        self.case = case
        self.rows = []          # (arguments, ratios)
        self.x_names = ()
        self.categories = []    # x values, in order
        self.labels = []        # their tick labels


def _x_label(names, values, common_side):
    """The tick label of one x position from its argument values."""
    parts = dict(zip(names, values))
    if "k" in parts and "side" in parts and len(parts) == 2:
        if common_side is not None and parts["side"] == common_side:
            return parts["k"]
        return "%s\n(%s\u00b2)" % (parts["k"], parts["side"])
    shown = []
    for name, value in zip(names, values):
        if name.startswith("len"):
            shown.append(_count(value))
        else:
            shown.append(str(value))
    if names == ("len1", "len2") or names == ("width", "height"):
        return " \u00d7 ".join(shown)
    return "/".join(shown)


def _panels(rows):
    """The panels of a table: per case, its rows, the arguments along x and the series."""
    panels = {}
    for key, ratios in rows:
        case, text = _split_key(key)
        panel = panels.setdefault(case, _Panel(case))
        panel.rows.append((_arguments(case, text), ratios if isinstance(ratios, dict) else {}))

    for panel in panels.values():
        # Along x go the arguments not told apart by the mark; when there are none but those,
        # they go along x instead.
        names = []
        for arguments, _ in panel.rows:
            for name, _ in arguments:
                if name not in names:
                    names.append(name)
        plain = [n for n in names if n not in SERIES_ARGUMENTS]
        series = [n for n in names if n in SERIES_ARGUMENTS]
        if not plain:
            plain, series = series, []
        panel.x_names = tuple(plain + series[1:])
        panel.series_name = series[0] if series else None
    return list(panels.values())


def _series_of(panel, arguments):
    """The (name, value) a row is told apart by in its panel, or None."""
    value = dict(arguments).get(panel.series_name) if panel.series_name else None
    return None if value is None else (panel.series_name, value)


def _order(values):
    """Sort key of x positions: by number where all parts are numbers, else as first seen."""
    numbers = [tuple(_numeric(v) for v in vs) for vs in values]
    if all(None not in t for t in numbers):
        return sorted(range(len(values)), key=lambda i: (numbers[i], i))
    return list(range(len(values)))


def _ratios(ratios, width):
    out = []
    for value in ratios.get(width) or []:
        v = _numeric(value)
        if v is not None and math.isfinite(v) and v > 0:
            out.append(v)
    return out


def _y_ticks(low, high, axes_height):
    """Ticks within [low, high] kept at least 0.2 inch apart, powers of two first."""
    span = math.log(high / low)
    chosen = []
    for tick in TICK_LADDER:
        if not low <= tick <= high:
            continue
        if all(abs(math.log(tick / t)) / span * axes_height >= 0.2 for t in chosen):
            chosen.append(tick)
    return sorted(chosen)


def _tick_text(tick):
    return ("%.4f" % tick).rstrip("0").rstrip(".")


def _text_width(measure, text, size):
    """The width in points of (multi-line) text in DejaVu Sans at `size` points."""
    from matplotlib.font_manager import FontProperties
    prop = FontProperties(family="DejaVu Sans", size=size)
    return max(measure.get_text_width_height_descent(line, prop, ismath=False)[0]
               for line in str(text).split("\n"))


def _fit_ticks(measure, labels, spacing):
    """The tick labels, font size and rotation that fit `spacing` points per position: smaller
    type, then "a × b" on two lines, then every other label a line lower, then aslant."""
    size = TICK_FONT
    split = [t.replace(" \u00d7 ", "\n\u00d7 ") for t in labels]
    while True:
        widest = max((_text_width(measure, t, size) for t in labels), default=0)
        if widest <= 0.92 * spacing:
            return labels, size, 0
        if split != labels and max(_text_width(measure, t, size) for t in split) <= 0.92 * spacing:
            return split, size, 0
        if size <= SMALLEST_FONT:
            break
        size -= 0.5
    size = TICK_FONT
    if all("\n" not in t for t in labels) and \
            max(_text_width(measure, t, size) for t in labels) <= 1.84 * spacing:
        return [t if i % 2 == 0 else "\n" + t for i, t in enumerate(labels)], size, 0
    return labels, SMALLEST_FONT, 45


class _Layout:
    """Where everything of a figure goes, worked out before anything is drawn: the panels (their
    x positions and labels set), the marks of the series, the widths and their colours, the y
    range and ticks, the grid of panels, the margins (from the measured text) and the height."""

    def __init__(self, **parts):
        self.__dict__.update(parts)


def _common_side(panels):
    """The 2D convolution's usual source side, which is not repeated under each kernel."""
    sides = [dict(a).get("side") for p in panels for a, _ in p.rows if "k" in dict(a)]
    return statistics.mode(sides) if sides and None not in sides else None


def _series_marks(table, panels):
    """The series values of the figure in the order they are drawn and listed, and each one's
    (marker, filled, legend text): the values SHAPES names with their shapes, in its order;
    the rows without a series with the mark of one thread where the table runs on one thread
    (first), else with OTHER_ROWS (after them); any other value with a shape of MORE_SHAPES."""
    present = {_series_of(p, a) for p in panels for a, _ in p.rows}
    plain = [None] if None in present else []
    one_thread = table in ONE_THREAD_TABLES
    others = sorted((v for v in present if v is not None and v not in SHAPES),
                    key=lambda v: (v[0], _numeric(v[1]) is None, _numeric(v[1]) or 0, str(v[1])))
    ordered = (plain if one_thread else []) + [v for v in SHAPES if v in present] + \
        ([] if one_thread else plain) + others
    marks = {v: SHAPES.get(v) or MORE_SHAPES[others.index(v) % len(MORE_SHAPES)]
             for v in ordered if v is not None}
    marks = {v: shape + (_series_label(*v),) for v, shape in marks.items()}
    if plain:
        marks[None] = SHAPES[ONE_THREAD] + (_series_label(*ONE_THREAD),) if one_thread \
            else OTHER_ROWS
    return ordered, marks


def _widths_of(table, rows):
    """(width, label, colour) of the two known widths, the label naming what the table's peers
    ran there; then of any other width the rows give."""
    peers = PEERS.get(table, UNNAMED_PEERS)
    widths = [(w, "%s: %s" % (name, ran), colour)
              for (w, name, colour), ran in zip(WIDTHS, peers)]
    seen = []
    for _, ratios in rows:
        for w in (ratios if isinstance(ratios, dict) else {}):
            if w not in seen:
                seen.append(w)
    known = [w for w, _, _ in WIDTHS]
    for i, w in enumerate(sorted(str(w) for w in seen if w not in known)):
        widths.append((w, "%s width" % w, OTHER_COLOURS[i % len(OTHER_COLOURS)]))
    return widths


def _place_along_x(panels, common_side):
    """Each panel's x positions (its arguments' values, in order) and their tick labels."""
    for panel in panels:
        values = []
        for arguments, _ in panel.rows:
            got = dict(arguments)
            vs = tuple(got.get(n, "") for n in panel.x_names)
            if vs not in values:
                values.append(vs)
        panel.categories = [values[i] for i in _order(values)]
        panel.labels = [_plain(_x_label(panel.x_names, vs, common_side))
                        for vs in panel.categories]


def _x_meaning(names, common_side):
    """What x shows for a panel whose x arguments are `names`."""
    if "k" in names and "side" in names:
        side = " on a %s \u00d7 %s source" % (common_side, common_side) if common_side else ""
        return "kernel side k%s (under a k: another source's side)" % side
    return X_MEANINGS.get(names, " / ".join(names) if names else "")


def _y_range(panels, widths):
    """The y axis' limits: every ratio and 0.9-1/0.9, with a margin of 6 % of the span."""
    values = [v for p in panels for _, r in p.rows for w, _, _ in widths for v in _ratios(r, w)]
    low = min(values + [0.9])
    high = max(values + [1 / 0.9])
    pad = math.exp(0.06 * math.log(high / low))
    return low / pad, high * pad


def _grid(count, fewer=0):
    """Columns and rows of panels for `count` panels, and a panel's height; `fewer` columns
    than usual (one at least)."""
    n = max(count, 1)
    columns = max((n if n <= 3 else 3 if n <= 9 else 4 if n <= 20 else 5) - fewer, 1)
    grid_rows = -(-n // columns)
    return columns, grid_rows, AXES_HEIGHTS[min(grid_rows, len(AXES_HEIGHTS)) - 1]


def _y_label_and_left(measure, grid_rows, axes_height, ticks):
    """The y label, on one line where the panels are tall enough, else on two; and the left
    margin, which holds it and the y tick labels."""
    y_label = "library time / peer time, log scale (below 1: library faster)"
    block = grid_rows * (PANEL_TITLE + axes_height + TICK_PAD + TICK_LINE)
    if _text_width(measure, y_label, PANEL_FONT) / 72 + 0.3 > block:
        y_label = y_label.replace(" (", "\n(")
    y_label_width = (y_label.count("\n") + 1) * PANEL_FONT * 1.2 / 72
    left = Y_LABEL_X + y_label_width + 0.1 + \
        max(_text_width(measure, _tick_text(t), TICK_FONT) for t in ticks) / 72 + 0.09
    return y_label, left


def _room_below(measure, panels, fitted, columns, grid_rows, common_kind):
    """The room each grid row needs below its panels: their tick labels as fitted, and the x
    label of a panel whose x differs from the figure's."""
    below = [0.0] * grid_rows
    for i, (labels, size, rotation) in enumerate(fitted):
        lines = max((t.count("\n") + 1 for t in labels), default=1)
        need = TICK_PAD + lines * TICK_LINE * size / TICK_FONT
        if rotation:
            need = TICK_PAD + max(_text_width(measure, t, size) for t in labels) / 72 * 0.75
        if panels[i].x_names != common_kind:
            need += PANEL_XLABEL
        below[i // columns] = max(below[i // columns], need)
    return below


def _slots(panel, ordered, widths):
    """The series and the widths a panel draws, side by side about each x position: its series
    in the figure's order, each with the widths that have a ratio in the panel."""
    series_here = []
    for arguments, _ in panel.rows:
        value = _series_of(panel, arguments)
        if value not in series_here:
            series_here.append(value)
    series_here.sort(key=ordered.index)
    widths_here = [w for w in widths if any(_ratios(r, w[0]) for _, r in panel.rows)] \
        or widths[:2]
    return series_here, widths_here


def _marks_apart(panels, ordered, widths, axes_width):
    """Each panel's step between the marks side by side (in x positions) and the marks' size
    (points) that keep them and their ticks apart: the step 0.78 of a position shared by the
    marks (0.3 at most), more where that puts them nearer than MARK_ROOM points (up to 0.9 of a
    position), and smaller marks where even that does."""
    steps, size = [], MARK_SIZE
    for panel in panels:
        series_here, widths_here = _slots(panel, ordered, widths)
        slots = max(len(series_here) * len(widths_here), 1)
        position = axes_width * 72 / max(len(panel.categories), 1)
        step = min(0.78 / slots, 0.3)
        if step * position < MARK_ROOM:
            step = min(0.9 / slots, MARK_ROOM / position)
        steps.append(step)
        if slots > 1:
            size = min(size, step * position - (MARK_ROOM - MARK_SIZE))
    return steps, max(size, SMALLEST_MARK)


def _legend_lines(measure, widths, ordered, marks):
    """The legend's entries, line by line, each line as wide as the figure holds: the widths by
    colour, then on lines of their own the series by shape, each shape once."""
    colours = [("width", colour, label) for _, label, colour in widths]
    shapes = []
    for value in ordered:
        entry = ("shape",) + marks[value]
        if entry not in shapes:
            shapes.append(entry)
    room = (FIG_WIDTH - 0.3) * 72
    size = NOTE_FONT + 0.5
    lines = []
    for entries in (colours, shapes):
        line, used = [], 0.0
        for entry in entries:
            wide = _text_width(measure, entry[-1], size) + LEGEND_SPACING * size
            if line and used + wide > room:
                lines.append(line)
                line, used = [], 0.0
            line.append(entry)
            used += wide
        if line:
            lines.append(line)
    return lines


def _note_lines(measure):
    """The note on how to read a row, on lines as wide as the figure holds."""
    room = (FIG_WIDTH - 0.3) * 72
    lines = [""]
    for sentence in NOTE.split("  "):
        joined = (lines[-1] + " " + sentence).strip()
        if lines[-1] and _text_width(measure, joined, NOTE_FONT) > room:
            lines.append(sentence)
        else:
            lines[-1] = joined
    return lines


def _layout(table, rows, measure):
    """The layout of the figure of `table` from its rows."""
    panels = _panels(rows)
    common_side = _common_side(panels)
    ordered, marks = _series_marks(table, panels)
    widths = _widths_of(table, rows)
    _place_along_x(panels, common_side)
    # What x shows: the figure says the commonest kind; panels of another kind say theirs.
    kinds = [p.x_names for p in panels]
    common_kind = max(kinds, key=kinds.count) if kinds else ()
    low, high = _y_range(panels, widths)
    # The panels as wide as keeps the marks READABLE_MARK points at least, where fewer columns
    # can.
    fewer = 0
    while True:
        columns, grid_rows, axes_height = _grid(len(panels), fewer)
        ticks = _y_ticks(low, high, axes_height)
        y_label, left = _y_label_and_left(measure, grid_rows, axes_height, ticks)
        axes_width = (FIG_WIDTH - left - RIGHT - (columns - 1) * COLUMN_GAP) / columns
        steps, mark_size = _marks_apart(panels, ordered, widths, axes_width)
        if mark_size >= READABLE_MARK or columns == 1:
            break
        fewer += 1
    fitted = [_fit_ticks(measure, p.labels, axes_width * 72 / max(len(p.categories), 1))
              for p in panels]
    below = _room_below(measure, panels, fitted, columns, grid_rows, common_kind)
    legend = _legend_lines(measure, widths, ordered, marks)
    note = _note_lines(measure)
    top = LEGEND_TOP + LEGEND_LINE * len(legend) + NOTE_LINE * len(note) + 0.1
    bottom_label = 0.3
    height = top + sum(PANEL_TITLE + axes_height + b for b in below) + bottom_label
    return _Layout(table=table, panels=panels, common_side=common_side, ordered=ordered,
                   marks=marks, widths=widths, common_kind=common_kind, low=low, high=high,
                   ticks=ticks, columns=columns, axes_height=axes_height, y_label=y_label,
                   left=left, axes_width=axes_width, fitted=fitted, below=below, steps=steps,
                   mark_size=mark_size, legend=legend, note=note, top=top,
                   bottom_label=bottom_label, height=height)


def _panel_axes(fig, layout, index, first):
    """The axes of the panel at `index`, in its place in the grid: the y axis the first panel's
    (log, the figure's range and ticks), shown in the first column; the grid, the band of even
    between thin lines, and the line at 1 over it."""
    from matplotlib.ticker import FixedFormatter, FixedLocator, NullLocator

    row, column = divmod(index, layout.columns)
    axes_top = layout.height - layout.top - sum(
        PANEL_TITLE + layout.axes_height + b for b in layout.below[:row]) - PANEL_TITLE
    rect = ((layout.left + column * (layout.axes_width + COLUMN_GAP)) / FIG_WIDTH,
            (axes_top - layout.axes_height) / layout.height, layout.axes_width / FIG_WIDTH,
            layout.axes_height / layout.height)
    ax = fig.add_axes(rect, sharey=first)
    if first is None:
        ax.set_yscale("log")
        ax.set_ylim(layout.low, layout.high)
        ax.yaxis.set_major_locator(FixedLocator(layout.ticks))
        ax.yaxis.set_major_formatter(FixedFormatter([_tick_text(t) for t in layout.ticks]))
        ax.yaxis.set_minor_locator(NullLocator())
    if column:
        ax.tick_params(axis="y", labelleft=False)
    for side in ("top", "right"):
        ax.spines[side].set_visible(False)
    ax.set_axisbelow(True)
    ax.grid(axis="y", color="#dddddd", linewidth=0.6)
    ax.axhspan(EVEN[0], EVEN[1], color=BAND, linewidth=0, zorder=0.5)
    for edge in EVEN:
        ax.axhline(edge, color=BAND_EDGE, linewidth=0.5, zorder=0.6)
    ax.axhline(1.0, color="#333333", linewidth=0.6, zorder=1)
    return ax


def _panel_title(ax, measure, layout, panel):
    """The case over its panel, in smaller type where it would reach into the next panel."""
    title_size = PANEL_FONT
    room = (layout.axes_width + COLUMN_GAP * 0.8) * 72
    while title_size > SMALLEST_FONT and _text_width(measure, panel.case, title_size) > room:
        title_size -= 0.5
    ax.set_title(_plain(panel.case), fontsize=title_size, pad=4)


def _marker_size(marker, size):
    """The marker size at which `marker` fills a square of `size` points at most: a diamond,
    which matplotlib draws as a square turned on its corner, is otherwise wider than the rest."""
    from matplotlib.markers import MarkerStyle

    style = MarkerStyle(marker)
    extent = style.get_path().transformed(style.get_transform()).get_extents()
    return size / max(extent.width, extent.height)


def _spread(values):
    """Whether a row's ratios differ as printed to two places: it has a bar from the least to
    the most, where a mark with no ticks stands for ratios that all print alike."""
    return "%.2f" % min(values) != "%.2f" % max(values)


def _draw_rows(ax, layout, index, panel):
    """A panel's rows: per series and width, side by side about each x position, a bar from
    the least to the most ratio where they differ to two places, with a tick at each end that
    reaches past the mark on either side, and a mark at their median over them."""
    from matplotlib.lines import Line2D

    series_here, widths_here = _slots(panel, layout.ordered, layout.widths)
    slots = len(series_here) * len(widths_here)
    step = layout.steps[index]
    # A tick's half width, in x positions.
    cap = (layout.mark_size + MARK_EDGE) / 2 + CAP_EAR
    cap /= layout.axes_width * 72 / len(panel.categories)
    position = {vs: i for i, vs in enumerate(panel.categories)}
    for s_index, series in enumerate(series_here):
        mark, filled, _ = layout.marks[series]
        for w_index, (width, _, colour) in enumerate(widths_here):
            slot = s_index * len(widths_here) + w_index
            offset = (slot - (slots - 1) / 2) * step
            bar_x, bar_y, cap_x, cap_y, mark_x, mark_y = [], [], [], [], [], []
            for arguments, ratios in panel.rows:
                if _series_of(panel, arguments) != series:
                    continue
                got = dict(arguments)
                got_ratios = _ratios(ratios, width)
                if not got_ratios:
                    continue
                x = position[tuple(got.get(n, "") for n in panel.x_names)] + offset
                if _spread(got_ratios):
                    bar_x += [x, x, math.nan]
                    bar_y += [min(got_ratios), max(got_ratios), math.nan]
                    for end in (min(got_ratios), max(got_ratios)):
                        cap_x += [x - cap, x + cap, math.nan]
                        cap_y += [end, end, math.nan]
                mark_x.append(x)
                mark_y.append(statistics.median(got_ratios))
            if bar_x:
                ax.add_line(Line2D(bar_x, bar_y, color=colour, linewidth=BAR_WIDTH,
                                   solid_capstyle="butt", zorder=2))
                ax.add_line(Line2D(cap_x, cap_y, color=colour, linewidth=CAP_LINE,
                                   solid_capstyle="butt", zorder=2))
            if mark_x:
                ax.add_line(Line2D(mark_x, mark_y, linestyle="none", marker=mark,
                                   markersize=_marker_size(mark, layout.mark_size),
                                   markeredgewidth=MARK_EDGE,
                                   markeredgecolor=colour,
                                   markerfacecolor=colour if filled else "white", zorder=3))


def _x_axis(ax, layout, index, panel):
    """A panel's x positions with their labels as fitted, and its x label where its x differs
    from the figure's."""
    count = len(panel.categories)
    ax.set_xlim(-0.5, count - 0.5)
    labels, size, rotation = layout.fitted[index]
    ax.set_xticks(range(count))
    ax.set_xticklabels(labels, fontsize=size, rotation=rotation,
                       ha="right" if rotation else "center",
                       rotation_mode="anchor" if rotation else "default", linespacing=1.05)
    ax.tick_params(axis="x", length=0, pad=3)
    if panel.x_names != layout.common_kind:
        ax.set_xlabel(_plain(_x_meaning(panel.x_names, layout.common_side)),
                      fontsize=SMALLEST_FONT + 0.5, labelpad=2)


def _draw_panels(fig, measure, layout):
    """Every panel, in the table's order; "no rows" where there is none."""
    first = None
    for index, panel in enumerate(layout.panels):
        ax = _panel_axes(fig, layout, index, first)
        first = first or ax
        _panel_title(ax, measure, layout, panel)
        _draw_rows(ax, layout, index, panel)
        _x_axis(ax, layout, index, panel)
    if not layout.panels:
        fig.text(0.5, 0.5, "no rows", ha="center", va="center", fontsize=PANEL_FONT)


def _draw_legend(fig, layout):
    """The title, then the legend line by line: the widths by colour (a bar), the series by
    shape."""
    from matplotlib.lines import Line2D

    inch_y = 1.0 / layout.height
    fig.text(0.5, 1 - 0.14 * inch_y, _plain(TITLES.get(layout.table, str(layout.table))),
             ha="center", va="top", fontsize=TITLE_FONT, fontweight="bold")
    for number, line in enumerate(layout.legend):
        handles = []
        for entry in line:
            if entry[0] == "width":
                handles.append(Line2D([], [], color=entry[1], linewidth=BAR_WIDTH + 0.8))
            else:
                handles.append(Line2D([], [], linestyle="none", marker=entry[1],
                                      markersize=_marker_size(entry[1], 5),
                                      markeredgewidth=MARK_EDGE, markeredgecolor="#444444",
                                      markerfacecolor="#444444" if entry[2] else "white"))
        fig.legend(handles, [_plain(entry[-1]) for entry in line], loc="upper center",
                   ncol=len(line), frameon=False, fontsize=NOTE_FONT + 0.5,
                   bbox_to_anchor=(0.5, 1 - (LEGEND_TOP + LEGEND_LINE * number) * inch_y),
                   handlelength=1.6, columnspacing=1.6, borderaxespad=0, borderpad=0)


def _draw_notes(fig, layout):
    """The note under the legend on how to read a row, and the axes' labels."""
    inch_y = 1.0 / layout.height
    fig.text(0.5, 1 - (LEGEND_TOP + LEGEND_LINE * len(layout.legend) + 0.04) * inch_y,
             "\n".join(layout.note), ha="center", va="top", fontsize=NOTE_FONT,
             color="#555555", linespacing=1.4)
    if layout.panels:
        fig.text(Y_LABEL_X / FIG_WIDTH, (layout.bottom_label + (
            layout.height - layout.top - layout.bottom_label) / 2) * inch_y, layout.y_label,
            rotation=90, ha="left", va="center", multialignment="center", fontsize=PANEL_FONT)
        fig.text((layout.left + (FIG_WIDTH - layout.left - RIGHT) / 2) / FIG_WIDTH,
                 0.08 * inch_y, _plain(_x_meaning(layout.common_kind, layout.common_side)),
                 ha="center", va="bottom", fontsize=PANEL_FONT)


def _figure(table, rows):
    """The figure of `table` from its rows: its layout, then the panels, the legend and the
    notes (made under the pictures' style, as draw() makes it)."""
    from matplotlib.backends.backend_svg import FigureCanvasSVG
    from matplotlib.figure import Figure
    from matplotlib.textpath import TextToPath

    measure = TextToPath()
    layout = _layout(table, rows, measure)
    fig = Figure(figsize=(FIG_WIDTH, layout.height))
    FigureCanvasSVG(fig)
    _draw_panels(fig, measure, layout)
    _draw_legend(fig, layout)
    _draw_notes(fig, layout)
    return fig


def _clean(svg):
    """The SVG without the DOCTYPE (its DTD address) and the xlink namespace (links as plain
    href, which browsers and librsvg read)."""
    svg = re.sub(r'<!DOCTYPE svg PUBLIC "[^"]*"\s*"[^"]*">\n', "", svg, count=1)
    svg = re.sub(r' xmlns:xlink="[^"]*"', "", svg, count=1)
    svg = svg.replace("xlink:href=", "href=")
    if "<!DOCTYPE" in svg or "xmlns:" in svg or "<metadata" in svg:
        raise RuntimeError("the picture still holds a DOCTYPE, a namespace or metadata: this "
                           "matplotlib writes SVG differently from the one this module was "
                           "written for")
    return svg


def _short_number(match):
    text = "%.2f" % float(match.group(0))
    text = text.rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def _compact(svg):
    """The SVG smaller and the same to look at: coordinates to a hundredth of a point, ids only
    where something refers to them, groups without attributes opened up, no rotation by 0, one
    element a line without indentation; and the text's fonts with those to fall back on."""
    from xml.etree import ElementTree

    root = ElementTree.fromstring(svg)
    prefix = root.tag[:root.tag.index("}") + 1]
    ElementTree.register_namespace("", prefix[1:-1])
    referred = set(re.findall(r"url\(#([^)]+)\)", svg)) | set(re.findall(r'href="#([^"]+)"', svg))
    number = re.compile(r"-?\d+\.\d+")

    def tidy(element):
        children = []
        for child in list(element):
            tidy(child)
            if child.tag == prefix + "g" and not child.attrib:
                children.extend(list(child))
            else:
                children.append(child)
        element[:] = children
        if element.get("id") is not None and element.get("id") not in referred \
                and element is not root:
            del element.attrib["id"]
        if re.fullmatch(r"rotate\(-?0 [^)]*\)", element.get("transform", "")):
            del element.attrib["transform"]
        if "'DejaVu Sans'" in element.get("style", ""):
            element.set("style", element.get("style").replace("'DejaVu Sans'", FONTS))
        for name in ("d", "x", "y", "transform"):
            if name in element.attrib:
                element.set(name, number.sub(_short_number,
                                             re.sub(r"\s+", " ", element.get(name)).strip()))
        element.tail = None
        if element.tag not in (prefix + "text", prefix + "style", prefix + "tspan"):
            element.text = None

    tidy(root)
    root[:] = [c for c in root if not (c.tag == prefix + "g" and len(c) == 0 and not c.attrib)]
    ElementTree.indent(root, space="")
    return '<?xml version="1.0" encoding="utf-8"?>\n' + \
        ElementTree.tostring(root, encoding="unicode") + "\n"


@contextlib.contextmanager
def _style():
    """matplotlib's own defaults, not those of a matplotlibrc here, and then the pictures'."""
    import matplotlib
    import matplotlib.style
    with matplotlib.style.context("default"), matplotlib.rc_context(STYLE):
        yield


def _imports_matplotlib(python):
    try:
        return subprocess.run([python, "-c", "import matplotlib"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def missing_text():
    """What to do where matplotlib does not import: the interpreter that ran, and the one that
    has it or that scripts/install-deps provides it for."""
    ran = sys.executable or "this python3"
    text = f"{ran} cannot import matplotlib, which draws the pictures"
    if ran != DRAWING_PYTHON and _imports_matplotlib(DRAWING_PYTHON):
        return f"{text}; {DRAWING_PYTHON} can: run the command with {DRAWING_PYTHON}"
    return (f"{text}: scripts/install-deps installs python3-matplotlib for {DRAWING_PYTHON}"
            + (f", then run the command with {DRAWING_PYTHON}" if ran != DRAWING_PYTHON else ""))


def drawing_here():
    """Nothing where matplotlib imports here. Where it does not, but does under DRAWING_PYTHON,
    runs this command again under that one, saying so on stderr (it does not return); else
    MissingMatplotlib saying which interpreter ran and what to install."""
    if available():
        return
    if (sys.executable != DRAWING_PYTHON and os.path.isfile(sys.argv[0])
            and _imports_matplotlib(DRAWING_PYTHON)):
        print(f"{sys.executable} cannot import matplotlib, which draws the pictures: running "
              f"the command again under {DRAWING_PYTHON}", file=sys.stderr)
        sys.stdout.flush()
        sys.stderr.flush()
        os.execv(DRAWING_PYTHON, [DRAWING_PYTHON] + ["-B"] * sys.flags.dont_write_bytecode
                 + sys.argv)
    raise MissingMatplotlib(missing_text())


def release():
    """The release of the matplotlib that draws here (its version), or MissingMatplotlib."""
    if not available():
        raise MissingMatplotlib(missing_text())
    import matplotlib
    return str(matplotlib.__version__)


def rows_digest(table, rows):
    """The digest of what the picture of `table` is drawn from: the table, the title and the
    peers its legend names, the band of even it shades (the verdict words' edges), and its rows
    with every ratio as given. Rows of another order, a ratio changed by one in its last digit or
    a moved edge give another, so that a picture drawn before the edges moved fails under any
    release."""
    source = [str(table), TITLES.get(table), PEERS.get(table, UNNAMED_PEERS), list(EVEN),
              [[list(_split_key(key)), ratios] for key, ratios in rows]]
    text = json.dumps(source, sort_keys=True, default=str, ensure_ascii=True)
    return hashlib.sha256(text.encode("ascii")).hexdigest()


def _with_record(head, release, rows, file, body):
    return "%s\n%s\n%s" % (head, RECORD.format(release=release, rows=rows, file=file), body)


def _file_digest(head, release, rows, body):
    """The digest of the file with its record's own digest left empty; the text's bytes as read
    (undecodable bytes kept, as surrogates)."""
    text = _with_record(head, release, rows, "", body)
    return hashlib.sha256(text.encode("utf-8", "surrogateescape")).hexdigest()


def signed(svg, release, rows):
    """The picture's SVG (its XML declaration on the first line) with its record (RECORD) as the
    second line: the release that drew it, its rows' digest and the file's digest."""
    head, body = svg.split("\n", 1)
    return _with_record(head, release, rows, _file_digest(head, release, rows, body), body)


def recorded(text):
    """The Record of a picture's text (decoded with "surrogateescape" where it is read as bytes):
    the release and rows' digest its second line names, and whether the file is as it was
    written; None where its second line is no record."""
    parts = text.split("\n", 2)
    found = RECORD_LINE.fullmatch(parts[1]) if len(parts) == 3 else None
    if not found:
        return None
    return Record(found["release"], found["rows"],
                  found["file"] == _file_digest(parts[0], found["release"], found["rows"],
                                                parts[2]))


def draw(table, rows, path):
    """Write the picture of `table` from `rows` [(key, {"same": [...], "machine": [...]}), ...]
    to the SVG file `path`, recording in it the matplotlib that drew it, the rows' digest and
    the file's (signed)."""
    here = release()
    rows = list(rows)
    out = io.StringIO()
    with _style():
        _figure(table, rows).savefig(out, format="svg", metadata={
            "Date": None, "Creator": None, "Format": None, "Type": None})
    svg = signed(_compact(_clean(out.getvalue())), here, rows_digest(table, rows))
    outputs.write(path, svg)
