"""A later run held to the sittings (--check): per table and width its rows outside their range
widened by --widen and those that break their verdict word, and how many fall within."""
from .figure_files import read_any, read_sittings
from .json_runs import case_order, two_places
from .sittings import WIDTHS, contradicts, span_text, table_order, verdict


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
    checked = within = 0
    outside, broken = [], []
    for t in table_order(later.rows):
        for key in sorted(later.rows[t], key=case_order):
            for w, _, heading in WIDTHS:
                theirs = later.rows[t][key].get(w)
                values = [s.rows[t][key][w].median for s in sittings if w in s.rows[t].get(key, {})]
                if theirs is None or not values:
                    continue
                checked += 1
                v = two_places(theirs.median)
                lo, hi = two_places(min(values)), two_places(max(values))
                row = (t, key, heading, v, span_text(values), verdict(values))
                if lo - args.widen - 1e-9 <= v <= hi + args.widen + 1e-9:
                    within += 1
                else:
                    outside.append(row)
                if contradicts(row[5], v):
                    broken.append(row)
    for title, rows in ((f"Outside their range widened by {args.widen:g}", outside),
                        ("Breaking their verdict word", broken)):
        print(f"{title}: {len(rows)}")
        print()
        if rows:
            print("| table | case | arguments | width | later | range | verdict |")
            print("|---|---|---|---|---|---|---|")
            for t, key, heading, v, span, word in rows:
                print(f"| {t} | {key[0]} | {key[1].replace('/', ' ')} | {heading} | {v:.2f} | "
                      f"{span} | {word} |")
            print()
    if checked:
        print(f"{within} of {checked} rows within their range widened by {args.widen:g} "
              f"({100.0 * within / checked:.1f} %); {len(broken)} break their verdict word.")
    else:
        print("No row of the later run is in the sittings.")
