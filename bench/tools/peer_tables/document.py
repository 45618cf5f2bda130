"""A document's generated parts (--document): made again from the sittings its mark names, and
held to what the document holds (status 1 and a diff where they differ) or rewritten (--write).

Three kinds of thing are generated:
- parts, whole lines between <!-- peer_table: NAME --> and <!-- peer_table: end --> (NAME one of
  the parts tables.blocks gives: "table <t>", "results <t>", "placement <t>", "summary",
  "check <sitting>", "rows <width> <word>|<word>...": the rows that carry those words there);
- the pictures of the "results <t>" parts, pictures/<t>.svg beside the document (pictures.py),
  held to their rows and to the file digest they record under any matplotlib release, byte for
  byte to a drawing under the one that drew them (pictures_held);
- figures in the prose,
  <!--fig [count|bounds] TABLE WIDTH PATTERN [?WORD|...] [=WORD|...]-->TEXT<!--/fig-->:
  TEXT is the range of the ratios of the rows of TABLE whose "case/arguments" PATTERN (a regular
  expression) finds, at WIDTH (same, machine or both), over every sitting, as "0.15 to 0.35"
  (one value where the two print alike); with count how many rows those are (a row at both
  widths counting twice; none is a count, not an error); with bounds the range followed by the
  tags of what bounds those cells, linked to their notes ("1.12 to 1.33: [T2](#bound-t2)"), so
  that a sentence cites the notes of the cells its figure selects; <!--fig time TABLE PATTERN-->
  gives the library's time of those rows as the tables print it (the newest sitting's), or the
  least and the most ("674 us to 7.45 ms"), so that a note that quotes a time quotes the
  table's. ?WORD keeps of those rows the
  ones that carry one of the words (ahead, ahead-or-even, even, even-or-behind, behind, varies: a
  word's spaces written "-"); =WORD requires every one of them to carry one, so that a sentence
  that gives the rows a word fails the check once a sitting takes the word from one of them.
  <!--fig edge ahead-->, <!--fig edge behind--> and <!--fig edges--> give the verdict words'
  edges as the tables print them (json_runs.AHEAD, BEHIND, and the band of even between them,
  "AHEAD-BEHIND"), so that the words' definitions follow the edges; a definition that writes an
  edge by hand (HAND_EDGE) fails the check, naming its line. The notes of what bounds a row
  (--bounds) may hold such figures too, made again in the bounds file as in the document.

The tags of what bounds a cell are held to what their notes can explain (bounds.py): a tag on a
cell where the library does not trail or at a width its note's kinds cannot explain, a tag an
earlier line of the bounds file gives, or a line that tags no cell fails the check, naming that
line of the file; and so does a cell where the library trails that no line tags, naming its
table, row and width (every such cell says what bounds it, if only that it is not analysed)."""
import difflib
import os
import re
import shlex
import sys
import tempfile

from . import inputs, json_runs, outputs, pictures
from .json_runs import SCALE, WORDS, edge_texts
from .sittings import WIDTHS, verdict
from .tables import blocks, row_ratios, row_times, tag_link


# The document's marks: <!-- peer_table ARGS --> (once: the sittings its tables are made of, as
# peer_table.py's arguments), and around each generated part <!-- peer_table: NAME --> ...
# <!-- peer_table: end -->, NAME one of blocks().
DOC_ARGS = re.compile(r"^<!-- peer_table (--.*) -->$", re.M)
DOC_PART = re.compile(r"(<!-- peer_table: (.+?) -->\n)(.*?)(<!-- peer_table: end -->)", re.S)
# A figure; one written in code (`<!--fig ...`), as the form shown, is not one.
FIGURE = re.compile(r"(?<!`)(<!--fig (.*?)-->)(.*?)(<!--/fig-->)", re.S)
# The verdict words as a figure names them: a word's spaces written "-".
SPEC_WORDS = {w.replace(" ", "-"): w for w in WORDS}
# A definition of the verdict words that writes an edge by hand, where the edge figures belong: a
# number where the prose says where every ratio, one, another or a ratio lies (below, above or
# within), read outside the generated parts, the figures and code.
HAND_EDGE = re.compile(r"\b(?:every\s+(?:ratio|one)|one(?:\s+ratio)?|another|a\s+ratio)"
                       r"(?:\s+(?:is|lies))?\s+(?:below|above|within)"
                       r"(?:\s+or\s+(?:below|above|within))?\s+\d[\d.-]*\d")
# The options a document's mark may give (peer_table.py's own names).
MARK_OPTIONS = ("sittings", "figures", "placements", "bounds", "moved", "apart", "widen",
                "notes_in")


