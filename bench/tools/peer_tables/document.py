"""A document's generated parts (--document): made again from the sittings its mark names, and
held to what the document holds (status 1 and a diff where they differ) or rewritten (--write)."""
import re
import sys

from . import json_runs
from .tables import blocks


# The document's marks: <!-- peer_table ARGS --> (once: the sittings its tables are made of, as
# peer_table.py's arguments), and around each generated part <!-- peer_table: NAME --> ...
# <!-- peer_table: end -->, NAME one of blocks().
DOC_ARGS = re.compile(r"^<!-- peer_table (--.*) -->$", re.M)
DOC_PART = re.compile(r"(<!-- peer_table: (.+?) -->\n)(.*?)(<!-- peer_table: end -->)", re.S)


def document(args, ap):
    """Makes the generated parts of a document again from the sittings its mark names: checks
    that they are as committed (status 1 and a diff where not), or with --write rewrites them."""
    with open(args.document) as f:
        text = f.read()
    mark = DOC_ARGS.search(text)
    if not mark:
        raise SystemExit(f"{args.document}: no <!-- peer_table --... --> mark names its sittings")
    named = ap.parse_args(mark.group(1).split())
    for option in ("sittings", "figures", "placements", "bounds", "moved", "apart"):
        setattr(args, option, getattr(named, option))
    json_runs.APART = args.apart
    found = blocks(args, args.path or "y8")
    missing = []

    def part(m):
        name = m.group(2)
        if name not in found:
            missing.append(name)
            return m.group(0)
        return m.group(1) + "\n".join(found[name]) + "\n" + m.group(4)

    made = DOC_PART.sub(part, text)
    if missing:
        raise SystemExit(f"{args.document}: no part named {', '.join(missing)} in the sittings")
    if args.write:
        if made != text:
            with open(args.document, "w") as f:
                f.write(made)
        return 0
    if made == text:
        print(f"{args.document}: every generated part is as the sittings make it "
              f"({len(DOC_PART.findall(text))} parts)")
        return 0
    import difflib
    sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), made.splitlines(True),
                                               args.document, "made from the sittings"))
    return 1
