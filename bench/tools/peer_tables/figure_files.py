"""Figure files: a sitting kept as lines of tab-separated fields, read (read_figures, --figures)
and written from a run_tables.sh folder (export_folder, --export); and the sittings of the
command line, folders and figure files alike (read_sittings, read_any)."""
import glob
import os
import re
from collections import defaultdict

from .inputs import Refused, text
from .json_runs import SIDE_TABLES, case_order, case_parts
from .sittings import (WIDTHS, Sitting, SittingRatio, read_folder, state_summary,
                       table_order)


def figure_key(text, path, known):
    """(case, arguments) of a figure line's case: "Sum_64f/len:16384", "Sum_64f len:16384", the
    benchmark's own name (Sum_64f/y8/len:16384), or with the arguments' values alone
    (Sum_64f/16384) where the folders hold one row of those values (known: bare_key of each)."""
    parts = case_parts("/".join(text.split()))
    if len(parts) > 1 and parts[1] == path:
        del parts[1]
    key = (parts[0], "/".join(parts[1:]))
    return known.get(bare_key(key), key)


def bare_key(key):
    """A row's key with its arguments' values alone (len:16384 as 16384)."""
    return key[0], "/".join(a.split(":")[-1] for a in key[1].split("/"))


# A figure's ratio as the tables print a sitting's: "1.23", "1.23*" (its processes lie apart),
# "1.23 (2 of 3)" (2 of its 3 processes measured the row).
FIGURE_RATIO = re.compile(r"^(-?\d+(?:\.\d*)?(?:[eE][+-]?\d+)?)(\*?)(?: \((\d+) of (\d+)\))?$")
FIGURE_WORDS = ("sitting", "date", "started", "state", "context", "library", "placement")


