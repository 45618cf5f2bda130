"""A later run held to the sittings (--check): per table and width its rows outside their range
widened by --widen and those that break their verdict word, and how many fall within."""
from .figure_files import read_any, read_sittings
from .json_runs import case_order, two_places
from .sittings import WIDTHS, contradicts, span_text, table_order, verdict


def held(later, sittings, widen):
    """A later sitting held to the sittings: [(table, key, heading, later ratio as printed, the
    range, the verdict word, within, broken, below the range)] of every row and width both have,
    in order."""
    found = []
    for t in table_order(later.rows):
        for key in sorted(later.rows[t], key=case_order):
            for w, _, heading in WIDTHS:
                theirs = later.rows[t][key].get(w)
                values = [s.rows[t][key][w].median for s in sittings if w in s.rows[t].get(key, {})]
                if theirs is None or not values:
                    continue
                v = two_places(theirs.median)
                lo, hi = two_places(min(values)), two_places(max(values))
                word = verdict(values)
                found.append((t, key, heading, v, span_text(values), word,
                              lo - widen - 1e-9 <= v <= hi + widen + 1e-9, contradicts(word, v),
                              v < lo))
    return found


def within_text(rows, widen):
    within = sum(1 for r in rows if r[6])
    broken = sum(1 for r in rows if r[7])
    return (f"{within} of {len(rows)} rows within their range widened by {widen:g} "
            f"({100.0 * within / len(rows):.1f} %); {broken} break their verdict word.")


def check_table(args):
    """A later run against the sittings: per table and width, which of its rows fall outside
    their range widened by --widen, and which break their verdict word; then the counts."""
    path = args.path or "y8"
    sittings, tables_of = read_sittings(args, path)
    later = read_any(args.check, args, path, tables_of)
    print(f"{later.title}, against {len(sittings)} sitting{'s' if len(sittings) != 1 else ''}: "
          f"each of its ratios beside the range "
          f"of the sittings' ratios widened by {args.widen:g} and the verdict word.")
    print()
    rows = held(later, sittings, args.widen)
    outside = [r for r in rows if not r[6]]
    broken = [r for r in rows if r[7]]
    for title, some in ((f"Outside their range widened by {args.widen:g}", outside),
                        ("Breaking their verdict word", broken)):
        print(f"{title}: {len(some)}")
        print()
        if some:
            print("| table | case | arguments | width | later | range | verdict |")
            print("|---|---|---|---|---|---|---|")
            for t, key, heading, v, span, word, *_ in some:
                print(f"| {t} | {key[0]} | {key[1].replace('/', ' ')} | {heading} | {v:.2f} | "
                      f"{span} | {word} |")
            print()
    if rows:
        print(within_text(rows, args.widen))
    else:
        print("No row of the later run is in the sittings.")


def check_block(name, sittings, names, widen):
    """The part "check <name>" of a document: that sitting held to the sittings before it, per
    table how many of its rows fall within their range widened by `widen` and how many words it
    breaks, then the rows outside and the words broken, each marked for or against the library
    (its ratio below or above the range). None where no sitting has that name."""
    if name not in names:
        return None
    i = names.index(name)
    rows = held(sittings[i], sittings[:i], widen)
    if not rows:
        return [f"{name} has no row the sittings before it have."]
    before = f"{names[0]} to {names[i - 1]}" if i > 1 else names[0]
    lines = [f"{name} held to {before}: " + within_text(rows, widen), "",
             f"| table | rows | within their range widened by {widen:g} | words broken |",
             "|---|---|---|---|"]
    for t in table_order({r[0] for r in rows}):
        of = [r for r in rows if r[0] == t]
        lines.append(f"| {t} | {len(of)} | {sum(1 for r in of if r[6])} | "
                     f"{sum(1 for r in of if r[7])} |")
    for title, some in (("Outside their range", [r for r in rows if not r[6]]),
                        ("Breaking their word", [r for r in rows if r[7]])):
        if not some:
            continue
        lines += ["", f"{title}:", "",
                  f"| table | case | arguments | width | {name} | range before | word before | "
                  f"for the library |",
                  "|---|---|---|---|---|---|---|---|"]
        for t, key, heading, v, span, word, _, _, below in some:
            lines.append(f"| {t} | {key[0]} | {key[1].replace('/', ' ')} | {heading} | {v:.2f} | "
                         f"{span} | {word} | {'yes' if below else 'no'} |")
    return lines
