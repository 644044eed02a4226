"""The format check on a tiny tree of its own: a source laid out against .clang-format fails it."""
import os, shutil, subprocess, sys, tempfile, unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
REPO = os.path.join(SCRIPTS, "..")

GOOD = """namespace
{
int Twice(int x) { return 2 * x; }
}

int Sign(int x)
{
    if (x < 0)
        return -1;
    return x > 0 ? 1 : 0;
}
"""
# K&R braces and a two-space indent: three of its lines change.
BAD = """int Sign(int x) {
  if (x < 0)
    return -1;
    return x > 0 ? 1 : 0;
}
"""


class CheckFormatTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vx-format-")
        shutil.copy(os.path.join(REPO, ".clang-format"), self.root)
        os.makedirs(os.path.join(self.root, "Runtime", "Tests"))
        self.write("Runtime/Good.cpp", GOOD)
        self.write("Runtime/Tests/Good.h", "#pragma once\n" + GOOD)
        self.write("Runtime/Table.def", "X(a,1)   X(b,2)\n")  # a hand-laid table: not checked
        self.write("Runtime/Notes.txt", "not  code {\n")

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def check(self, *extra):
        return subprocess.run([sys.executable, os.path.join(SCRIPTS, "check-format.py"), "--root", self.root, *extra],
                              capture_output=True, text=True)

    def test_a_formatted_tree_passes(self):
        run = self.check()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout, "")

    def test_an_unformatted_source_fails_by_name_and_fix_mends_it(self):
        self.write("Runtime/Tests/Bad.cpp", BAD)
        run = self.check()
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("Runtime/Tests/Bad.cpp: not formatted (3 lines)", run.stdout)
        self.assertNotIn("Good", run.stdout)
        self.assertEqual(self.check("--fix").returncode, 0)
        with open(os.path.join(self.root, "Runtime/Tests/Bad.cpp")) as f:
            self.assertEqual(f.read(), "int Sign(int x)\n{\n    if (x < 0)\n        return -1;\n    return x > 0 ? 1 : 0;\n}\n")
        self.assertEqual(self.check().returncode, 0)

    def test_named_files_are_checked_alone(self):
        self.write("Runtime/Bad.h", BAD)
        self.assertEqual(self.check(os.path.join(self.root, "Runtime/Good.cpp")).returncode, 0)
        self.assertEqual(self.check(os.path.join(self.root, "Runtime/Bad.h")).returncode, 1)


if __name__ == "__main__":
    unittest.main()