def read_figures(name, path, tables_of, known):
    """A sitting from a figure file (lines of tab-separated fields; '#' starts a comment line):
    - "sitting<TAB>its name" (or the name alone, first); "date<TAB>..." (added to the name) and
      "started<TAB>an ISO date and time" (not added: which sitting is the newest);
    - "state<TAB>..." (its state, for every table) or "state<TAB>table<TAB>..." (one table's);
    - "context<TAB>table<TAB>width<TAB>..." (the peers as its run found them);
    - "library<TAB>table<TAB>case/arguments<TAB>time as printed[<TAB>notes on the row]";
    - "placement<TAB>..." (where the cases' buffers lay);
    - a row: "[table<TAB>]case/arguments<TAB>width<TAB>ratio[<TAB>peers]", width "same" or
      "machine" (or "same width", "machine width"), the ratio as FIGURE_RATIO reads it, the
      strongest peers joined by "/" (the table then named). A row without a table goes to the
      table whose folders hold its case (tables_of), else to "other".
    Refused, naming the line: a line of none of these forms, a table the tools do not know
    (SIDE_TABLES), a width of neither word, a second line for a row at a width, and a context
    line for a width at which its table has no row."""
    s = Sitting()
    dated = False  # whether a "date" line adds the date to the name
    rows, contexts = {}, {}  # the line of each row (table, key, width) and context (table, width)

    def fault(number, what):
        return Refused(f"{name}:{number}: {what}")

    def table_of(number, table):
        if table not in SIDE_TABLES:
            raise fault(number, f"no table {table}: the tables are {', '.join(SIDE_TABLES)}")
        return table

    def width_of(number, word):
        for w, _, heading in WIDTHS:
            if word.lower() in (w, heading):
                return w
        raise fault(number, f"width {word}: neither "
                    + " nor ".join(f"{w} ({heading})" for w, _, heading in WIDTHS))

    for number, line in enumerate(text(name).splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = [x.strip() for x in line.split("\t")]
        word = fields[0]
        if len(fields) == 1 and not s.title:
            s.title = fields[0]
        elif word in FIGURE_WORDS and len(fields) >= 2:
            if word == "sitting":
                s.title = fields[1]
            elif word == "date":
                s.started, dated = fields[1], True
            elif word == "started":
                s.started = fields[1]
            elif word == "state" and len(fields) == 2:
                s.state = fields[1]
            elif word == "state" and len(fields) == 3:
                s.table_state[table_of(number, fields[1])] = fields[2]
            elif word == "context" and len(fields) == 4:
                at = (table_of(number, fields[1]), width_of(number, fields[2]))
                contexts[at] = number
                s.contexts[at[0]][at[1]] = fields[3]
            elif word == "library" and len(fields) in (4, 5):
                key = figure_key(fields[2], path, known)
                table = table_of(number, fields[1])
                s.times[table][key] = fields[3]
                s.labels[table][key] = fields[4].split("; ") if len(fields) == 5 else []
            elif word == "placement":
                s.placement = fields[1]
            else:
                raise fault(number, f"a {word} line of {len(fields)} fields: {line.strip()}")
        elif len(fields) in (3, 4, 5):
            table = table_of(number, fields[0]) if len(fields) >= 4 else None
            case, width, value = fields[-3:] if len(fields) < 5 else fields[1:4]
            found = FIGURE_RATIO.match(value)
            if not found:
                raise fault(number, f"not a ratio: {value}")
            key = figure_key(case, path, known)
            width = width_of(number, width)
            table = table or tables_of.get(key, "other")
            if (table, key, width) in rows:
                raise fault(number, f"a second row of {table} {key[0]} {key[1].replace('/', ' ')} "
                            f"at the {width} width (the first: line {rows[table, key, width]})")
            rows[table, key, width] = number
            measured, total = (int(found.group(3)), int(found.group(4))) if found.group(3) \
                else (1, 1)
            peers = fields[4].split("/") if len(fields) == 5 and fields[4] else ()
            s.rows[table][key][width] = SittingRatio(float(found.group(1)),
                                                     bool(found.group(2)), measured, total,
                                                     peers)
        else:
            raise fault(number, f"neither a row nor a sitting's name, date or state: "
                        f"{line.strip()}")
    for (table, width), number in contexts.items():
        if not any(width in widths for widths in s.rows[table].values()):
            raise fault(number, f"the context of {table} at the {width} width, but no row of "
                        f"{table} at that width")
    s.title = (s.title or name) + (f", {s.started}" if dated else "")
    return s


def expand(names):
    """Figure files and folders as given, each glob pattern replaced by what it matches, sorted;
    refused where a pattern matches nothing."""
    found = []
    for n in names or []:
        matched = sorted(glob.glob(n)) if glob.has_magic(n) else [n]
        if not matched:
            raise Refused(f"{n}: no file or folder matches it")
        found += matched
    return found


def read_any(name, args, path, tables_of):
    return (read_folder(name, args.filter, path) if os.path.isdir(name)
            else read_figures(name, path, tables_of, known_keys(tables_of)))


def read_sittings(args, path):
    """The sittings of --sittings (folders) and --figures (files, or folders), in that order."""
    sittings = [read_folder(d, args.filter, path) for d in expand(args.sittings)]
    tables_of = {key: t for s in sittings for t in s.rows for key in s.rows[t]}
    for f in expand(args.figures):
        s = read_any(f, args, path, tables_of)
        sittings.append(s)
        for t in s.rows:
            for key in s.rows[t]:
                tables_of.setdefault(key, t)
    return sittings, tables_of


def known_keys(tables_of):
    """{bare_key: key} of the rows of the folders, where one row has those values alone."""
    found = defaultdict(list)
    for key in tables_of:
        found[bare_key(key)].append(key)
    return {bare: keys[0] for bare, keys in found.items() if len(keys) == 1}


def export_folder(args):
    """A figure file of one run_tables.sh folder, from which --figures gives every table of the
    folder as --sittings gives it."""
    path = args.path or "y8"
    s = read_folder(args.export, args.filter, path)
    out = [f"# The sitting of {os.path.basename(os.path.normpath(args.export))}, exported by "
           f"bench/tools/peer_table.py --export: per table its state and its peers' context, per",
           "# row the library's time and per width the ratio (the median over the processes, "
           "* where they lie apart,",
           "# \"k of n\" where k of n measured it) and its strongest peers.",
           f"sitting\t{s.title}"]
    if s.started:
        out.append(f"started\t{s.started}")
    if s.placement:
        out.append(f"placement\t{s.placement}")
    tables = table_order([t for t in s.rows if s.has(t)])
    if args.tables:
        unknown = [t for t in args.tables if t not in tables]
        if unknown:
            raise Refused(f"{args.export}: no run of {', '.join(unknown)} in it (its tables: "
                          f"{', '.join(tables)})")
        tables = [t for t in tables if t in args.tables]
    for t in tables:
        out.append(f"state\t{t}\t{state_summary(s, t)}")
        for w, _, _ in WIDTHS:
            if w in s.contexts[t]:
                out.append(f"context\t{t}\t{w}\t{s.contexts[t][w]}")
        for key in sorted(s.rows[t], key=case_order):
            name = f"{key[0]}/{key[1]}"
            if key in s.times[t]:
                notes = "; ".join(s.labels[t].get(key, []))
                out.append(f"library\t{t}\t{name}\t{s.times[t][key]}" +
                           (f"\t{notes}" if notes else ""))
            for w, _, _ in WIDTHS:
                r = s.rows[t][key].get(w)
                if r:
                    some = f" ({r.measured} of {r.total})" if r.measured < r.total else ""
                    out.append(f"{t}\t{name}\t{w}\t{r.median!r}{'*' if r.apart else ''}{some}"
                               f"\t{'/'.join(r.peers)}")
    print("\n".join(out))
