"""`make run RUN_INPUT=FILE` plays a recording at its header's screen and seed: a recording is data
anyone may send, so only values of the header's own form reach the recipe, single-quoted with the
file's own name, and a header holding anything else stops make with one line. `make -n` shows the
recipe without running it (the header is read while the Makefile is parsed)."""
import os, shutil, subprocess, tempfile, unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class MakeRunRecordingTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vx-make-run-")
        self.addCleanup(shutil.rmtree, self.folder)

    def recording(self, name, header):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write("# a session recorded by brellix -record\n" + header + "wait scene Boot\n+1 app terminate\n")
        return path

    def make_n(self, path):
        # A preset of its own: nothing under the tree's build folders is named, let alone touched.
        # Without the calling make's flags (ctest may run under one).
        env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        return subprocess.run(["make", "-n", "run", "PRESET=makefile-test", "RUN_INPUT=" + path], cwd=ROOT, env=env,
                              capture_output=True, text=True)

    def test_the_headers_values_and_the_files_name_reach_the_recipe_as_single_quoted_words(self):
        for name, header, screen, seed in [
            ("plain.rec", "screen 375x667@2\nseed 20261229\ndata 0123abcd\n", "375x667@2", "20261229"),
            ("it's here.rec", "screen 480x270@1.5\n", "480x270@1.5", "1"),
            ("no-header.rec", "", "480x270@1", "1"),
        ]:
            with self.subTest(name):
                path = self.recording(name, header)
                run = self.make_n(path)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                quoted_path = "'" + path.replace("'", "'\\''") + "'"
                self.assertIn(" -screen '%s' -random-seed '%s' -input %s " % (screen, seed, quoted_path), run.stdout)

    def test_a_header_value_not_of_its_own_form_refuses_the_file_in_one_line_and_runs_nothing(self):
        touched = os.path.join(self.folder, "touched")
        for name, header, key in [
            ("command.rec", "screen 480x270@1 -frames 5 -input /dev/null; touch %s; true\n" % touched, "screen"),
            ("substitution.rec", "screen $(touch %s)\n" % touched, "screen"),
            ("seed.rec", "seed 1`touch %s`\n" % touched, "seed"),
            ("quote.rec", "seed 1'; touch %s; '\n" % touched, "seed"),
            ("twice.rec", "screen 480x270@1\nscreen 375x667@2\n", "screen"),
            ("empty.rec", "seed\n", "seed"),
        ]:
            with self.subTest(name):
                path = self.recording(name, header)
                run = self.make_n(path)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertEqual(run.stdout, "")
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertIn(path + ": a recording whose header's " + key + " is not", lines[0])
                self.assertFalse(os.path.exists(touched), "the header ran a command")


if __name__ == "__main__":
    unittest.main()
