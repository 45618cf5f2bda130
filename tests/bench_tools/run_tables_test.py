#!/usr/bin/env python3
"""Which binary each table's two runs take in bench/tools/run_tables.sh, and the line it starts
with where a same-width run is left out, as `run_tables.sh dry-run` says them: on stand-in builds
the test writes into a folder of its own (an empty executable for a benchmark binary, an empty
file for the SSE2-only FFTW's library), nothing run. Without the SSE2-only FFTW only the tables
whose same-width peer is FFTW (transforms, conv1d, conv2d) lose their same-width run. The output
is compared exactly."""
import os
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


class DryRun(unittest.TestCase):
    def test_same_width_runs(self):
        for name, files, which, tables, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path in ["default/" + BINARY] + files:
                    path = os.path.join(root, path)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write("#!/bin/sh\nexit 1\n")
                    os.chmod(path, 0o755)
                env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH",
                                                                       "RUNS")}
                env.update(BUILD=f"{root}/default", SSE2_BUILD=f"{root}/bench-sse2",
                           FFTW_SSE2=f"{root}/fftw-sse2", OUT=f"{root}/out")
                if which:
                    env["RUNS"] = which
                done = subprocess.run(["bash", SCRIPT, "dry-run"] + tables, env=env,
                                      capture_output=True, text=True)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, expected.replace("{root}", root), ""))
                # Nothing written: no results folder.
                self.assertFalse(os.path.exists(f"{root}/out"))


if __name__ == "__main__":
    unittest.main()
