"""What bounds the rows where the library trails its peer: a bounds file (--bounds) of lines
"regular expression<TAB>tag<TAB>widths<TAB>kind<TAB>note", the tags of each width's cell of a row,
the notes of the tags a table used, and what is wrong with a line or with the tags placed.

A note says which widths it can explain ("same", "machine" or "both") and what kind of cause it
gives ("design", "code", "width", "state" or "not analysed", several joined by "+"). A cell (a row
at one width) trails where one of its ratios is above BEHIND as printed (json_runs.trails); it
takes the tag of every line whose pattern finds "case/arguments" and whose widths hold the cell's
width, so that each note gives one cause (the design, and at the machine width the width
besides).

A note gives every kind it names as the cause of each cell it tags, so its widths are held to
those every one of its kinds can explain (KIND_WIDTHS): the width explains machine-width cells
alone (at the same width the peers are held to the library's width), the other kinds cells of
either width. A note that names the width, alone or beside other kinds (`width+code`,
`design+width`), explains no same-width cell: its widths are "machine", and a line that says
"same" or "both" is refused. So is a line not of the form, of a kind not among KINDS, or whose
tag an earlier line has (read_bounds); a tag on a cell its note does not explain or on one that
does not trail (tag_faults); and a line that tags no cell, its pattern finding no row of the
tables or none that trails at its widths (untaken). Each is named by its line of the file
("bench/tools/bounds.tsv:44: ..."). And every cell that trails carries a tag: one that no line
tags is refused, named by its table, row and width (untagged)."""
import re

from .inputs import text
from .json_runs import trails

WIDTH_NAMES = {"same": ("same",), "machine": ("machine",), "both": ("same", "machine")}
KINDS = ("design", "code", "width", "state", "not analysed")
# The widths whose cells a kind of cause can explain, where not both.
KIND_WIDTHS = {"width": ("machine",)}


class Bound:
    """One line of a bounds file: the rows it finds, its tag, the widths and kinds of cause its
    note can explain, the note, and where the line is ("file:line")."""

    def __init__(self, pattern, tag, widths, kinds, note, where=""):
        self.pattern, self.tag, self.widths, self.kinds, self.note, self.where = (
            pattern, tag, widths, kinds, note, where)


def explained(kinds):
    """The widths every one of the kinds can explain, in WIDTH_NAMES' order."""
    return tuple(w for w in WIDTH_NAMES["both"]
                 if all(w in KIND_WIDTHS.get(k, WIDTH_NAMES["both"]) for k in kinds))


