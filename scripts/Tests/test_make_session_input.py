"""The whole-game session is the level scripts joined: the checked-in file is what they give now,
and the joining moves touches to the session's view, counts each wait from the level before and
places the captures and the results' Next after each level's own lines."""
import os, shutil, subprocess, sys, tempfile, textwrap, unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generators

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
GENERATOR = os.path.join(SCRIPTS, "make-session-input.py")


def load_generator():
    return generators.load("make-session-input.py")


class SessionInputTest(unittest.TestCase):
    def test_the_checked_in_session_is_what_the_level_scripts_give(self):
        run = subprocess.run([sys.executable, GENERATOR, "--check"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_two_levels_are_joined_with_their_waits_touches_captures_and_next(self):
        folder = tempfile.mkdtemp(prefix="vx-session-test-")
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "level01.input"), "w") as f:
            f.write("# the first\nwait scene One timeout=200\n+70 key left\n+340 touch began id=2 x=300 y=500 taps=1\n+100 key right\n")
        with open(os.path.join(folder, "level02.input"), "w") as f:
            f.write("wait scene Two timeout=120\n\n+200 key escape\n+400 key right\n")
        generator = load_generator()
        generator.INPUT, generator.LEVELS, generator.NEXT_AFTER_LAST_OF = folder, 2, {}
        text = generator.session()
        # 300 x 480 / 375 = 384, 500 x 270 / 667 = 202.4; level 1's wait counts from the menu, after
        # the options and the level select (360 frames); its Next at 340 + 250, which the second
        # level's wait adds to its timeout; its own Next at 400 + 250, the menu's after; the
        # second's pause captured 10 frames after its escape.
        expected = textwrap.dedent("""\
            # level01
            wait scene One timeout=560
            +69 capture level01-start
            +70 key left
            +340 touch began id=2 x=384 y=202 taps=1
            +100 key right
            +170 capture level01-mid
            +580 capture level01-results
            +590 key return
            # level02
            wait scene Two timeout=710
            +150 capture level02-start
            +210 capture level02-pause
            +200 key escape
            +400 key right
            +200 capture level02-mid
            +640 capture level02-results
            +650 key return
            wait scene MainMenu timeout=950
            """)
        self.assertIn(expected, text)
        self.assertTrue(text.startswith(generator.header()))

    def test_the_options_touch_the_menus_layout_at_the_views_scale_and_end_on_the_quit(self):
        generator = load_generator()
        # A 750 x 1334 view shows the 375 x 667 layout at scale 2: Options (187.5, 330 from
        # the bottom left) at 375, 1334 - 660; Quit (187.5, 30) at 375, 1334 - 60.
        generator.VIEW = (750, 1334)
        lines = generator.options_to_quit(1000).splitlines()
        self.assertEqual(lines[:4], ["wait scene MainMenu timeout=1300", "# the options", "+60 capture menu-end", "+70 key return"])
        # A landscape view fits the layout by its height, centred: 540 / 667 = 0.8096, so
        # Options lies at 480, 270 + 3.5 x 0.8096 and Quit at 480, 270 + 303.5 x 0.8096.
        generator.at_screen("960x540@1")
        wide = generator.options_to_quit(1000).splitlines()
        self.assertEqual(wide[6], "+150 touch began id=1 x=480 y=273 taps=1")
        self.assertTrue(wide[-1].endswith(" touch ended id=1 x=480 y=516"), wide[-1])
        self.assertIn("+30 touch began id=1 x=480 y=270 taps=1", generator.session().splitlines())
        generator.VIEW = (750, 1334)
        self.assertEqual(lines[6:8], ["+150 touch began id=1 x=375 y=674 taps=1", "+152 touch ended id=1 x=375 y=674"])
        self.assertTrue(lines[-2].endswith(" touch began id=1 x=375 y=1274 taps=1"), lines[-2])
        self.assertTrue(lines[-1].endswith(" touch ended id=1 x=375 y=1274"), lines[-1])
        self.assertEqual(sum(l.endswith(" key left") for l in lines), generator.OPTIONS_VOLUME_STEPS)
        self.assertEqual(sum(" key %s" % generator.OPTIONS_JUMP_KEY in l for l in lines), 1)
        # Each key press comes once the one before has been let go, and the captures in order.
        stamps = [int(l.split()[0][1:]) for l in lines if l.startswith("+")]
        self.assertEqual(stamps, sorted(stamps))
        presses = [int(l.split()[0][1:]) for l in lines if l.endswith(" key left")]
        self.assertTrue(all(b - a >= 30 for a, b in zip(presses, presses[1:])), presses)
        self.assertLess(lines.index(next(l for l in lines if l.endswith("capture options-pt"))), lines.index(next(l for l in lines if l.endswith("capture menu-pt"))))

    def test_a_session_that_drifted_from_its_levels_fails_the_check_naming_the_line(self):
        generator = load_generator()
        folder = tempfile.mkdtemp(prefix="vx-session-test-")
        self.addCleanup(shutil.rmtree, folder)
        drifted = os.path.join(folder, "session.input")
        with open(drifted, "w") as f:
            f.write(generator.session().replace("+150 capture level03-start", "+151 capture level03-start"))
        generator.SESSION = drifted
        self.addCleanup(setattr, sys, "argv", sys.argv)
        sys.argv = [GENERATOR, "--check"]
        self.assertEqual(generator.main(), 1)

    def test_a_level_script_without_its_one_leading_wait_is_refused(self):
        folder = tempfile.mkdtemp(prefix="vx-session-test-")
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "level01.input"), "w") as f:
            f.write("+70 key left\nwait scene One timeout=200\n")
        generator = load_generator()
        generator.INPUT, generator.LEVELS = folder, 1
        with self.assertRaises(SystemExit):
            generator.session()


if __name__ == "__main__":
    unittest.main()
