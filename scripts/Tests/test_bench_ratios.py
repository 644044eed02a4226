"""The benchmark runner over fake benchmark executables: results come from their files, and one
executable failing does not stop the others."""
import os, shutil, stat, subprocess, sys, tempfile, textwrap, unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# A fake writes the results named in its body to --benchmark_out and chatter to standard output.
FAKE = """#!{python}
import sys
out = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out=")][0]
print("log line on standard output {{not json")
with open(out, "w") as f:
    f.write('''{results}''')
sys.exit({code})
"""


def results(*benchmarks):
    body = ",".join('{"name": "%s", "run_type": "iteration", "real_time": %s, "time_unit": "ns"}' % b for b in benchmarks)
    return '{"context": {}, "benchmarks": [' + body + ']}'


class BenchRatiosTest(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="vx-bench-test-")

    def tearDown(self):
        shutil.rmtree(self.build)

    def fake(self, name, text, code=0):
        path = os.path.join(self.build, name)
        with open(path, "w") as f:
            f.write(FAKE.format(python=sys.executable, results=text, code=code))
        os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)

    def run_script(self, *extra):
        return subprocess.run([sys.executable, os.path.join(SCRIPTS, "bench-ratios.py"), self.build, *extra],
                              capture_output=True, text=True)

    def test_every_pair_is_reported_and_a_failure_is_named_at_the_end(self):
        self.fake("vx_bench_a", results(("Copy_Vx/64", 50), ("Copy_Base/64", 100), ("Alone", 7)))
        self.fake("vx_bench_b", results(("Sort_Vx", 30)), code=3)
        self.fake("vx_bench_c", "not json at all")
        # The library writes infinite counters as bare inf.
        self.fake("vx_bench_d", results(("Mix_Vx", 300), ("Mix_Base", 100)).replace('"time_unit"', '"rate": inf, "time_unit"'))
        run = self.run_script()
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        lines = run.stdout.splitlines()
        self.assertTrue(any("Copy/64" in l and "ours/baseline =  0.500" in l for l in lines), run.stdout)
        self.assertTrue(any(l.strip().startswith("Alone") for l in lines), run.stdout)
        self.assertTrue(any("Mix" in l and "ours/baseline =  3.000" in l for l in lines), run.stdout)
        self.assertIn("  FAILED: exit code 3", run.stdout)
        self.assertIn("  FAILED: unreadable results", run.stdout)
        self.assertEqual(lines[-1], "2 of 4 benchmark executables failed: vx_bench_b, vx_bench_c")

    def test_all_passing_exits_zero_and_only_selects(self):
        self.fake("vx_bench_a", results(("Copy_Vx", 50), ("Copy_Base", 100)))
        self.fake("vx_bench_b", results(("Sort_Vx", 30)), code=3)
        run = self.run_script("--only", "_a$")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotIn("vx_bench_b", run.stdout)


if __name__ == "__main__":
    unittest.main()
