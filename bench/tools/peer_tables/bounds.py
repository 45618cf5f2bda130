"""What bounds the rows where the library trails its peer: a bounds file (--bounds) of lines
"regular expression<TAB>tag<TAB>widths<TAB>kind<TAB>note", the tags of each width's cell of a row,
the notes of the tags a table used, and the cells a tag cannot explain.

A note says which widths it can explain ("same", "machine" or "both") and what kind of cause it
gives ("design", "code", "width", "state" or "not analysed", several joined by "+"). A cell (a row
at one width) trails where one of its ratios is above 1.05 as printed; it takes the tag of every
line whose pattern finds "case/arguments" and whose widths hold the cell's width, so that each
note gives one cause (the design, and at the machine width the width besides). A note
whose only cause is the width explains no same-width cell (there the peers are held to the
library's width), and no note explains a cell that does not trail: tag_faults names such a tag,
which the documents' check refuses."""
import re

from .json_runs import trails

WIDTH_NAMES = {"same": ("same",), "machine": ("machine",), "both": ("same", "machine")}
KINDS = ("design", "code", "width", "state", "not analysed")


class Bound:
    """One line of a bounds file: the rows it finds, its tag, the widths and kinds of cause its
    note can explain, and the note."""

    def __init__(self, pattern, tag, widths, kinds, note):
        self.pattern, self.tag, self.widths, self.kinds, self.note = (pattern, tag, widths,
                                                                      kinds, note)

    def width_only(self):
        return self.kinds == ("width",)


def read_bounds(path):
    """[Bound] of a bounds file (--bounds), or none; SystemExit naming the line where one is not
    of the form."""
    bounds = []
    if not path:
        return bounds
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t", 4)
            kinds = tuple(fields[3].split("+")) if len(fields) == 5 else ()
            if (len(fields) < 5 or fields[2] not in WIDTH_NAMES
                    or not kinds or not set(kinds) <= set(KINDS)):
                raise SystemExit(
                    f"{path}:{number}: not \"pattern<TAB>tag<TAB>widths<TAB>kind<TAB>note\" with "
                    f"widths one of {', '.join(WIDTH_NAMES)} and kind of "
                    f"{', '.join(KINDS)} (joined by +)")
            bounds.append(Bound(re.compile(fields[0]), fields[1], WIDTH_NAMES[fields[2]], kinds,
                                fields[4]))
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
    no bound, one whose note does not explain its cell's width, a width note on a same-width cell,
    or a tag on a cell that does not trail; one line each."""
    by_tag = {b.tag: b for b in bounds}
    faults = []
    for table, key, width, ratios, tag in ((t, k, w, r, tag) for t, k, w, r, tags in cells
                                           for tag in tags):
        where = f"{tag} on {table} {key[0]} {key[1].replace('/', ' ')} at the {width} width"
        bound = by_tag.get(tag)
        if bound is None:
            faults.append(f"{where}: no note has the tag")
        elif bound.width_only() and width == "same":
            faults.append(f"{where}: a note on the width explains no same-width cell")
        elif width not in bound.widths:
            faults.append(f"{where}: its note explains the {' and '.join(bound.widths)} width")
        if not trails(ratios):
            faults.append(f"{where}: the library does not trail there "
                          f"({min(ratios):.2f} to {max(ratios):.2f})" if ratios else
                          f"{where}: the cell has no ratio")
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
