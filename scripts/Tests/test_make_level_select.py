"""The level select's rows are written from the game's groups: the checked-in menu holds what the
script writes, every level of every group has its button and record panel, and only the first
page shows at the start."""
import json, os, re, subprocess, sys, unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generators

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
GENERATOR = os.path.join(SCRIPTS, "make-level-select.py")


def load_generator():
    return generators.load("make-level-select.py")


def components(objects):
    for o in objects:
        for c in o.get("components", []):
            yield o, c
        yield from components(o.get("children", []))


class LevelSelectTest(unittest.TestCase):
    def test_the_checked_in_menu_is_what_the_script_writes(self):
        run = subprocess.run([sys.executable, GENERATOR, "--check"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_each_group_is_a_page_of_its_levels_with_their_buttons_and_records(self):
        generator = load_generator()
        text = re.sub(r"^\s*//.*$", "", "[" + generator.contents() + "]", flags=re.M)
        objects = json.loads(text)
        panels = {c["fields"]["levelNumber"]: c["fields"] for _, c in components(objects) if c.get("fields", {}).get("m_Script", {}).get("$ref") == "script:LevelInfoPanel"}
        self.assertEqual(sorted(panels), list(range(1, 10)))
        for n, fields in panels.items():
            self.assertEqual(fields["level"]["$ref"], "global:level%02d" % n)
        pages = [o for o in objects if re.fullmatch(r"Page\d", o["name"])]
        self.assertEqual([p["fields"]["m_IsActive"] for p in pages], [True, False])
        self.assertEqual([len([c for _, c in components([p]) if c.get("id", "").endswith("Button")]) for p in pages], [4, 5])
        # Each page's first button is its first level's, which starts that level.
        starts = {c["id"]: c for _, c in components(objects) if c.get("id", "").endswith("Element")}
        for page, first in zip(pages, (1, 5)):
            script = next(c for _, c in components([page]) if c.get("id", "").startswith("page"))
            self.assertEqual(script["fields"]["firstButton"]["$ref"], "level%dButton" % first)
            self.assertEqual(starts["level%dElement" % first]["fields"]["levelInfo"]["$ref"], "level%dInfo" % first)


if __name__ == "__main__":
    unittest.main()
