#!/usr/bin/env python3
"""Which binary each table's two runs take in bench/tools/run_tables.sh, and the line it starts
with where a same-width run is left out, as `run_tables.sh dry-run` says them: on stand-in builds
the test writes into a folder of its own (an empty executable for a benchmark binary, an empty
file for the SSE2-only FFTW's library), nothing run. Without the SSE2-only FFTW only the tables
whose same-width peer is FFTW (transforms, conv1d, conv2d) lose their same-width run. What the
script refuses before it runs anything (a RUNS word it does not know, no benchmark binary, an OUT
it could not make), and the run it stops where a benchmark process leaves no state probes. The
output is compared exactly."""
import os
import re
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "tools",
                      "run_tables.sh")
BINARY = "bench/torvel_bench_t"
ALL = ["transforms", "conv1d", "conv2d", "filters", "reductions", "vectors"]
LEFT_OUT = ("same width left out for {tables}: their same-width peer, the SSE2-only FFTW, is "
            "neither {{root}}/bench-sse2/bench/torvel_bench_t nor in {{root}}/fftw-sse2/lib "
            "(bench/tools/build_fftw_sse2.sh builds it into build/fftw-sse2, run_tables.sh takes "
            "it from there; the other tables' same-width runs need none)\n")
DEFAULT = "{root}/default/bench/torvel_bench_t"


def runs(tables, same, machine=DEFAULT):
    """The dry run's line for each table: `same` a binary (and library path), or why none."""
    return "".join(f"{t}: machine width {machine}; same width {same}\n" for t in tables)


NEITHER = "left out"
DEBIAN_FFTW = DEFAULT
WITH_LIBS = DEFAULT + " with LD_LIBRARY_PATH={root}/fftw-sse2/lib"
SSE2_BUILD = "{root}/bench-sse2/bench/torvel_bench_t"

# (name, files under the test's folder, RUNS, tables asked for, the output).
CASES = [
    ("neither the SSE2-only FFTW nor its build: the FFTW tables' same-width runs left out",
     [], None, [],
     LEFT_OUT.format(tables="transforms conv1d conv2d") + runs(ALL[:3], NEITHER)
     + runs(ALL[3:], DEBIAN_FFTW)),
    ("neither, and only tables that need no FFTW: no line",
     [], None, ["filters", "vectors"], runs(["filters", "vectors"], DEBIAN_FFTW)),
    ("neither, RUNS=same: the line, and no machine-width runs",
     [], "same", ["conv2d", "reductions"],
     LEFT_OUT.format(tables="conv2d") + runs(["conv2d"], NEITHER, "not made (RUNS=same)")
     + runs(["reductions"], DEBIAN_FFTW, "not made (RUNS=same)")),
    ("neither, RUNS=machine: no same-width run asked for, no line",
     [], "machine", ["transforms"], runs(["transforms"], "not made (RUNS=machine)")),
    ("the SSE2-only FFTW's libraries: every table beside them",
     ["fftw-sse2/lib/libfftw3f.so.3"], None, [], runs(ALL, WITH_LIBS)),
    ("the build on the SSE2-only FFTW: every table on it",
     ["bench-sse2/" + BINARY], None, [], runs(ALL, SSE2_BUILD)),
]


