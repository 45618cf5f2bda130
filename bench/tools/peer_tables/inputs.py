"""The files the tables' tools read, each read here or refused in one line that names it (and its
line where there is one): a text file, a JSON file, a benchmark run's JSON and the fields of its
records, the record of a sitting. A refusal is Refused, a SystemExit whose message is that line,
so that the command prints it on stderr and exits 1 without a traceback (machine_state.py, whose
status 1 means a discarded process, says it and exits 2)."""
import json


class Refused(SystemExit):
    """An input the tools cannot read: its message names the file and what is wrong with it."""


def text(path):
    """The text of a file (UTF-8)."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as e:
        raise Refused(f"{path}: cannot be read: {e.strerror}") from None
    except UnicodeDecodeError:
        raise Refused(f"{path}: not text (not UTF-8)") from None


def json_file(path):
    """What a JSON file holds."""
    try:
        return json.loads(text(path))
    except ValueError as e:
        raise Refused(f"{path}:{e.lineno}: not JSON: {e.msg}") from None


def benchmark_run(path):
    """A benchmark run's JSON (Google Benchmark's --benchmark_format=json): an object with a list
    "benchmarks" of records, each an object with its run_name and run_type (which Google Benchmark
    writes in every record, and run_tables.sh in those of the cases it did not measure)."""
    run = json_file(path)
    if not isinstance(run, dict) or not isinstance(run.get("benchmarks"), list):
        raise Refused(f"{path}: no \"benchmarks\" list: not a benchmark run's JSON")
    for i, r in enumerate(run["benchmarks"], 1):
        if not isinstance(r, dict) or not isinstance(r.get("run_name"), str):
            raise Refused(f"{path}: record {i} of \"benchmarks\" has no run_name")
        fields(path, r, {"run_type": str})
    return run


def fields(path, record, wanted):
    """The values of a benchmark run's record (one benchmark_run read) for wanted, {field: its
    kind (str or NUMBER), or a list of the words it may be}, refused naming the file, the case
    (the record's run_name) and the field where one is missing or is not of its kind."""
    values = []
    for name, kind in wanted.items():
        if name not in record:
            raise Refused(f"{path}: case {record['run_name']} has no {name}")
        value = record[name]
        if isinstance(kind, list):
            fits, what = value in kind, "one of " + ", ".join(kind)
        else:
            fits, what = is_kind(value, kind), KINDS[kind]
        if not fits:
            raise Refused(f"{path}: case {record['run_name']}: {name} {json.dumps(value)}: not "
                          f"{what}")
        values.append(value)
    return values


# The kinds of field a record holds, as a refusal names them; NUMBER, an int or a float.
NUMBER = (int, float)
KINDS = {str: "a string", NUMBER: "a number"}


def is_kind(value, kind):
    """Whether a JSON value is of kind (str or NUMBER): JSON's true and false are no number,
    though Python's bool is an int."""
    return isinstance(value, kind) and not isinstance(value, bool)


def sitting_record(path):
    """What a run_tables.sh folder's sitting.json holds: an object."""
    record = json_file(path)
    if not isinstance(record, dict):
        raise Refused(f"{path}: not the record of a sitting (an object)")
    return record
