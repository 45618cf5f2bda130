"""Placements (--placements): the rows of a table that where the cases' buffers lie moves by
more than --moved, over sittings of one machine that differ in that alone."""
import re
import statistics

from . import json_runs
from .json_runs import case_order, two_places
from .sittings import WIDTHS, SittingRatio, span_text


def placement_block(t, placements, moved):
    """The rows of table t whose ratio moves by more than `moved` between placements (sittings of
    one machine that differ in where the cases' buffers lie; those of one placement, such as two
    passes over the placements, taken together: per row the median of their ratios, * where they
    differ by more than APART): per width the ratio at each placement, and their range. A row
    moves where every sitting of one placement reads more than `moved` above every sitting of
    another, and by more than the sittings of any one placement lie apart. None where no
    placement has the table."""
    groups = {}
    for p in placements:
        if p.has(t):
            groups.setdefault(p.placement or p.title, []).append(p)
    if not groups:
        return None
    # By the numbers in their placement's text (the first buffer's offset and the step), in order.
    groups = dict(sorted(groups.items(), key=lambda g: [int(n) for n in re.findall(r"\d+", g[0])]))
    names = [f"P{i + 1}" for i in range(len(groups))]
    keys = sorted({k for g in groups.values() for p in g for k in p.rows[t]}, key=case_order)
    lines = ["The placements:"] + [
        f"- {n}: {text} ({len(g)} sitting{'s' if len(g) != 1 else ''}, started "
        f"{', '.join(p.title.split(', ')[0] for p in g)})"
        for n, (text, g) in zip(names, groups.items())]
    lines.append("")
    head = ["case", "arguments"]
    for _, _, heading in WIDTHS:
        head += [f"{heading}, {' / '.join(names)}", "range"]
    head.append("which placements lie apart")
    lines += ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    count = 0
    for key in keys:
        cells, which = [key[0], key[1].replace("/", " ")], []
        for w, _, heading in WIDTHS:
            found, spans = [], []
            for n, g in zip(names, groups.values()):
                rs = [p.rows[t][key][w] for p in g if w in p.rows[t].get(key, {})]
                if not rs:
                    found.append(None)
                    continue
                ms = [r.median for r in rs]
                found.append(SittingRatio(statistics.median(ms),
                                          any(r.apart for r in rs)
                                          or max(ms) - min(ms) > json_runs.APART + 1e-9,
                                          sum(r.measured for r in rs), sum(r.total for r in rs)))
                printed = [two_places(m) for m in ms]
                spans.append((n, min(printed), max(printed)))
            values = [two_places(r.median) for r in found if r]
            # Moved: some placement reads more than `moved` above another in every sitting of
            # both, and by more than the sittings of any one placement differ among themselves,
            # so that what the machine's state does between sittings does not name a row.
            if len(spans) > 1:
                high = max(spans, key=lambda x: x[1])
                low = min(spans, key=lambda x: x[2])
                apart = high[1] - low[2]
                if apart > moved + 1e-9 and apart > max(hi - lo for _, lo, hi in spans) + 1e-9:
                    which.append(f"{heading.split()[0]}: {high[0]} above {low[0]}")
            cells += [" / ".join(r.text() if r else "-" for r in found), span_text(values)]
        if which:
            count += 1
            lines.append("| " + " | ".join(cells + ["; ".join(which)]) + " |")
    lines.append("")
    lines.append(f"{count} of the {len(keys)} rows move by more than {moved:g} at one width or "
                 f"both: at some placement every sitting reads more than {moved:g} above every "
                 f"sitting of another, and by more than the sittings of any one placement lie "
                 f"apart.")
    return lines
