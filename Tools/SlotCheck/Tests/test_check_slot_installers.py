"""The slot installer check over small sources laid out in the test."""
import os
import runpy
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The script is loaded by path, as the build runs it.
script = types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, "..", "check_slot_installers.py"), run_name="check_slot_installers"))
check = script.check

README = """# Brellix
### Services not built
- `Absent` — nothing provides it.
### Another section
- `NotASlotList` — prose.
"""


class SlotInstallerCheckTest(unittest.TestCase):
    def problems(self, *sources, readme=README):
        files = [("Runtime/X%d.cpp" % i, text) for i, text in enumerate(sources)]
        files.append(("Runtime/Absent.cpp", 'Slot<IAbsent> gAbsent("Absent");'))
        return check(files, readme)

    def test_each_way_of_installing_counts(self):
        cases = [
            'Slot<IFoo> gFoo("Foo");\nvoid Start() { gFoo.Install(&owner); }',
            'Slot<void(int)> gFoo("Foo");\nvoid Start() { gFoo.Replace(&Owner); }',
            'Slot<IFoo> gFoo{"Foo"};\ntemplate <class V> void Each(V visit) { visit(gFoo, &owner); }',
            'VX_MODULE_SLOT(IFoo, gFoo, "Foo", SlotUse::kExpected, GetFoo, SetFoo)\nvoid Register() { SetFoo(&module); }',
        ]
        for source in cases:
            with self.subTest(source=source):
                self.assertEqual(self.problems(source), [])

    def test_a_slot_only_read_uninstalled_or_declared_is_reported(self):
        source = ('extern Slot<IFoo> gFoo;\nSlot<IFoo> gFoo("Foo");\n'
                  'void Use() { if (gFoo.Get()) gFoo.Get()->Run(); bool b = gFoo.IsInstalled(); gFoo.Uninstall(&owner); }')
        self.assertEqual(self.problems(source),
                         ["Runtime/X0.cpp: expected slot gFoo (Foo) has no installer outside the tests and is not listed as not built"])

    def test_a_module_slot_without_a_setter_call_is_reported_and_an_optional_one_is_not(self):
        source = ('VX_MODULE_SLOT(IFoo, gFoo, "Foo", SlotUse::kExpected, GetFoo, SetFoo)\n'
                  'VX_MODULE_SLOT(IBar, gBar, "Bar", SlotUse::kOptional, GetBar, SetBar)\n'
                  'Slot<IBaz> gBaz("Baz", SlotUse::kOptional);')
        self.assertEqual(self.problems(source),
                         ["Runtime/X0.cpp: expected slot gFoo (Foo) has no installer outside the tests and is not listed as not built"])

    def test_the_readme_names_only_slots_that_exist(self):
        readme = README.replace("- `Absent`", "- `Absent` — x.\n- `Gone`")
        self.assertEqual(self.problems(readme=readme), ["docs/LIMITS.md: \"Gone\" is listed as not built but no expected slot has that name"])
        self.assertEqual(len(self.problems(readme="# no list\n")), 1)  # the absent slot is then reported


class SlotIncludeCheckTest(unittest.TestCase):
    def test_a_header_including_slot_h_must_name_a_slot(self):
        include = '#include "Runtime/Utilities/Slot.h"\n'
        files = [
            ("Runtime/Uses.h", include + "extern Slot<IFoo> gFoo;"),
            ("Runtime/Macro.h", include + "VX_MODULE_SLOT(IFoo, gFoo, \"Foo\", SlotUse::kExpected, GetFoo, SetFoo)"),
            ("Runtime/Installs.h", include + "inline void Fake() { ScopedSlotInstall<IFoo> s(gFoo, nullptr); }"),
            ("Runtime/Unused.h", include + "struct SlotMachine; int gSlots;"),
            ("Runtime/Unused.cpp", include + "int x;"),  # a source's include costs nobody else
            ("Runtime/Plain.h", "struct Foo;"),
        ]
        self.assertEqual(script.unused_slot_includes(files),
                         ["Runtime/Unused.h: includes Runtime/Utilities/Slot.h but declares and uses no slot"])


if __name__ == "__main__":
    unittest.main()
