"""The sittings' tables (--sittings, --figures): per table each row's ratio in each sitting and
width, their range and verdict word; the summary of the words; and every part the sittings give
(blocks), as printed here and as --document puts them into a document."""
from collections import defaultdict

from . import json_runs
from .bounds import bound_tag, read_bounds
from .figure_files import expand, read_any, read_sittings
from .json_runs import AHEAD, BEHIND, case_order
from .placements import placement_block
from .sittings import (WIDTHS, newest, sitting_names, span_text, state_summary, table_order,
                       verdict)


def table_block(t, sittings, names, bounds, with_bounds):
    """One table over the sittings that have it (its lines), and its count of rows by word per
    width."""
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
        source = newest([s for _, s in present], t, key)
        notes = source.labels[t].get(key, []) if source else []
        cells = [key[0], key[1].replace("/", " ") + (f" ({'; '.join(notes)})" if notes else ""),
                 source.times[t][key] if source else "-"]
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
            named = [p for r in found if r for p in r.peers]
            if named:
                # Most often the strongest first; of as many, the one named first.
                order = sorted(set(named), key=lambda p: (-named.count(p), named.index(p)))
                peers.append(f"{heading.split()[0]}: {'/'.join(order)}")
        cells.append("; ".join(peers) or "-")
        if with_bounds:
            cells.append(bound_tag(bounds, key, every, used))
        lines.append("| " + " | ".join(cells) + " |")
    if used:
        lines.append("")
        lines += [f"- **{tag}**: {note}" for tag, note in sorted(used)]
    return lines, (t, len(keys), counts)


def summary_block(summary):
    words = ("ahead", "even", "behind", "varies", "one sitting")
    lines = ["| table | width | rows | " + " | ".join(words) + " |",
             "|---|---|---|" + "---|" * len(words)]
    for t, count, counts in summary:
        for w, _, heading in WIDTHS:
            lines.append(f"| {t} | {heading} | {count - counts[w]['-']} | "
                         + " | ".join(str(counts[w][x]) for x in words) + " |")
    return lines


def blocks(args, path):
    """{name: lines} of every part the sittings give: "table <t>" per table, "placement <t>" per
    table the placements (--placements) have, and "summary"."""
    sittings, tables_of = read_sittings(args, path)
    names = sitting_names(sittings)
    bounds = read_bounds(args.bounds)
    found, summary = {}, []
    for t in table_order({t for s in sittings for t in s.rows}):
        if not any(s.has(t) for s in sittings):
            continue
        lines, counts = table_block(t, sittings, names, bounds, bool(args.bounds))
        found[f"table {t}"] = lines
        summary.append(counts)
    found["summary"] = summary_block(summary)
    if args.placements:
        placements = [read_any(p, args, path, tables_of) for p in expand(args.placements)]
        for t in table_order({t for p in placements for t in p.rows}):
            lines = placement_block(t, placements, args.moved)
            if lines:
                found[f"placement {t}"] = lines
    return found


def sittings_table(args):
    """One table per table name over the sittings that have it: per row and width each sitting's
    ratio, their range and the verdict word; then a summary of the words per table, and with
    --placements the rows that the placement of the buffers moves."""
    path = args.path or "y8"
    found = blocks(args, path)
    for name, lines in found.items():
        if name == "summary":
            continue
        kind, t = name.split(" ", 1)
        print(f"### {t}" if kind == "table" else f"### {t}: where the buffers lie")
        print()
        print("\n".join(lines))
        print()
    print("\n".join(found["summary"]))
