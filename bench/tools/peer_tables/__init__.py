"""The tables of bench/tools/peer_table.py (the command), one module a job; each imports only
modules listed before it:
- inputs: the files the tools read (text, JSON, a benchmark run's JSON and its records' fields, a
  sitting's record), or Refused in one line naming the file.
- outputs: the files the tools write, and their stdout, or Refused in one line naming the file.
- json_runs: one regeneration's benchmark JSON read: rounds and ratios, a row over the processes
  (Row, Ratio, fmt), the peers' context, the printed value the verdicts read; APART, the verdict
  words and their edges (WORDS, AHEAD, BEHIND) live here.
- bounds: what bounds the cells where the library trails (--bounds): each width's tags, and the
  tags their notes cannot explain.
- regeneration: the tables of one regeneration (the plain loops, --sides/--same-width) and
  --compare of two runs or two regenerations.
- sittings: a row as the range of its ratio over regenerations made apart: Sitting, read_folder,
  the verdict word its sittings agree on.
- figure_files: figure files read (--figures) and written (--export); the sittings of the command
  line, folders and figure files alike.
- placements: the rows the placement of the buffers moves (--placements).
- check: a later run held to the sittings (--check), and a document's part of one.
- pictures: the picture of a table's rows, as SVG (matplotlib, imported only to draw).
- tables: the sittings' tables and their summary (--sittings, --figures), the reader's table of
  each, every part they give.
- document: a document's generated parts, the figures its prose quotes and its pictures made again
  (--document).
"""
