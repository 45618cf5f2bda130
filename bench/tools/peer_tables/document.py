"""A document's generated parts (--document): made again from the sittings its mark names, and
held to what the document holds (status 1 and a diff where they differ) or rewritten (--write).

Three kinds of thing are generated:
- parts, whole lines between <!-- peer_table: NAME --> and <!-- peer_table: end --> (NAME one of
  the parts tables.blocks gives: "table <t>", "results <t>", "placement <t>", "summary",
  "check <sitting>");
- the pictures of the "results <t>" parts, pictures/<t>.svg beside the document (pictures.py),
  held to their rows under any matplotlib release, byte for byte under the one that drew them
  (pictures_held);
- figures in the prose, <!--fig [count] TABLE WIDTH PATTERN [?WORD|...] [=WORD|...]-->TEXT<!--/fig-->:
  TEXT is the range of the ratios of the rows of TABLE whose "case/arguments" PATTERN (a regular
  expression) finds, at WIDTH (same, machine or both), over every sitting, as "0.15 to 0.35"
  (one value where the two print alike), or with count how many rows those are (a row at both
  widths counting twice; none is a count, not an error). ?WORD keeps of
  those rows the ones that carry one of the words (ahead, even, behind, varies); =WORD requires
  every one of them to carry one, so that a sentence that gives the rows a word fails the check
  once a sitting takes the word from one of them. The notes of what bounds a row (--bounds) may
  hold such figures too, made again in the bounds file as in the document."""
import difflib
import os
import re
import sys
import tempfile

from . import json_runs, pictures
from .sittings import WIDTHS, verdict
from .tables import blocks, row_ratios


# The document's marks: <!-- peer_table ARGS --> (once: the sittings its tables are made of, as
# peer_table.py's arguments), and around each generated part <!-- peer_table: NAME --> ...
# <!-- peer_table: end -->, NAME one of blocks().
DOC_ARGS = re.compile(r"^<!-- peer_table (--.*) -->$", re.M)
DOC_PART = re.compile(r"(<!-- peer_table: (.+?) -->\n)(.*?)(<!-- peer_table: end -->)", re.S)
# A figure; one written in code (`<!--fig ...`), as the form shown, is not one.
FIGURE = re.compile(r"(?<!`)(<!--fig (.*?)-->)(.*?)(<!--/fig-->)", re.S)
WORDS = ("ahead", "even", "behind", "varies")
# The options a document's mark may give (peer_table.py's own names).
MARK_OPTIONS = ("sittings", "figures", "placements", "bounds", "moved", "apart", "widen",
                "notes_in")


def figure_text(spec, ratios):
    """The text of one figure in the prose (FIGURE), or raises ValueError saying what is wrong
    with it. ratios: {table: [(key, {width: [ratios]})]}."""
    words = spec.split()
    count = bool(words) and words[0] == "count"
    words = words[1:] if count else words
    keep = want = None
    while words and words[-1][0] in "?=":
        chosen = words.pop()
        if not set(chosen[1:].split("|")) <= set(WORDS):
            raise ValueError(f"a word not among {', '.join(WORDS)}: {chosen}")
        if chosen[0] == "?":
            keep = chosen[1:].split("|")
        else:
            want = chosen[1:].split("|")
    if len(words) != 3:
        raise ValueError("not [count] TABLE WIDTH PATTERN [?WORD|...] [=WORD|...]")
    table, width, pattern = words
    if table not in ratios:
        raise ValueError(f"no table {table}")
    widths = [w for w, _, _ in WIDTHS] if width == "both" else [width]
    if not set(widths) <= {w for w, _, _ in WIDTHS}:
        raise ValueError(f"no width {width}")
    found = re.compile(pattern)
    rows = [(key, w, r[w]) for key, r in ratios[table] for w in widths
            if r[w] and found.search(f"{key[0]}/{key[1]}")]
    if not rows:
        raise ValueError("no row")
    if keep:
        rows = [(key, w, v) for key, w, v in rows if verdict(v) in keep]
        if not rows and not count:
            raise ValueError(f"no row {' or '.join(keep)}")
    if want:
        off = [f"{key[0]} {key[1].replace('/', ' ')} at the {w} width: {verdict(v)}"
               for key, w, v in rows if verdict(v) not in want]
        if off:
            raise ValueError(f"rows not {' or '.join(want)}: " + "; ".join(off))
    if count:
        return str(len(rows))
    lo = f"{min(min(v) for _, _, v in rows):.2f}"
    hi = f"{max(max(v) for _, _, v in rows):.2f}"
    return lo if lo == hi else f"{lo} to {hi}"


def figures_made(text, ratios, name, errors):
    """text with each figure in it made again; what is wrong with one goes to errors."""
    def made(m):
        try:
            return m.group(1) + figure_text(m.group(2), ratios) + m.group(4)
        except (ValueError, re.error) as e:
            where = name if name.rsplit(":", 1)[-1].isdigit() else \
                f"{name}:{text.count(chr(10), 0, m.start()) + 1}"
            errors.append(f"{where}: <!--fig {m.group(2)}-->: {e}")
            return m.group(0)
    return FIGURE.sub(made, text)


