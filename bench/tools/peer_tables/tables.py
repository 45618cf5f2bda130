"""The sittings' tables (--sittings, --figures): per table each row's ratio in each sitting and
width, their range and verdict word; the summary of the words; and every part the sittings give
(blocks), as printed here and as --document puts them into a document."""
from collections import defaultdict

from . import json_runs
from .bounds import bound_tag, read_bounds
from .check import check_block
from .figure_files import expand, read_any, read_sittings
from .json_runs import AHEAD, BEHIND, case_order
from .pictures import TITLES
from .placements import placement_block
from .sittings import (WIDTHS, newest, sitting_names, span_text, state_summary, table_order,
                       verdict)


def table_block(t, sittings, names, bounds, with_bounds, notes_in=None):
    """One table over the sittings that have it (its lines), and its count of rows by word per
    width. With notes_in (a document's name), the tags of what bounds a row link to their notes
    there (results_block) in place of the notes below the table."""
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
        f"range over the sittings, and the verdict word they all agree on: ahead, every one below "
        f"{AHEAD:.2f}; behind, every one above {BEHIND:.2f}; even, every one within "
        f"{AHEAD:.2f}-{BEHIND:.2f}; varies, none of these (\"k of n sittings\" where only k "
        f"have the row; one sitting: no word).")
    lines.append("")
    head = ["case", "arguments", "library"]
    for _, _, heading in WIDTHS:
        head += [f"{heading}, {' / '.join(shown)}", "range", "verdict"]
    head.append("strongest peer")
    if with_bounds:
        head.append("what bounds it")
    lines.append("| " + " | ".join(head) + " |")
    lines.append("|" + "---|" * len(head))
    counts = {w: defaultdict(int) for w, _, _ in WIDTHS}
    used = []
    for key in keys:
        cells = case_cells(t, [s for _, s in present], key)
        peers, every = [], []
        for w, _, heading in WIDTHS:
            found = [s.rows[t][key].get(w) for _, s in present]
            values = [r.median for r in found if r]
            every += values
            word = verdict(values)
            counts[w][word] += 1
            if 1 < len(values) < len(present):
                word += f" ({len(values)} of {len(present)} sittings)"
            cells += [" / ".join(r.text() if r else "-" for r in found), span_text(values), word]
            named = strongest(found)
            if named:
                peers.append(f"{heading.split()[0]}: {named}")
        cells.append("; ".join(peers) or "-")
        if with_bounds:
            tag = bound_tag(bounds, key, every, used)
            cells.append(f"[{tag}]({notes_in}#{anchor(tag)})" if tag and notes_in else tag)
        lines.append("| " + " | ".join(cells) + " |")
    if used and not notes_in:
        lines.append("")
        lines += [f"- **{tag}**: {note}" for tag, note in sorted(used)]
    return lines, (t, len(keys), counts)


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


def strongest(found):
    """The strongest peers over a row's sittings at one width: most often the strongest first;
    of as many, the one named first."""
    named = [p for r in found if r for p in r.peers]
    return "/".join(sorted(set(named), key=lambda p: (-named.count(p), named.index(p))))


def results_block(t, sittings, bounds, picture):
    """The part "results <t>", a table for the reader: the picture of the table's rows (its
    path as the document links it), then per row the case, its arguments, the library's time and,
    per width, the range over the sittings, the verdict word and the strongest peers (the two most
    often strongest, and how many others were in some sitting), and the tag of what bounds it
    where it trails, linked to its note below the table."""
    present = [s for s in sittings if s.has(t)]
    lines = [f"![{TITLES.get(t, t)}: each row's ratio over the sittings, at both widths]"
             f"({picture})", ""]
    head = ["case", "arguments", "library"]
    for _, _, heading in WIDTHS:
        head += [heading, "word", "strongest peer"]
    head.append("what bounds it")
    lines += ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    used = []
    for key, ratios in row_ratios(t, sittings):
        cells = case_cells(t, present, key)
        every = []
        for w, _, _ in WIDTHS:
            values = ratios[w]
            every += values
            # The two named strongest most often, and how many more were in some sitting.
            peers = strongest([s.rows[t][key].get(w) for s in present]).split("/")
            cells += [span_text(values), verdict(values) if values else "-",
                      "/".join(peers[:2]) + (f" +{len(peers) - 2}" if len(peers) > 2 else "")
                      if peers[0] else "-"]
        tag = bound_tag(bounds, key, every, used)
        cells.append(f"[{tag}](#{anchor(tag)})" if tag else "")
        lines.append("| " + " | ".join(cells) + " |")
    if used:
        lines.append("")
        lines += [f'- <a id="{anchor(tag)}"></a>**{tag}**: {note}' for tag, note in sorted(used)]
    return lines


def summary_block(summary):
    words = ("ahead", "even", "behind", "varies", "one sitting")
    lines = ["| table | width | rows | " + " | ".join(words) + " |",
             "|---|---|---|" + "---|" * len(words)]
    for t, count, counts in summary:
        for w, _, heading in WIDTHS:
            lines.append(f"| {t} | {heading} | {count - counts[w]['-']} | "
                         + " | ".join(str(counts[w][x]) for x in words) + " |")
    return lines


def blocks(args, path, wanted=(), pictures="pictures"):
    """{name: lines} of every part the sittings give: "table <t>" and "results <t>" per table
    (the results' picture linked as pictures/<t>.svg), "placement <t>" per table the placements
    (--placements) have, "summary", and "check <sitting>" for each such name in wanted; and the
    sittings themselves."""
    sittings, tables_of = read_sittings(args, path)
    names = sitting_names(sittings)
    bounds = read_bounds(args.bounds)
    notes_in = getattr(args, "notes_in", None)
    found, summary = {}, []
    for t in table_order({t for s in sittings for t in s.rows}):
        if not any(s.has(t) for s in sittings):
            continue
        lines, counts = table_block(t, sittings, names, bounds, bool(args.bounds), notes_in)
        found[f"table {t}"] = lines
        found[f"results {t}"] = results_block(t, sittings, bounds, f"{pictures}/{t}.svg")
        summary.append(counts)
    found["summary"] = summary_block(summary)
    for name in wanted:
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
    return found, sittings


def sittings_table(args):
    """One table per table name over the sittings that have it: per row and width each sitting's
    ratio, their range and the verdict word; then a summary of the words per table, and with
    --placements the rows that the placement of the buffers moves."""
    path = args.path or "y8"
    found, _ = blocks(args, path)
    for name, lines in found.items():
        if name == "summary" or name.startswith("results "):
            continue
        kind, t = name.split(" ", 1)
        print(f"### {t}" if kind == "table" else f"### {t}: where the buffers lie")
        print()
        print("\n".join(lines))
        print()
    print("\n".join(found["summary"]))
