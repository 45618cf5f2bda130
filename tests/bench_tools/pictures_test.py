#!/usr/bin/env python3
"""The pictures of the benchmark tables (bench/tools/peer_tables/pictures.py): the same rows give
the same bytes in two processes; the SVG holds no date, no address but the SVG namespace, no
folder of the machine, and text as text; the picture follows the ratios (one ratio moved, a value
widened to a range); rows of a shape the module does not know are drawn, not refused; and without
matplotlib drawing stops with the advice to install it.

matplotlib is needed (Debian: python3-matplotlib, which scripts/install-deps installs); without
it the test fails: the pictures are part of what the tests hold, so they are never skipped."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "tools")
sys.path.insert(0, TOOLS)
sys.dont_write_bytecode = True

from peer_tables import pictures  # noqa: E402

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


def draw(table, rows, folder, name):
    path = os.path.join(folder, name)
    pictures.draw(table, rows, path)
    with open(path, encoding="utf-8") as f:
        return f.read()


def texts(svg):
    return [e.text for e in ElementTree.fromstring(svg).iter() if e.tag.endswith("}text")]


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
                for local in (folder, os.path.abspath(TOOLS), os.path.expanduser("~")):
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
            self.assertIn("same width (SSE)", shown)
            self.assertIn("machine width (AVX/AVX-512)", shown)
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


class WithoutMatplotlib(unittest.TestCase):
    def test_drawing_says_what_to_install(self):
        code = ("import sys; sys.modules['matplotlib'] = None; sys.path.insert(0, %r)\n"
                "from peer_tables import pictures\n"
                "assert not pictures.available()\n"
                "pictures.draw('vectors', [], 'never.svg')\n" % TOOLS)
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run([sys.executable, "-B", "-c", code], cwd=folder,
                                  capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("MissingMatplotlib: python3-matplotlib is needed to draw the "
                          "pictures: scripts/install-deps installs it", done.stderr)
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    if not pictures.available():
        sys.exit(pictures.NEEDED)
    unittest.main()
