"""The sittings' tables (--sittings, --figures): per table each row's ratio in each sitting and
width, their range and verdict word; the summary of the words; and every part the sittings give
(blocks), as printed here and as --document puts them into a document."""
import sys
from collections import defaultdict

from . import json_runs
from .bounds import bound_tags, note_lines, read_bounds, tag_faults, untagged, untaken
from .check import check_block
from .figure_files import expand, read_any, read_sittings
from .json_runs import WORDS, case_order, edge_texts
from .pictures import TITLES
from .placements import placement_block
from .sittings import (WIDTHS, newest, sitting_names, span_text, state_summary, table_order,
                       verdict)


def words_text():
    """The verdict words as the tables define them."""
    ahead, behind = edge_texts()
    return (f"ahead, every one below {ahead}; ahead or even, every one below {ahead} or within "
            f"{ahead}-{behind}, some of each; even, every one within {ahead}-{behind}; even or "
            f"behind, every one within or above {behind}, some of each; behind, every one above "
            f"{behind}; varies, one below {ahead} and another above {behind}")


def tag_link(tag, notes_in=""):
    """A bound's tag linked to its note in the results' notes (results_block), in this document
    or in notes_in."""
    return f"[{tag}]({notes_in or ''}#{anchor(tag)})"


def tags_text(tags, notes_in=None, linked=True):
    """A cell's tags, linked to their notes where wanted."""
    return ", ".join(tag_link(tag, notes_in) if linked else tag for tag in tags)


def table_block(t, sittings, names, bounds, with_bounds, notes_in=None):
    """One table over the sittings that have it (its lines), its count of rows by word per
    width, and its cells' tags [(table, key, width, ratios, tags)]. With notes_in (a document's
    name), the tags of what bounds a row link to their notes there (results_block) in place of
    the notes below the table."""
    present = [(n, s) for n, s in zip(names, sittings) if s.has(t)]
    keys = sorted({k for _, s in present for k in s.rows[t]}, key=case_order)
    lines = ["The sittings:"] + [f"- {n}: {s.title}. {state_summary(s, t)}" for n, s in present]
    lines.append("")
    source = newest([s for _, s in present], t)
    if source:
        name = next(n for n, s in present if s is source)
        contexts = [(heading, source.contexts[t][w]) for w, _, heading in reversed(WIDTHS)
                    if w in source.contexts[t]]
        for i, (heading, text) in enumerate(contexts):
            label = heading[0].upper() + heading[1:].replace(" ", "-") + " run"
            lines.append(f"{label} ({name}): {text}" + ("  " if i + 1 < len(contexts) else ""))
        lines.append("")
    shown = [n for n, _ in present]
    lines.append(
        f"Per width, each sitting's ratio ({', '.join(shown)}: the median over its processes "
        f"of each one's median round ratio, * where their medians differ by more than "
        f"{json_runs.APART:g}, \"k of n\" where k of its n processes measured the row), the "
        f"range over the sittings, and the verdict word their ratios give: {words_text()} "
        f"(\"k of n sittings\" where only k have the row; one sitting: no word)"
        + (", and what bounds the cells where the library trails." if with_bounds else "."))
    lines.append("")
    head = ["case", "arguments", "library"]
    for _, _, heading in WIDTHS:
        head += [f"{heading}, {' / '.join(shown)}", "range", "verdict"]
        if with_bounds:
            head.append("what bounds it")
    head.append("strongest peer")
    lines.append("| " + " | ".join(head) + " |")
    lines.append("|" + "---|" * len(head))
    counts = {w: defaultdict(int) for w, _, _ in WIDTHS}
    used, tagged = [], []
    for key in keys:
        cells = case_cells(t, [s for _, s in present], key)
        peers = []
        for w, _, heading in WIDTHS:
            found = [s.rows[t][key].get(w) for _, s in present]
            values = [r.median for r in found if r]
            word = verdict(values)
            counts[w][word] += 1
            if 1 < len(values) < len(present):
                word += f" ({len(values)} of {len(present)} sittings)"
            cells += [" / ".join(r.text() if r else "-" for r in found), span_text(values), word]
            if with_bounds:
                tags = bound_tags(bounds, key, w, values, used)
                tagged.append((t, key, w, values, tags))
                cells.append(tags_text(tags, notes_in, bool(notes_in)))
            named = strongest(found)
            if named:
                peers.append(f"{heading.split()[0]}: {named}")
        cells.append("; ".join(peers) or "-")
        lines.append("| " + " | ".join(cells) + " |")
    if used and not notes_in:
        lines.append("")
        lines += note_lines(used)
    return lines, (t, len(keys), counts), tagged