def read_bounds(path):
    """[Bound] of a bounds file (--bounds), or none; SystemExit naming each line that is not of
    the form, names a kind not among KINDS, claims a width its kinds cannot explain, or gives a
    tag an earlier line gives."""
    bounds, faults, tags = [], [], {}
    if not path:
        return bounds
    for number, line in enumerate(text(path).splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        where = f"{path}:{number}"
        fields = line.split("\t", 4)
        if len(fields) < 5:
            faults.append(f"{where}: {len(fields)} fields, not the 5 of "
                          f"\"pattern<TAB>tag<TAB>widths<TAB>kind<TAB>note\"")
            continue
        kinds = tuple(fields[3].split("+"))
        wrong = [f"widths (field 3) {fields[2]!r}: not one of {', '.join(WIDTH_NAMES)}"
                 ] if fields[2] not in WIDTH_NAMES else []
        wrong += [f"kind (field 4) {k!r}: not one of {', '.join(KINDS)} (joined by +)"
                  for k in kinds if k not in KINDS]
        if wrong:
            faults += [f"{where}: {fields[1]}: {w}" for w in wrong]
            continue
        tag, widths = fields[1], WIDTH_NAMES[fields[2]]
        if tag in tags:
            faults.append(f"{where}: {tag} is the tag of {tags[tag]} already")
        tags.setdefault(tag, where)
        if not set(widths) <= set(explained(kinds)):
            can = explained(kinds)
            faults.append(f"{where}: {tag}: a note of kind {fields[3]} explains "
                          + (f"{' and '.join(can)}-width cells only" if can else "no cell")
                          + f", not {fields[2]}" + (" (at the same width the peers are held "
                                                    "to the library's width)"
                                                    if "width" in kinds else ""))
        try:
            pattern = re.compile(fields[0])
        except re.error as e:
            faults.append(f"{where}: {tag}: not a regular expression: {e}")
            continue
        bounds.append(Bound(pattern, tag, widths, kinds, fields[4], where))
    if faults:
        raise SystemExit("\n".join(faults))
    return bounds


def bound_tags(bounds, key, width, ratios, used):
    """The tags of a row's cell at one width where one of its ratios trails: those of the bounds
    that find the row and explain that width, in the file's order, each added to used; else
    none."""
    if not trails(ratios):
        return ()
    name = f"{key[0]}/{key[1]}"
    hits = [b for b in bounds if width in b.widths and b.pattern.search(name)]
    used.extend(b for b in hits if b not in used)
    return tuple(b.tag for b in hits)


def tag_faults(cells, bounds):
    """What is wrong with the tags placed on cells [(table, key, width, ratios, tags)]: a tag of
    no bound, one whose note does not explain its cell's width, or a tag on a cell that does not
    trail; one line each, opening with the bound's line of the file."""
    by_tag = {b.tag: b for b in bounds}
    faults = []
    for table, key, width, ratios, tag in ((t, k, w, r, tag) for t, k, w, r, tags in cells
                                           for tag in tags):
        bound = by_tag.get(tag)
        where = (f"{bound.where}: " if bound and bound.where else "") + \
            f"{tag} on {cell_name(table, key, width)}"
        if bound is None:
            faults.append(f"{where}: no note has the tag")
        elif width not in bound.widths:
            faults.append(f"{where}: its note explains the {' and '.join(bound.widths)} width")
        if not trails(ratios):
            faults.append(f"{where}: the library does not trail there ({span(ratios)})"
                          if ratios else f"{where}: the cell has no ratio")
    return faults


def untagged(cells, path):
    """The cells of [(table, key, width, ratios, tags)] where the library trails and no line of
    the bounds file (path) gives a tag: every such cell must say what bounds it, if only that it
    has not been analysed; one line each, naming the table, row and width."""
    return [f"{path}: no line tags {cell_name(table, key, width)}, where the library trails "
            f"({span(ratios)}): a note must say what bounds it, or that it is not analysed"
            for table, key, width, ratios, tags in cells if trails(ratios) and not tags]


def cell_name(table, key, width):
    """A cell as the faults name it: "vectors MulC_32f_I 4194304 at the machine width"."""
    return f"{table} {key[0]} {key[1].replace('/', ' ')} at the {width} width"


def span(ratios):
    """The least and the most of a cell's ratios, to two places: "1.07 to 1.51"."""
    return f"{min(ratios):.2f} to {max(ratios):.2f}"


def untaken(cells, bounds):
    """The bounds no cell of [(table, key, width, ratios, tags)] (every row of the tables at
    each width) takes: the pattern finds none of those rows, or none where the library trails at
    the bound's widths; one line each, opening with the bound's line of the file."""
    names = {f"{key[0]}/{key[1]}" for _, key, _, _, _ in cells}
    placed = {tag for _, _, _, _, tags in cells for tag in tags}
    faults = []
    for b in bounds:
        if not any(b.pattern.search(name) for name in names):
            faults.append(f"{b.where}: {b.tag}: its pattern finds no row of the tables")
        elif b.tag not in placed:
            faults.append(f"{b.where}: {b.tag}: no cell takes it: the library trails in none "
                          f"of the rows its pattern finds at the {' or '.join(b.widths)} width")
    return faults


def note_lines(used, link=None):
    """The notes of the bounds used, by tag: "- **T1**: note", with link(tag) giving the anchor
    written before the tag where one is wanted."""
    return [(f'- <a id="{link(b.tag)}"></a>' if link else "- ") + f"**{b.tag}**: {b.note}"
            for b in sorted(used, key=lambda b: b.tag)]


def print_bound_notes(used):
    if used:
        print()
        print("\n".join(note_lines(used)))