def run_script(root, files, which, args, **settings):
    """run_tables.sh ARGS on the stand-in builds FILES under root (each a path, an executable that
    fails, or (path, the executable's text)), RUNS=which where given and the other settings:
    (status, stdout, stderr)."""
    for entry in files:
        path, text = entry if isinstance(entry, tuple) else (entry, "#!/bin/sh\nexit 1\n")
        path = os.path.join(root, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "RUNS")}
    env.update(BUILD=f"{root}/default", SSE2_BUILD=f"{root}/bench-sse2",
               FFTW_SSE2=f"{root}/fftw-sse2", OUT=f"{root}/out")
    if which:
        env["RUNS"] = which
    env.update(settings)
    done = subprocess.run(["bash", SCRIPT] + args, env=env, capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


NO_BINARY = ("run_tables.sh: no benchmark binary {root}/default/bench/torvel_bench_t (BUILD): "
             "build the benchmarks first\n")
# (name, stand-in builds, RUNS, arguments, status, stdout, stderr[, settings over run_script's]):
# refused before anything runs.
REFUSED = [
    ("a RUNS word it does not know", ["default/" + BINARY], "smae", ["dry-run"], 2, "",
     "RUNS must be machine, same or both, not smae\n"),
    ("the dry run without BUILD's binary: the line, and \"(missing)\" beside it", [], None,
     ["dry-run", "filters"], 1, runs(["filters"], DEFAULT + " (missing)", DEFAULT + " (missing)"),
     NO_BINARY),
    ("the dry run without BUILD's binary, RUNS=same on the SSE2-only build: the line",
     ["bench-sse2/" + BINARY], "same",
     ["dry-run", "conv1d"], 1, runs(["conv1d"], SSE2_BUILD, "not made (RUNS=same)"), NO_BINARY),
    ("a run without BUILD's binary", [], None, ["reductions"], 2, "", NO_BINARY),
    ("an OUT that cannot be made", ["default/" + BINARY, ("f", "")], "machine", ["reductions"], 2,
     "", "run_tables.sh: OUT {root}/f/out: {root}/f is not a folder\n", {"OUT": "{root}/f/out"}),
]


class DryRun(unittest.TestCase):
    def test_same_width_runs(self):
        for name, files, which, tables, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                done = run_script(root, ["default/" + BINARY] + files, which, ["dry-run"] + tables)
                self.assertEqual(done, (0, expected.replace("{root}", root), ""))
                # Nothing written: no results folder.
                self.assertFalse(os.path.exists(f"{root}/out"))

    def test_refused(self):
        for name, files, which, args, status, out, err, *settings in REFUSED:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                settings = {k: v.replace("{root}", root) for s in settings for k, v in s.items()}
                self.assertEqual(run_script(root, files, which, args, **settings),
                                 (status, out.replace("{root}", root), err.replace("{root}", root)))
                self.assertFalse(os.path.exists(f"{root}/out"))


def stand_in(probes_alone):
    """A benchmark binary that lists one case and leaves no state probes (as
    TORVEL_BENCH_STATE_PROBES=0 has it), or leaves them only where it runs no case (the probes
    alone before a process)."""
    probes = ('{"start": {"maxpd_chain": 1, "add_chain": 1, "copy": 1}, '
              '"end": {"maxpd_chain": 1, "add_chain": 1, "copy": 1}}')
    return ("#!/bin/sh\nfor a in \"$@\"; do\n  case $a in\n"
            "    --benchmark_list_tests) echo Sum_64f/y8/len:16384/iterations:1/manual_time ;;\n"
            + (f"    '--benchmark_filter=^$') echo '{probes}' >\"$TORVEL_BENCH_STATE_FILE\" ;;\n"
               if probes_alone else "")
            + "  esac\ndone\nexit 0\n")


class Run(unittest.TestCase):
    def test_stops_where_a_process_leaves_no_probes(self):
        # machine_state.py refuses the state file a process left with no probes in it (the file
        # run_tables.sh made empty, or none), and the run stops, naming the binary: at the probes
        # alone before the first process, or after the process.
        for probes_alone, fault in ((False, ":1: not JSON: Expecting value"),
                                    (True, ": cannot be read: No such file or directory")):
            with self.subTest(probes_alone=probes_alone), tempfile.TemporaryDirectory() as root:
                rc, out, err = run_script(root, [("default/" + BINARY, stand_in(probes_alone))],
                                          "machine", ["reductions"], LOAD_WAIT="0", FORCE="1",
                                          CORE="0", PROCESSES="1", STATE_WAIT="0",
                                          QUIET_STATE=os.devnull)
                lines = err.splitlines()
                self.assertEqual((rc, out.split(" (")[0]), (2, "== reductions"), err)
                self.assertRegex(lines[-2], "^/.+" + re.escape(fault) + "$")
                self.assertEqual(lines[-1], f"run_tables.sh: stopped: {root}/default/{BINARY} "
                                            f"left no state probes that machine_state.py reads")

if __name__ == "__main__":
    unittest.main()
