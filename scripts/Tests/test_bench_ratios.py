"""The benchmark runner over fake benchmark executables: pairs come from the table, results from
the executables' files, and one executable failing does not stop the others."""
import os, shutil, stat, subprocess, sys, tempfile, unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# A fake lists LISTED for --benchmark_list_tests, else writes its results to --benchmark_out and
# chatter to standard output.
FAKE = """#!{python}
import sys
if "--benchmark_list_tests" in sys.argv:
    print('''{listed}''')
    sys.exit(0)
out = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out=")][0]
print("log line on standard output {{not json")
with open(out, "w") as f:
    f.write('''{results}''')
sys.exit({code})
"""


def results(*benchmarks):
    """(name, real time[, unit[, cpu time[, extra fields]]]) each."""
    body = []
    for b in benchmarks:
        name, real, unit, cpu, extra = (list(b) + ["ns", None, ""][len(b) - 2:])[:5]
        body.append('{"name": "%s", "run_type": "iteration", "real_time": %s, "cpu_time": %s, "time_unit": "%s"%s}'
                    % (name, real, cpu if cpu is not None else real, unit, extra))
    return '{"context": {}, "benchmarks": [' + ",".join(body) + ']}'


class BenchRatiosTest(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="vx-bench-test-")
        self.pairs = os.path.join(self.build, "pairs.tsv")

    def tearDown(self):
        shutil.rmtree(self.build)

    def table(self, *rows):
        with open(self.pairs, "w") as f:
            f.write("# a comment\n\n" + "".join("\t".join(r) + "\n" for r in rows))

    def fake(self, name, text, code=0, listed=""):
        path = os.path.join(self.build, name)
        with open(path, "w") as f:
            f.write(FAKE.format(python=sys.executable, results=text, code=code, listed=listed))
        os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)

    def run_script(self, *extra):
        return subprocess.run([sys.executable, os.path.join(SCRIPTS, "bench-ratios.py"), self.build, "--pairs", self.pairs, *extra],
                              capture_output=True, text=True)

    def line_of(self, run, label):
        found = [l for l in run.stdout.splitlines() if l.strip().startswith(label + " ")]
        self.assertEqual(len(found), 1, run.stdout + run.stderr)
        return found[0]

    def test_rows_pair_by_arguments_units_and_clock_and_mark_goals(self):
        self.table(("vx_bench_a", "Copy_Vx", "Copy_Base", "Copy_Rival", "-", "base<=0.6 rival<=0.5"),
                   ("vx_bench_a", "Sort<Key>", "SortBase<Key>", "-", "SortLoop", "like<=2"),
                   ("vx_bench_a", "Play", "Loop", "-", "-", "base<=1.2"),
                   ("vx_bench_b", "Sort_Vx", "-", "-", "-", "-"),
                   ("vx_bench_d", "Mix_Vx", "Mix_Base", "-", "-", "-"))
        self.fake("vx_bench_a", results(("Copy_Vx/64", 50), ("Copy_Base/64", 100), ("Copy_Vx/8", 3), ("Copy_Base/8", 2),
                                        ("Copy_Rival/64", 40), ("Copy_Rival/8", 3),
                                        ("Sort<Key>/real_time", 2, "us"), ("SortBase<Key>/real_time", 1000, "ns"), ("SortLoop", 4000),
                                        # Process CPU time is what the library times these by.
                                        ("Play/process_time/iterations:3", 100, "ms", 110), ("Loop/process_time/iterations:3", 500, "ms", 100),
                                        ("Alone", 7)))
        self.fake("vx_bench_b", results(("Sort_Vx", 30)), code=3)
        self.fake("vx_bench_c", "not json at all")
        # The library writes infinite counters as bare inf; the counters are printed.
        self.fake("vx_bench_d", results(("Mix_Vx", 300, "ns", None, ', "dropped": 0, "rate": inf'), ("Mix_Base", 100)))
        run = self.run_script()
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        copy64 = self.line_of(run, "Copy_Vx/64")
        self.assertIn("/base   0.500", copy64)
        self.assertIn("/rival   1.250", copy64)
        self.assertIn("goal base<=0.6 met", copy64)
        self.assertIn("goal rival<=0.5 SHORT", copy64)
        self.assertIn("/base   1.500", self.line_of(run, "Copy_Vx/8"))
        sort = self.line_of(run, "Sort<Key>")
        self.assertIn("/base   2.000", sort)
        self.assertIn("/like   0.500", sort)
        self.assertIn("goal like<=2 met", sort)
        play = self.line_of(run, "Play")
        self.assertIn("/base   1.100", play)
        self.assertIn("goal base<=1.2 met", play)
        mix = self.line_of(run, "Mix_Vx")
        self.assertIn("/base   3.000", mix)
        self.assertIn("dropped=0", mix)
        self.assertIn("rate=inf", mix)
        self.assertIn("(no row in the pairs table)", self.line_of(run, "Alone"))
        self.assertIn("  FAILED: exit code 3", run.stdout)
        self.assertIn("  FAILED: unreadable results", run.stdout)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[-2], "3 figures short of their goal")
        self.assertEqual(lines[-1], "2 of 4 benchmark executables failed: vx_bench_b, vx_bench_c")

    def test_all_passing_exits_zero_and_only_selects(self):
        self.table(("vx_bench_a", "Copy_Vx", "Copy_Base", "-", "-", "-"), ("vx_bench_b", "Sort_Vx", "-", "-", "-", "-"))
        self.fake("vx_bench_a", results(("Copy_Vx", 50), ("Copy_Base", 100)))
        self.fake("vx_bench_b", results(("Sort_Vx", 30)), code=3)
        run = self.run_script("--only", "_a$")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotIn("vx_bench_b", run.stdout)

    def test_a_row_without_its_results_fails_its_executable_unless_filtered(self):
        # The executable succeeds, but one row's partner and another row's own benchmark never ran;
        # a partner measured only at other arguments is unpaired, not missing.
        self.table(("vx_bench_a", "Copy_Vx", "Copy_Base", "-", "Copy_Loop", "-"), ("vx_bench_a", "Sort_Vx", "Sort_Base", "-", "-", "-"),
                   ("vx_bench_a", "Fill_Vx", "Fill_Base", "-", "-", "-"))
        # Sort_Vx stopped with an error, which the failure quotes.
        self.fake("vx_bench_a", results(("Copy_Vx", 50), ("Copy_Base", 100), ("Sort_Base", 10), ("Fill_Vx/1", 5), ("Fill_Base/2", 5), ("Fill_Base/3", 5),
                                        ("Sort_Vx/real_time", 0, "ns", None, ', "error_occurred": true, "error_message": "no X server"')))
        run = self.run_script()
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("like (no result)", self.line_of(run, "Copy_Vx"))
        self.assertIn("base (no result)", self.line_of(run, "Fill_Vx/1"))
        self.assertIn("  FAILED: no result for Copy_Loop, Sort_Vx (no X server)", run.stdout)
        self.assertEqual(run.stdout.splitlines()[-1], "1 of 1 benchmark executables failed: vx_bench_a")
        run = self.run_script("--filter", "Copy")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_check_finds_benchmarks_without_a_row_and_rows_without_a_benchmark(self):
        self.fake("vx_bench_a", "", listed="Copy_Vx/64\nCopy_Vx/8\nCopy_Base/64\nNew_Vx/real_time")
        self.table(("vx_bench_a", "Copy_Vx", "Copy_Base", "-", "Gone", "-"))
        run = self.run_script("--check")
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("vx_bench_a: New_Vx has no row in the pairs table", run.stdout)
        self.assertIn("vx_bench_a: the pairs table names Gone, which it does not have", run.stdout)
        self.table(("vx_bench_a", "Copy_Vx", "Copy_Base", "-", "-", "-"), ("vx_bench_a", "New_Vx", "-", "-", "-", "-"))
        run = self.run_script("--check")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("every benchmark has its row", run.stdout)

    def test_a_malformed_table_names_its_line(self):
        self.fake("vx_bench_a", results(("Copy_Vx", 1)))
        for row, why in ((("vx_bench_a", "Copy_Vx", "-"), "3 columns where a row has 6"),
                         (("vx_bench_a", "Copy_Vx", "Copy_Base", "-", "-", "base<2"), "goal 'base<2' is not COLUMN<=RATIO"),
                         (("vx_bench_a", "Copy_Vx", "Copy_Base", "-", "-", "like<=2"), "a goal against 'like', which the row leaves empty")):
            self.table(row)
            run = self.run_script()
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("pairs.tsv:3: " + why, run.stderr)


if __name__ == "__main__":
    unittest.main()
