"""The files the tables' tools read, each read here or refused in one line that names it (and its
line where there is one): a text file, a JSON file, a benchmark run's JSON. A refusal is Refused,
a SystemExit whose message is that line, so that the command prints it on stderr and exits 1
without a traceback (machine_state.py, whose status 1 means a discarded process, says it and exits
2)."""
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
    "benchmarks" of records, each an object with its run_name."""
    run = json_file(path)
    if not isinstance(run, dict) or not isinstance(run.get("benchmarks"), list):
        raise Refused(f"{path}: no \"benchmarks\" list: not a benchmark run's JSON")
    for i, r in enumerate(run["benchmarks"], 1):
        if not isinstance(r, dict) or not isinstance(r.get("run_name"), str):
            raise Refused(f"{path}: record {i} of \"benchmarks\" has no run_name")
    return run