def case_cells(t, present, key):
    """A row's first cells: the case, its arguments with the notes of the newest sitting that
    gives the library's time (peer forms, "library on one thread"), and that time."""
    source = newest(present, t, key)
    notes = source.labels[t].get(key, []) if source else []
    return [key[0], key[1].replace("/", " ") + (f" ({'; '.join(notes)})" if notes else ""),
            source.times[t][key] if source else "-"]


def anchor(tag):
    """The anchor of a bound's note in the results' notes (results_block)."""
    return f"bound-{tag.lower()}"


def row_ratios(t, sittings):
    """[(key, {width: [each sitting's ratio]})] of table t over the sittings that have it, in the
    tables' order."""
    present = [s for s in sittings if s.has(t)]
    keys = sorted({k for s in present for k in s.rows[t]}, key=case_order)
    return [(key, {w: [s.rows[t][key][w].median for s in present if w in s.rows[t].get(key, {})]
                   for w, _, _ in WIDTHS}) for key in keys]


def row_times(t, sittings):
    """[(key, the library's time as the tables print it)] of table t, in the tables' order."""
    present = [s for s in sittings if s.has(t)]
    return [(key, case_cells(t, present, key)[2]) for key, _ in row_ratios(t, sittings)]


def strongest(found):
    """The strongest peers over a row's sittings at one width: most often the strongest first;
    of as many, the one named first."""
    named = [p for r in found if r for p in r.peers]
    return "/".join(sorted(set(named), key=lambda p: (-named.count(p), named.index(p))))


def results_block(t, sittings, bounds, picture):
    """The part "results <t>", a table for the reader: the picture of the table's rows (its
    path as the document links it), then per row the case, its arguments, the library's time and,
    per width, the range over the sittings, the verdict word, the strongest peers (the two most
    often strongest, and how many others were in some sitting) and the tags of what bounds the
    cell where it trails, linked to their notes below the table."""
    present = [s for s in sittings if s.has(t)]
    lines = [f"![{TITLES.get(t, t)}: each row's ratio over the sittings, at both widths]"
             f"({picture})", ""]
    head = ["case", "arguments", "library"]
    for _, _, heading in WIDTHS:
        head += [heading, "word", "strongest peer", "what bounds it"]
    lines += ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    used = []
    for key, ratios in row_ratios(t, sittings):
        cells = case_cells(t, present, key)
        for w, _, _ in WIDTHS:
            values = ratios[w]
            # The two named strongest most often, and how many more were in some sitting.
            peers = strongest([s.rows[t][key].get(w) for s in present]).split("/")
            cells += [span_text(values), verdict(values) if values else "-",
                      "/".join(peers[:2]) + (f" +{len(peers) - 2}" if len(peers) > 2 else "")
                      if peers[0] else "-",
                      tags_text(bound_tags(bounds, key, w, values, used))]
        lines.append("| " + " | ".join(cells) + " |")
    if used:
        lines.append("")
        lines += note_lines(used, anchor)
    return lines


def summary_block(summary):
    words = WORDS + ("one sitting",)
    lines = ["| table | width | rows | " + " | ".join(words) + " |",
             "|---|---|---|" + "---|" * len(words)]
    for t, count, counts in summary:
        for w, _, heading in WIDTHS:
            lines.append(f"| {t} | {heading} | {count - counts[w]['-']} | "
                         + " | ".join(str(counts[w][x]) for x in words) + " |")
    return lines