def time_figure(words, times):
    """The text of a time figure (TABLE PATTERN): the library's time of the rows PATTERN finds,
    or the least and the most of them; ValueError where it is not of the form or finds none."""
    if len(words) != 2:
        raise ValueError("not time TABLE PATTERN")
    table, pattern = words
    if table not in times:
        raise ValueError(f"no table {table}")
    found = re.compile(pattern)
    texts = [text for key, text in times[table] if text != "-" and
             found.search(f"{key[0]}/{key[1]}")]
    if not texts:
        raise ValueError("no row with a time")
    in_ns = sorted(texts, key=lambda text: float(text.split()[0]) * SCALE[text.split()[1]])
    least, most = in_ns[0], in_ns[-1]
    if least == most:
        return least
    if least.split()[1] == most.split()[1]:
        least = least.split()[0]  # one unit for both: "3.37 to 4.25 us"
    return f"{least} to {most}"


def edge_figure(words):
    """The text of an edge figure: "edge ahead" or "edge behind" the edge, "edges" the band of
    even between them, as the tables print them; ValueError where it is none of them."""
    ahead, behind = edge_texts()
    texts = {("edge", "ahead"): ahead, ("edge", "behind"): behind, ("edges",): f"{ahead}-{behind}"}
    if tuple(words) not in texts:
        raise ValueError("not edge ahead, edge behind or edges")
    return texts[tuple(words)]


def hand_edges(text, name):
    """A line for each definition of the verdict words in a document's text that writes an edge
    by hand (HAND_EDGE), outside its generated parts, figures and code, naming its line."""
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))  # the lines kept, to name them
    prose = re.sub(r"`[^`\n]*`", blank, FIGURE.sub(blank, DOC_PART.sub(blank, text)))
    return [f"{name}:{prose.count(chr(10), 0, m.start()) + 1}: an edge of the verdict words "
            f"written by hand (\"{' '.join(m.group(0).split())}\"): give it as a figure, "
            f"<!--fig edge ahead-->, <!--fig edge behind--> or <!--fig edges-->"
            for m in HAND_EDGE.finditer(prose)]


def figure_text(spec, ratios, tags=None, notes_in=None, times=None):
    """The text of one figure in the prose (FIGURE), or raises ValueError saying what is wrong
    with it. ratios: {table: [(key, {width: [ratios]})]}; tags: {(table, key, width): tag} of
    the cells that have one, linked to their notes in notes_in (or this document); times:
    {table: [(key, the library's time as printed)]}."""
    words = spec.split()
    if words and words[0] == "time":
        return time_figure(words[1:], times or {})
    if words and words[0] in ("edge", "edges"):
        return edge_figure(words)
    kind = words[0] if words and words[0] in ("count", "bounds") else ""
    count = kind == "count"
    words = words[1:] if kind else words
    keep = want = None
    while words and words[-1][0] in "?=":
        chosen = words.pop()
        named = chosen[1:].split("|")
        if not set(named) <= set(SPEC_WORDS):
            raise ValueError(f"a word not among {', '.join(SPEC_WORDS)}: {chosen}")
        if chosen[0] == "?":
            keep = [SPEC_WORDS[w] for w in named]
        else:
            want = [SPEC_WORDS[w] for w in named]
    if len(words) != 3:
        raise ValueError("not [count|bounds] TABLE WIDTH PATTERN [?WORD|...] [=WORD|...]")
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
    text = lo if lo == hi else f"{lo} to {hi}"
    if kind == "bounds":
        cited = sorted({tag for key, w, _ in rows for tag in (tags or {}).get((table, key, w), ())})
        if not cited:
            raise ValueError("no tag of what bounds them")
        text += ": " + ", ".join(tag_link(tag, notes_in) for tag in cited)
    return text


