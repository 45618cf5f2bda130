"""What bounds the rows where the library trails its peer: a bounds file (--bounds) of lines
"regular expression<TAB>tag<TAB>note", the tag of a row and the notes of the tags a table used."""
import re

from .json_runs import BEHIND, two_places


def read_bounds(path):
    """[(pattern, tag, note)] of a bounds file (--bounds), or none."""
    bounds = []
    if path:
        with open(path) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    pattern, tag, note = line.rstrip("\n").split("\t", 2)
                    bounds.append((re.compile(pattern), tag, note))
    return bounds


def bound_tag(bounds, key, ratios, used):
    """The tag of the first bound that matches the row where one of its ratios trails (above
    1.05 as printed), adding (tag, note) to used; else ""."""
    if not any(two_places(r) > BEHIND for r in ratios):
        return ""
    name = f"{key[0]}/{key[1]}"
    hit = next(((t, n) for p, t, n in bounds if p.search(name)), None)
    if hit and hit not in used:
        used.append(hit)
    return hit[0] if hit else ""


def print_bound_notes(used):
    if used:
        print()
        for tag, note in sorted(used):
            print(f"- **{tag}**: {note}")