def word_rows_block(spec, sittings):
    """The part "rows WIDTH WORD|WORD...": the rows of every table that carry one of the words
    at that width (a word's spaces written "-"), a line per table, case and word: the arguments
    of its rows ("all N" where they are every row of the case with a ratio at that width) and
    their range over the sittings. None where spec is not of that form."""
    fields = spec.split()
    if len(fields) != 2 or fields[0] not in {w for w, _, _ in WIDTHS}:
        return None
    width, words = fields[0], [w.replace("-", " ") for w in fields[1].split("|")]
    if not set(words) <= set(WORDS):
        return None
    lines = ["| table | case | arguments | word | range |", "|---|---|---|---|---|"]
    for t in table_order({t for s in sittings for t in s.rows}):
        rows = [(key, r[width]) for key, r in row_ratios(t, sittings) if r[width]]
        groups = defaultdict(list)
        for key, values in rows:
            if verdict(values) in words:
                groups[(key[0], verdict(values))].append((key[1], values))
        for (case, word), found in groups.items():
            of_case = sum(key[0] == case for key, _ in rows)
            arguments = (f"all {of_case}" if len(found) == of_case > 1 else
                         "; ".join(a.replace("/", " ") for a, _ in found))
            lines.append(f"| {t} | {case} | {arguments} | {word} | "
                         f"{span_text([v for _, values in found for v in values])} |")
    return lines


def blocks(args, path, wanted=(), pictures="pictures"):
    """{name: lines} of every part the sittings give: "table <t>" and "results <t>" per table
    (the results' picture linked as pictures/<t>.svg), "placement <t>" per table the placements
    (--placements) have, "summary", and "check <sitting>" and "rows <width> <words>" for each
    such name in wanted; the
    sittings themselves; each cell's tags of what bounds it {(table, key, width): tags}, where it
    has some; and what is wrong with those tags and the bounds no cell takes (bounds.tag_faults,
    bounds.untaken), each named by its line of the bounds file, and the trailing cells no line
    tags (bounds.untagged), each named by its table, row and width."""
    sittings, tables_of = read_sittings(args, path)
    names = sitting_names(sittings)
    bounds = read_bounds(args.bounds)
    notes_in = getattr(args, "notes_in", None)
    found, summary, tagged = {}, [], []
    for t in table_order({t for s in sittings for t in s.rows}):
        if not any(s.has(t) for s in sittings):
            continue
        lines, counts, cells = table_block(t, sittings, names, bounds, bool(args.bounds),
                                           notes_in)
        tagged += cells
        found[f"table {t}"] = lines
        found[f"results {t}"] = results_block(t, sittings, bounds, f"{pictures}/{t}.svg")
        summary.append(counts)
    found["summary"] = summary_block(summary)
    for name in wanted:
        if name.startswith("rows "):
            lines = word_rows_block(name[len("rows "):], sittings)
            if lines:
                found[name] = lines
        if name.startswith("check "):
            lines = check_block(name[len("check "):], sittings, names, args.widen)
            if lines:
                found[name] = lines
    if args.placements:
        placements = [read_any(p, args, path, tables_of) for p in expand(args.placements)]
        for t in table_order({t for p in placements for t in p.rows}):
            lines = placement_block(t, placements, args.moved)
            if lines:
                found[f"placement {t}"] = lines
    tags = {(t, key, w): cell_tags for t, key, w, _, cell_tags in tagged if cell_tags}
    return found, sittings, tags, (tag_faults(tagged, bounds) + untaken(tagged, bounds)
                                   + untagged(tagged, args.bounds))


def sittings_table(args):
    """One table per table name over the sittings that have it: per row and width each sitting's
    ratio, their range and the verdict word; then a summary of the words per table, and with
    --placements the rows that the placement of the buffers moves."""
    path = args.path or "y8"
    found, _, _, faults = blocks(args, path)
    for name, lines in found.items():
        if name == "summary" or name.startswith("results "):
            continue
        kind, t = name.split(" ", 1)
        print(f"### {t}" if kind == "table" else f"### {t}: where the buffers lie")
        print()
        print("\n".join(lines))
        print()
    print("\n".join(found["summary"]))
    if faults:
        print("\n".join(f"warning: {fault}" for fault in faults), file=sys.stderr)