def figures_made(text, ratios, name, errors, tags=None, notes_in=None, times=None):
    """text with each figure in it made again; what is wrong with one goes to errors."""
    def made(m):
        try:
            return (m.group(1) + figure_text(m.group(2), ratios, tags, notes_in, times)
                    + m.group(4))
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
        outputs.write(name, made)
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

    A picture records the matplotlib that drew it, the digest of its rows and the digest of the
    file (pictures.RECORD). Under every release, a picture whose bytes do not give the file's
    digest (changed after it was drawn, its record's release among them) or whose rows' digest
    is not its rows' fails the check, and --write draws it again. Drawn by the matplotlib here,
    it must also be the bytes this drawing gives (the check fails where one differs, --write
    draws it again). Drawn by another release, its bytes are not compared with a drawing, as this
    one draws them otherwise whatever the rows: the check says so, naming both, and --write keeps
    it, drawing again for this release only the pictures that fail."""
    here = pictures.release() if tables else None
    ok, elsewhere = True, {}
    for t in tables:
        path = os.path.join(folder, f"{t}.svg")
        try:
            with open(path, "rb") as f:
                committed = f.read()
        except OSError:
            committed = b""
        record = pictures.recorded(committed.decode("utf-8", "surrogateescape"))
        svg = None
        if record is None or record.rows != pictures.rows_digest(t, ratios[t]):
            fault = "not the picture its table's rows make"
        elif not record.intact:
            fault = "not as it was drawn: its bytes do not give the digest its record holds"
        elif record.release != here:
            elsewhere.setdefault(record.release, []).append(path)
            continue
        else:
            svg = drawn(t, ratios[t])
            if committed == svg:
                continue
            fault = (f"drawn from its table's rows, but not as this code draws them under "
                     f"matplotlib {here}")
        if write:
            outputs.write(path, svg or drawn(t, ratios[t]), "wb")
            if record and record.release != here:
                print(f"{path}: {fault}: drawn again for matplotlib {here} (it was drawn by "
                      f"matplotlib {record.release})")
        else:
            print(f"{path}: {fault} (--write draws it again)")
            ok = False
    for other, paths in sorted(elsewhere.items()):
        print(f"{', '.join(paths)}: drawn by matplotlib {other}, and this is matplotlib {here}: "
              f"the rows drawn are as the sittings make them and the files as drawn; the bytes, "
              f"which another release draws otherwise, are compared with a drawing under "
              f"matplotlib {other} only"
              + (f" (kept as matplotlib {other} drew them)" if write else ""))
    return ok


def document(args, ap):
    """Makes the generated parts, pictures and figures of a document again from the sittings its
    mark names (and the figures of its bounds file): checks that they are as committed (status 1
    and a diff or the stale picture's name where not), or with --write rewrites them."""
    text = inputs.text(args.document)
    mark = DOC_ARGS.search(text)
    if not mark:
        raise SystemExit(f"{args.document}: no <!-- peer_table --... --> mark names its sittings")
    line = text.count(chr(10), 0, mark.start()) + 1
    # Words as a shell splits them, so that a path holding a space may stand quoted.
    try:
        words = shlex.split(mark.group(1))
    except ValueError as e:
        raise inputs.Refused(f"{args.document}:{line}: its mark cannot be split into words: "
                             f"{e}") from None
    named, stray = ap.parse_known_args(words)
    if stray or named.runs:
        raise inputs.Refused(f"{args.document}:{line}: its mark gives "
                             f"{' '.join(stray + named.runs)}, which no option of peer_table.py "
                             f"takes")
    for option in MARK_OPTIONS:
        setattr(args, option, getattr(named, option))
    json_runs.APART = args.apart
    names = [m.group(2) for m in DOC_PART.finditer(text)]
    drawn_tables = [n.split(" ", 1)[1] for n in names if n.startswith("results ")]
    if drawn_tables:
        try:
            pictures.drawing_here()  # or runs the command again under pictures.DRAWING_PYTHON
        except pictures.MissingMatplotlib as e:
            raise SystemExit(str(e))
    # errors: what is wrong with the bounds file, each named by its line (tables.blocks).
    found, sittings, tags, errors = blocks(args, args.path or "y8", names)
    ratios = {t: row_ratios(t, sittings) for t in {t for s in sittings for t in s.rows}}
    times = {t: row_times(t, sittings) for t in ratios}
    missing = []

    def part(m):
        name = m.group(2)
        if name not in found:
            missing.append(name)
            return m.group(0)
        return m.group(1) + "\n".join(found[name]) + "\n" + m.group(4)

    made = DOC_PART.sub(part, text)
    if missing:
        raise SystemExit(f"{args.document}: no part named {', '.join(missing)} in the sittings")
    made = figures_made(made, ratios, args.document, errors, tags, args.notes_in, times)
    errors += hand_edges(text, args.document)
    bounds_text = bounds_made = None
    if args.bounds:
        bounds_text = inputs.text(args.bounds)
        # Its comment lines may show the form of a figure: only the notes hold figures.
        bounds_made = "".join(
            line if line.startswith("#") else figures_made(line, ratios, f"{args.bounds}:{i}",
                                                           errors, tags, args.notes_in, times)
            for i, line in enumerate(bounds_text.splitlines(True), 1))
    if errors:
        print("\n".join(errors))
        return 1
    pictures_folder = os.path.join(os.path.dirname(args.document), "pictures")
    if args.write and drawn_tables:
        outputs.folder(pictures_folder)  # or refused before anything is written
    ok = held(args.document, text, made, args.write, "made from the sittings")
    if bounds_text is not None:
        ok = held(args.bounds, bounds_text, bounds_made, args.write,
                  "its figures made from the sittings") and ok
    ok = pictures_held(pictures_folder, drawn_tables, ratios, args.write) and ok
    if ok and not args.write:
        print(f"{args.document}: every generated part, figure and picture is as the sittings "
              f"make it ({len(names)} parts, {len(FIGURE.findall(text))} figures, "
              f"{len(drawn_tables)} pictures)")
    return 0 if ok else 1