def held(name, text, made, write, what):
    """Holds a file's text to what is made of it: rewrites it (write), or prints a diff; whether
    it was as made."""
    if made == text:
        return True
    if write:
        with open(name, "w") as f:
            f.write(made)
        return True
    sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), made.splitlines(True),
                                               name, what))
    return False


def drawn(table, rows):
    """The SVG of a table's picture, as bytes."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, f"{table}.svg")
        pictures.draw(table, rows, path)
        with open(path, "rb") as f:
            return f.read()


def pictures_held(folder, tables, ratios, write):
    """Holds each table's picture in folder to its rows: whether every one is as they make it.

    A picture records the matplotlib that drew it and the digest of its rows. Where the digest
    is not its rows' it is stale, under every release: the check fails, --write draws it again.
    Drawn by the matplotlib here, it must be the bytes this drawing gives (the check fails where
    one differs, --write draws it again). Drawn by another release, its bytes are not compared,
    as this one draws them otherwise whatever the rows: the check says so, naming both, and
    --write keeps it, drawing again for this release only the pictures whose rows changed."""
    try:
        here = pictures.release()
    except pictures.MissingMatplotlib as e:
        raise SystemExit(str(e))
    ok, elsewhere = True, {}
    for t in tables:
        path = os.path.join(folder, f"{t}.svg")
        try:
            with open(path, "rb") as f:
                committed = f.read()
        except OSError:
            committed = b""
        record = pictures.recorded(committed.decode("utf-8", "replace"))
        current = record is not None and record[1] == pictures.rows_digest(t, ratios[t])
        if current and record[0] != here:
            elsewhere.setdefault(record[0], []).append(path)
            continue
        svg = drawn(t, ratios[t]) if current else None
        if current and committed == svg:
            continue
        if write:
            os.makedirs(folder, exist_ok=True)
            with open(path, "wb") as f:
                f.write(svg or drawn(t, ratios[t]))
            if record and record[0] != here:
                print(f"{path}: its rows changed: drawn again for matplotlib {here} (it was "
                      f"drawn by matplotlib {record[0]})")
        elif current:
            print(f"{path}: drawn from its table's rows, but not as this code draws them under "
                  f"matplotlib {here} (--write draws it again)")
            ok = False
        else:
            print(f"{path}: not the picture its table's rows make (--write draws it again)")
            ok = False
    for other, paths in sorted(elsewhere.items()):
        print(f"{', '.join(paths)}: drawn by matplotlib {other}, and this is matplotlib {here}: "
              f"the rows drawn are as the sittings make them; the bytes, which another release "
              f"draws otherwise, are compared under matplotlib {other} only"
              + (f" (kept as matplotlib {other} drew them)" if write else ""))
    return ok


def document(args, ap):
    """Makes the generated parts, pictures and figures of a document again from the sittings its
    mark names (and the figures of its bounds file): checks that they are as committed (status 1
    and a diff or the stale picture's name where not), or with --write rewrites them."""
    with open(args.document) as f:
        text = f.read()
    mark = DOC_ARGS.search(text)
    if not mark:
        raise SystemExit(f"{args.document}: no <!-- peer_table --... --> mark names its sittings")
    named = ap.parse_args(mark.group(1).split())
    for option in MARK_OPTIONS:
        setattr(args, option, getattr(named, option))
    json_runs.APART = args.apart
    names = [m.group(2) for m in DOC_PART.finditer(text)]
    found, sittings = blocks(args, args.path or "y8", names)
    ratios = {t: row_ratios(t, sittings) for t in {t for s in sittings for t in s.rows}}
    missing, errors = [], []

    def part(m):
        name = m.group(2)
        if name not in found:
            missing.append(name)
            return m.group(0)
        return m.group(1) + "\n".join(found[name]) + "\n" + m.group(4)

    made = DOC_PART.sub(part, text)
    if missing:
        raise SystemExit(f"{args.document}: no part named {', '.join(missing)} in the sittings")
    made = figures_made(made, ratios, args.document, errors)
    bounds_text = bounds_made = None
    if args.bounds:
        with open(args.bounds) as f:
            bounds_text = f.read()
        # Its comment lines may show the form of a figure: only the notes hold figures.
        bounds_made = "".join(
            line if line.startswith("#") else figures_made(line, ratios, f"{args.bounds}:{i}", errors)
            for i, line in enumerate(bounds_text.splitlines(True), 1))
    if errors:
        print("\n".join(errors))
        return 1
    ok = held(args.document, text, made, args.write, "made from the sittings")
    if bounds_text is not None:
        ok = held(args.bounds, bounds_text, bounds_made, args.write,
                  "its figures made from the sittings") and ok
    drawn_tables = [n.split(" ", 1)[1] for n in names if n.startswith("results ")]
    ok = pictures_held(os.path.join(os.path.dirname(args.document), "pictures"), drawn_tables,
                       ratios, args.write) and ok
    if ok and not args.write:
        print(f"{args.document}: every generated part, figure and picture is as the sittings "
              f"make it ({len(names)} parts, {len(FIGURE.findall(text))} figures, "
              f"{len(drawn_tables)} pictures)")
    return 0 if ok else 1
