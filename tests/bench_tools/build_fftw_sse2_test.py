#!/usr/bin/env python3
"""What bench/tools/build_fftw_sse2.sh refuses before it does any work: each row starts the script
with WORKDIR and PREFIX in a folder of the test's own, on one core this process may run on, and
fake apt commands first on the path that fail loudly where they are asked (as root the script
would install the build's missing tools with apt-get): nothing is removed, installed, fetched or
built, and the checkout's build/ folder is not touched. Status, stdout and stderr are compared
exactly, and the test's folder must be as the row left it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import standard_output  # noqa: E402

SCRIPT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                       "bench", "tools", "build_fftw_sse2.sh"))
CORE = str(min(os.sched_getaffinity(0)))
FAKE = '#!/bin/sh\necho "the fake $(basename "$0") was asked: $*" >&2\nexit 100\n'
USAGE = f"usage: {SCRIPT} [PREFIX] (WORKDIR, CORES and JOBS from the environment)"
EARLIER = {"work/earlier": "an earlier run's source\n"}

# (name, how the script starts: "args" (default {d}/prefix), "env" over WORKDIR={d}/work and
# CORES, "files" the test's folder holds first, "stdout" closed or with no reader; its status,
# the one line on stderr). In the texts {d} is the test's folder.
ROWS = [
    ("stdout closed, before the WORKDIR is looked at",
     {"stdout": "closed", "files": EARLIER}, 2,
     "error: stdout is closed: nothing to print the build's progress to"),
    ("stdout a pipe whose reader has gone",
     {"stdout": "no reader", "files": EARLIER}, 2,
     "error: stdout has no reader: nothing to print the build's progress to"),
    ("a WORKDIR that is not empty", {"files": EARLIER}, 2,
     "error: WORKDIR {d}/work is not empty: name a new or empty folder (the build takes nothing "
     "of an earlier one, its source or builds)"),
    ("a WORKDIR under a file", {"env": {"WORKDIR": "{d}/file/work"}, "files": {"file": ""}}, 2,
     "error: WORKDIR {d}/file/work: {d}/file is not a folder"),
    ("a PREFIX under a file", {"args": ["{d}/file/prefix"], "files": {"file": ""}}, 2,
     "error: PREFIX {d}/file/prefix: {d}/file is not a folder"),
    ("CORES that are not cores", {"env": {"CORES": "x"}}, 2,
     "error: CORES x: not cores this machine runs the build on (taskset -c x fails)"),
    ("two arguments", {"args": ["{d}/prefix", "{d}/other"]}, 2, USAGE),
    ("an option, not a PREFIX", {"args": ["--help"]}, 2, USAGE),
]


def contents(folder):
    """Every file of folder and its text, every folder as None."""
    found = {}
    for where, folders, names in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(where, name), folder)] = None
        for name in names:
            with open(os.path.join(where, name)) as f:
                found[os.path.relpath(os.path.join(where, name), folder)] = f.read()
    return found


def run(d, how):
    """The script started in the folder d as `how` says: its status, stdout and stderr, and what
    d held before it started and after it ended."""
    for name, text in how.get("files", {}).items():
        os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
        with open(os.path.join(d, name), "w") as f:
            f.write(text)
    fakes = os.path.join(d, "bin")
    os.makedirs(fakes)
    for name in ("apt", "apt-get", "apt-cache", "apt-config"):
        with open(os.path.join(fakes, name), "w") as f:
            f.write(FAKE)
        os.chmod(os.path.join(fakes, name), 0o755)
    env = {k: v for k, v in os.environ.items() if k not in ("TORVEL_FFTW_PINNED", "JOBS")}
    env.update(PATH=fakes + os.pathsep + os.environ["PATH"], WORKDIR=f"{d}/work", CORES=CORE)
    env.update({k: v.replace("{d}", d) for k, v in how.get("env", {}).items()})
    command = [SCRIPT] + [a.replace("{d}", d) for a in how.get("args", ["{d}/prefix"])]
    before = contents(d)
    done = standard_output.run(command, how.get("stdout"), env=env, cwd=d)
    return done, before, contents(d)


class Refusals(unittest.TestCase):
    def test_rows(self):
        for name, how, status, line in ROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                done, before, after = run(d, how)
                self.assertEqual(done, (status, "", line.replace("{d}", d) + "\n"))
                self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
