"""The generator over a small source tree: what it finds, and the order it writes."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "generate_registration.py")
ORDER = os.path.join(HERE, "..", "RegistrationOrder.txt")

SOURCES = {
    "Lib/Things.cpp": """
#define VX_IMPLEMENT_OBJECT(klass, tableName, flags, ...) not a class
// VX_IMPLEMENT_OBJECT(Commented, Commented, kTypeFlagsNone);
/* REGISTER_RUNTIME_INIT_CLEANUP(s_CommentedNode, nullptr, nullptr, 0, nullptr); */
VX_IMPLEMENT_OBJECT(Transform, Transform, kTypeFlagsNone, info.initCallback = &Init);
VX_IMPLEMENT_OBJECT_OWN_RECORD(Zeta, "Zeta", 900001, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_WITH_RECORD(FakeBody, FakeBody, TypeRecords::Rigidbody2D, "Rigidbody2D", CLASS_Rigidbody2D, kTypeFlagsNone);
VX_REGISTER_AT_START(Formatters) { RegisterFormatters(); }
REGISTER_RUNTIME_INIT_CLEANUP(s_ThingsNode, [](void*) { Start(); }, nullptr, 0, nullptr);
IMPLEMENT_OBJECT_SERIALIZE(Transform)
// IMPLEMENT_OBJECT_SERIALIZE(Commented)
VX_REGISTER_MODULE(Physics2D) {}
VX_REGISTER_MODULE(Custom) {}
""",
    "Lib/Root.cpp": """
VX_REGISTER_CLASS_FUNCTION(Object) { RegisterObjectType(module); }
VX_IMPLEMENT_OBJECT(GameObject, GameObject, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT_OWN_RECORD(Alpha, "Alpha", 900002, kTypeFlagsNone);
VX_REGISTER_MODULE(Shared) {}
""",
    "Lib/Managed.h": "class Widget { VX_CLASS(Widget, Object, \"Game\", \"Widget\", \"Game.dll\", 0) };\n",
    "Lib/Plain.h": "struct Plain {};\n",
    "Lib/Tests/Ignored.cpp": "VX_IMPLEMENT_OBJECT(Ignored, Ignored, kTypeFlagsNone);\n",
}


def run(*args, check=True):
    return subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True, check=check)


def calls(text, function):
    body = text[text.index("void %s(" % function):]
    body = body[: body.index("\n}")]
    return re.findall(r"^    (\w+)\((.*)\);$", body, re.M)


class GeneratorTests(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        for path, text in SOURCES.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        self.out = os.path.join(self.root, "out")
        run("library", "--name", "vx_things", "--source-root", self.root, "--dirs", "Lib",
            "--out", os.path.join(self.out, "vx_things.cpp"), "--manifest", os.path.join(self.out, "vx_things.registration.txt"))
        with open(os.path.join(self.root, "VxLibraries.txt"), "w") as f:
            f.write("vx_core\tCore\t\nvx_things\tLib\tvx_core\n")

    def tearDown(self):
        self.dir.cleanup()

    def read(self, name):
        with open(os.path.join(self.out, name)) as f:
            return f.read()

    def executable(self, *sources, check=True):
        return run("executable", "--name", "app", "--order", ORDER, "--libraries", os.path.join(self.root, "VxLibraries.txt"),
                   "--manifests", os.path.join(self.out, "vx_things.registration.txt"), "--sources", *sources,
                   "--out", os.path.join(self.out, "app.cpp"), check=check)

    def test_library_runs_its_start_up_work_and_keeps_its_managed_headers(self):
        text = self.read("vx_things.cpp")
        self.assertEqual(calls(text, "RegisterVxThings"), [("VxRegisterAtStart_Formatters", ""), ("VxRegisterRuntimeInit_s_ThingsNode", ""),
                                                           ("VxRegisterObjectTransfers_Transform", "")])
        self.assertIn('#include "Lib/Managed.h"', text)
        self.assertNotIn("Plain.h", text)
        manifest = self.read("vx_things.registration.txt").split("\n")
        self.assertIn("class FakeBody Rigidbody2D", manifest)
        self.assertNotIn("class Ignored Ignored", manifest)
        self.assertNotIn("class Commented Commented", manifest)

    def test_a_nested_folder_that_is_a_library_of_its_own_is_left_to_it(self):
        nested = os.path.join(self.root, "Lib", "Inner", "Inner.cpp")
        os.makedirs(os.path.dirname(nested))
        with open(nested, "w") as f:
            f.write("REGISTER_RUNTIME_INIT_CLEANUP(s_InnerNode, nullptr, nullptr, 0, nullptr);\n")
        out = os.path.join(self.out, "outer.cpp")
        run("library", "--name", "vx_outer", "--source-root", self.root, "--dirs", "Lib", "--skip-dirs", "Lib/Inner",
            "--out", out, "--manifest", os.path.join(self.out, "outer.registration.txt"))
        with open(out) as f:
            self.assertNotIn("s_InnerNode", f.read())
        run("library", "--name", "vx_inner", "--source-root", self.root, "--dirs", "Lib/Inner",
            "--out", out, "--manifest", os.path.join(self.out, "inner.registration.txt"))
        with open(out) as f:
            self.assertEqual(calls(f.read(), "RegisterVxInner"), [("VxRegisterRuntimeInit_s_InnerNode", "")])

    def test_classes_follow_the_table_with_their_modules_then_the_others_sorted(self):
        self.executable()
        text = self.read("app.cpp")
        self.assertEqual(calls(text, "RegisterAllClasses"), [
            ("VxRegisterClass_Object", '"Core"'),
            ("VxRegisterClass_GameObject", '"Core"'),
            ("VxRegisterClass_Transform", '"Core"'),
            ("VxRegisterClass_FakeBody", '"Physics2D"'),
            ("VxRegisterClass_Alpha", '"Core"'),
            ("VxRegisterClass_Zeta", '"Core"'),
        ])

    def test_modules_follow_the_table_then_the_others_and_the_build_registers_libraries_first(self):
        self.executable()
        text = self.read("app.cpp")
        self.assertEqual([c for c, _ in calls(text, "RegisterModuleList")],
                         ["VxRegisterModule_Shared", "VxRegisterModule_Physics2D", "VxRegisterModule_Custom"])
        self.assertEqual([c for c, _ in calls(text, "RegisterBuild")], ["RegisterVxThings", "RegisterAllClasses"])

    def test_an_executables_own_sources_join_and_a_class_defined_twice_is_refused(self):
        own = os.path.join(self.root, "Own.cpp")
        with open(own, "w") as f:
            f.write("VX_IMPLEMENT_OBJECT_OWN_RECORD(Probe, \"Probe\", 1, kTypeFlagsNone);\n"
                    "REGISTER_RUNTIME_INIT_CLEANUP(gProbeNode, nullptr, nullptr, 0, nullptr);\n"
                    "IMPLEMENT_OBJECT_SERIALIZE(Probe)\n")
        self.executable(own)
        text = self.read("app.cpp")
        self.assertIn(("VxRegisterClass_Probe", '"Core"'), calls(text, "RegisterAllClasses"))
        self.assertEqual([c for c, _ in calls(text, "RegisterBuild")],
                         ["RegisterVxThings", "VxRegisterRuntimeInit_gProbeNode", "VxRegisterObjectTransfers_Probe", "RegisterAllClasses"])
        with open(own, "w") as f:
            f.write("VX_IMPLEMENT_OBJECT_OWN_RECORD(Zeta, \"Zeta\", 1, kTypeFlagsNone);\n")
        result = self.executable(own, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Zeta is defined twice", result.stderr)

    def test_module_names_are_the_tables_list_without_the_built_in_two(self):
        out = os.path.join(self.out, "names.inc")
        run("module-names", "--order", ORDER, "--out", out)
        with open(out) as f:
            names = re.findall(r'"(\w+)"', f.read())
        self.assertEqual(len(names), 20)
        self.assertEqual((names[0], names[5], names[16], names[19]), ("Animation", "Physics2D", "TLS", "CrashReporting"))


MANAGED_SOURCES = {
    "Lib/Engine.h": """
// VX_CLASS(Commented, Object, "Game", "Commented", "Game.dll", 0)
/* VX_ENUM(CommentedEnum, int32_t, "Game", "CommentedEnum", "Game.dll") */
#define VX_CLASS(T, Parent, Namespace, Name, Assembly, Flags) not a declaration
namespace Game
{
VX_ENUM(Color, int32_t, "Game", "Color", "Game.dll")
class Widget : public Object
{
    VX_CLASS(Widget, Object, "Game", "Widget", "Game.dll", 0)
    const char* label = "} {";
    struct Part
    {
        VX_STRUCT(Part, "Game", "Part", "Game.dll", 0)
    };
    void Spin() { if (label) { label = nullptr; } }
};
template <class T, int N = (1 > 0)>
class Box : public Object
{
    VX_CLASS(Box, Object, "Game", "Box`1", "Game.dll", 0)
};
VX_GENERIC_DEFINITION(BoxDefinition, "Game", "Box`1", "Game.dll", 0)
namespace inner::deep
{
VX_EXCEPTION_CLASS(Oops, Exception, "Game")
}
} // namespace Game
namespace Game::icalls
{
VX_MANAGED_ICALL(Widget_Spin, "Game.Widget::Spin()", void (*)());
}
""",
    "Lib/Made.h": """
#define VX_MARKER(Name) \\
    class Name : public Object \\
    { \\
        VX_CLASS(Name, Object, "Game", #Name, "Game.dll", 0) \\
    };
#define VX_SCOPED_MARKER(Name, Flags) \\
    namespace Game::marks \\
    { \\
    class Name : public Object \\
    { \\
        VX_CLASS(Name, Object, "Game", #Name, "Game.dll", Flags) \\
    }; \\
    }
#define VX_NOT_A_CLASS(Name) int Name;
#define VX_KINDS(K) \\
    K(hit, IHit, OnHit) \\
    K(miss, IMiss, OnMiss)
#define VX_KIND_INTERFACE(field, Interface, Method) \\
    struct Interface \\
    { \\
        VX_INTERFACE(Interface, "Game", #Interface, "Game.dll") \\
    };
namespace Game
{
VX_MARKER(First)
VX_NOT_A_CLASS(count)
VX_KINDS(VX_KIND_INTERFACE)
template <class... A>
class Call;
template <>
class Call<> : public Object
{
    VX_CLASS_WITH(Call, Call0, Object, "Game", "Call", "Game.dll", 0)
};
} // namespace Game
VX_SCOPED_MARKER(Second, 0)
""",
    "Lib/Bindings.h": """
namespace WidgetBindings
{
void Zap();
VX_INTERNAL_CALL("Game.Widget::Zap", Zap);
void Spin();
VX_INTERNAL_CALL("Game.Widget::Spin", Spin);
} // namespace WidgetBindings
namespace DrawBindings
{
void Line();
VX_INTERNAL_CALL("Game.GL::Line", Line);
// VX_INTERNAL_CALL("Game.GL::Commented", Commented);
void Cube();
VX_INTERNAL_CALL("Game.Gizmos::Cube", Cube);
} // namespace DrawBindings
int Free();
VX_INTERNAL_CALL("Game.Alpha/Nested::Free", Free);
""",
    "Lib/Tests/Fake.h": """
namespace fakes
{
class Fake : public Object
{
    VX_CLASS(Fake, Object, "Tests", "Fake", "Tests.dll", 0)
};
} // namespace fakes
""",
}


class ManagedRegistrationTests(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write(MANAGED_SOURCES)
        self.out = os.path.join(self.root, "out")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, files):
        for path, text in files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)

    def library(self, check=True):
        result = run("library", "--name", "vx_game", "--source-root", self.root, "--dirs", "Lib", "--out",
                     os.path.join(self.out, "vx_game.cpp"), "--manifest", os.path.join(self.out, "vx_game.registration.txt"), check=check)
        if check:
            with open(os.path.join(self.out, "vx_game.cpp")) as f:
                return f.read()
        return result

    def test_declarations_register_in_source_order_under_their_cpp_names(self):
        text = self.library()
        body = text[text.index("void RegisterVxGame()"):]
        body = body[: body.index("\n}")]
        self.assertEqual(re.findall(r"^    (.+;)$", body, re.M), [
            "::vexrt::ClassOf<::Game::Color>();",
            "::vexrt::ClassOf<::Game::Widget>();",
            "::vexrt::ClassOf<::Game::Widget::Part>();",
            "::vexrt::DescribeOnce(&::Game::BoxDefinition, &::Game::VxDescribeGeneric_BoxDefinition);",
            "::vexrt::ClassOf<::Game::inner::deep::Oops>();",
            "DeclareManagedInternalCall(::Game::icalls::Widget_Spin_Declaration);",
            # Classes a macro declares register too, so a look-up by name finds them first.
            "::vexrt::ClassOf<::Game::First>();",
            "::vexrt::ClassOf<::Game::IHit>();",
            "::vexrt::ClassOf<::Game::IMiss>();",
            "::vexrt::ClassOf<::Game::marks::Second>();",
        ])
        self.assertIn('#include "Lib/Engine.h"', text)
        self.assertNotIn("Fake", text)

    def test_a_class_declared_through_a_macro_of_another_header_is_registered_and_described(self):
        self.write({"Lib/Uses.h": """#pragma once
#include "Lib/Made.h"
namespace Game
{
VX_MARKER(Borrowed)
} // namespace Game
"""})
        text = self.library()
        self.assertIn("::vexrt::ClassOf<::Game::Borrowed>();", text)
        self.assertEqual(len(re.findall(r"^VX_DEFINE_DESCRIPTION\(::Game::Borrowed\)$", text, re.M)), 1)
        self.assertIn('#include "Lib/Uses.h"', text)

    def test_a_declaring_macro_of_another_librarys_included_header_is_followed_and_becomes_a_dependency(self):
        self.write({"Other/Macros.h": """#pragma once
#define VX_FOREIGN_MARKER(Name) \\
    class Name : public Object \\
    { \\
        VX_CLASS(Name, Object, "Game", #Name, "Game.dll", 0) \\
    };
""", "Other/Relay.h": '#pragma once\n#include "Other/Macros.h"\n', "Other/Unrelated.h": "#define VX_UNSEEN(Name) class Name { VX_CLASS(Name, Object, \"G\", #Name, \"G.dll\", 0) };\n",
                    "Lib/Foreign.h": """#pragma once
#include "Other/Relay.h"
namespace Game
{
VX_FOREIGN_MARKER(Foreign)
VX_UNSEEN(NotIncluded)
} // namespace Game
"""})
        depfile = os.path.join(self.out, "vx_game.d")
        run("library", "--name", "vx_game", "--source-root", self.root, "--dirs", "Lib", "--out", os.path.join(self.out, "vx_game.cpp"),
            "--manifest", os.path.join(self.out, "vx_game.registration.txt"), "--depfile", depfile)
        with open(os.path.join(self.out, "vx_game.cpp")) as f:
            text = f.read()
        self.assertIn("::vexrt::ClassOf<::Game::Foreign>();", text)
        self.assertEqual(len(re.findall(r"^VX_DEFINE_DESCRIPTION\(::Game::Foreign\)$", text, re.M)), 1)
        self.assertNotIn("NotIncluded", text, "a macro no include reaches is not followed")
        with open(depfile) as f:
            target, deps = f.read().split(": ")
        self.assertEqual(target, os.path.join(self.out, "vx_game.cpp"))
        self.assertEqual(deps.split(), [os.path.join(self.root, "Other", "Macros.h"), os.path.abspath(TOOL)], "the headers that define a declaring macro, and the tool")

    def test_each_class_a_header_declares_has_its_description_defined_once_but_template_instances(self):
        text = self.library()
        self.assertEqual(re.findall(r"^VX_DEFINE_DESCRIPTION\((.+)\)$", text, re.M), [
            "::Game::Widget",
            "::Game::Widget::Part",
            "::Game::inner::deep::Oops",
            "::Game::First",
            "::Game::IHit",
            "::Game::IMiss",
            "::Game::Call<>",
            "::Game::marks::Second",
        ])
        self.assertIn('#include "Lib/Made.h"', text)
        self.assertLess(text.index('#include "Lib/Made.h"'), text.index("VX_DEFINE_DESCRIPTION"))
        self.assertLess(text.index("VX_DEFINE_DESCRIPTION"), text.index("void RegisterVxGame()"))

    def test_an_obsolete_class_is_registered_under_its_name_with_its_notice_kept_quiet_there(self):
        self.write({"Lib/Old.h": """#pragma once
namespace Game
{
class [[deprecated("Old is no longer needed (use New).")]] Old : public Object
{
    VX_CLASS(Old, Object, "Game", "Old", "Game.dll", 0)
};
class __attribute__((deprecated("Older (use New)."))) Older : public Object
{
    VX_CLASS(Older, Object, "Game", "Older", "Game.dll", 0)
};
} // namespace Game
"""})
        text = self.library()
        for name in ("Old", "Older"):
            self.assertIn("::vexrt::ClassOf<::Game::%s>();" % name, text)
            self.assertIn("VX_DEFINE_DESCRIPTION(::Game::%s)" % name, text)
        self.assertLess(text.index('#pragma GCC diagnostic ignored "-Wdeprecated-declarations"'), text.index('#include "Lib/Old.h"'))

    def test_internal_calls_are_ordered_by_class_without_case_keeping_each_classs_source_order(self):
        text = self.library()
        rows = re.findall(r'^    \{"([^"]+)", reinterpret_cast<const void\*>\(&([\w:]+)\)', text, re.M)
        self.assertEqual(rows, [
            ("Game.Alpha/Nested::Free", "::Free"),
            ("Game.Gizmos::Cube", "::DrawBindings::Cube"),
            ("Game.GL::Line", "::DrawBindings::Line"),
            ("Game.Widget::Zap", "::WidgetBindings::Zap"),
            ("Game.Widget::Spin", "::WidgetBindings::Spin"),
        ])
        self.assertIn('#include "Lib/Bindings.h"', text)

    def test_a_name_registered_twice_or_a_class_no_unit_can_name_is_refused(self):
        cases = [
            ("an internal call twice", {"Lib/More.h": 'namespace B { void Other(); VX_INTERNAL_CALL("Game.Widget::Spin", Other); }\n'},
             "internal call Game.Widget::Spin is registered twice"),
            ("a class in two headers", {"Lib/Copy.h": 'namespace Game { class Widget { VX_CLASS(Widget, Object, "G", "W", "G.dll", 0) }; }\n'},
             "managed declaration ::vexrt::ClassOf<::Game::Widget>(); is registered twice"),
            ("a class in an anonymous namespace", {"Lib/Hidden.h": 'namespace { class Hidden { VX_CLASS(Hidden, Object, "G", "H", "G.dll", 0) }; }\n'},
             "the managed class Hidden is declared where no other unit can name it"),
        ]
        for what, files, message in cases:
            self.write(files)
            result = self.library(check=False)
            self.assertNotEqual(result.returncode, 0, what)
            self.assertIn(message, result.stderr, what)
            for path in files:
                os.remove(os.path.join(self.root, path))

    def test_an_executable_registers_the_test_side_headers_its_sources_include(self):
        self.library()
        with open(os.path.join(self.root, "VxLibraries.txt"), "w") as f:
            f.write("vx_game\tLib\t\n")
        own = os.path.join(self.root, "Lib", "Tests", "FakeTests.cpp")
        self.write({"Bench/Saves.h": 'namespace bench { struct Save { VX_STRUCT(Save, "B", "Save", "B.dll", 0) }; }\n'})
        with open(own, "w") as f:
            f.write('#include "Lib/Tests/Fake.h"\n#include "Lib/Engine.h"\n#include "Bench/Saves.h"\n')
        app = os.path.join(self.out, "app.cpp")
        run("executable", "--name", "app", "--order", ORDER, "--libraries", os.path.join(self.root, "VxLibraries.txt"),
            "--manifests", os.path.join(self.out, "vx_game.registration.txt"), "--sources", own, "--source-root", self.root, "--out", app)
        with open(app) as f:
            text = f.read()
        self.assertIn('#include "Lib/Tests/Fake.h"', text)
        self.assertNotIn('#include "Lib/Engine.h"', text)
        self.assertEqual(re.findall(r"^VX_DEFINE_DESCRIPTION\((.+)\)$", text, re.M), ["::bench::Save", "::fakes::Fake"])
        body = text[text.index("void RegisterBuild()"):]
        self.assertLess(body.index("RegisterVxGame();"), body.index("::vexrt::ClassOf<::fakes::Fake>();"))
        self.assertLess(body.index("::vexrt::ClassOf<::fakes::Fake>();"), body.index("RegisterAllClasses();"))


    def test_an_executable_merges_the_internal_calls_of_every_library_that_has_them(self):
        self.library()
        other = os.path.join(self.root, "Other")
        os.makedirs(other, exist_ok=True)
        with open(os.path.join(other, "Calls.h"), "w") as f:
            f.write('namespace O { void Beep(); VX_INTERNAL_CALL("Game.Beeper::Beep", Beep); }\n')
        run("library", "--name", "vx_other", "--source-root", self.root, "--dirs", "Other", "--out", os.path.join(self.out, "vx_other.cpp"),
            "--manifest", os.path.join(self.out, "vx_other.registration.txt"))
        with open(os.path.join(self.out, "vx_other.cpp")) as f:
            self.assertIn("const InternalCallEntry* VxInternalCalls_vx_other(size_t& count)", f.read())
        with open(os.path.join(self.root, "VxLibraries.txt"), "w") as f:
            f.write("vx_game\tLib\t\nvx_other\tOther\t\n")
        app = os.path.join(self.out, "app.cpp")
        run("executable", "--name", "app", "--order", ORDER, "--libraries", os.path.join(self.root, "VxLibraries.txt"), "--manifests",
            os.path.join(self.out, "vx_game.registration.txt"), os.path.join(self.out, "vx_other.registration.txt"), "--out", app)
        with open(app) as f:
            text = f.read()
        body = text[text.index("MergedInternalCalls()"):]
        # Both tables, in build order, then one order by class over the whole list.
        self.assertLess(body.index("VxInternalCalls_vx_game(count)"), body.index("VxInternalCalls_vx_other(count)"))
        self.assertIn("std::stable_sort", body)
        self.assertIn("const InternalCallEntry* GetInternalCallEntries()", text)
    def test_an_executable_over_the_internal_call_reader_has_a_list_even_without_calls(self):
        # The reader may be linked for another file of its batch: its list must be defined.
        os.makedirs(os.path.join(self.root, "Scripting"), exist_ok=True)
        with open(os.path.join(self.root, "Scripting", "Reader.h"), "w") as f:
            f.write("void RegisterInternalCallList();\n")
        for name, folder in (("vx_scripting", "Scripting"), ("vx_plain", "Other")):
            os.makedirs(os.path.join(self.root, folder), exist_ok=True)
            run("library", "--name", name, "--source-root", self.root, "--dirs", folder, "--out", os.path.join(self.out, name + ".cpp"),
                "--manifest", os.path.join(self.out, name + ".registration.txt"))
        with open(os.path.join(self.root, "VxLibraries.txt"), "w") as f:
            f.write("vx_scripting\tScripting\t\nvx_plain\tOther\t\n")
        for name, defined in (("vx_scripting", True), ("vx_plain", False)):
            with self.subTest(library=name):
                app = os.path.join(self.out, "app.cpp")
                run("executable", "--name", "app", "--order", ORDER, "--libraries", os.path.join(self.root, "VxLibraries.txt"), "--manifests",
                    os.path.join(self.out, name + ".registration.txt"), "--out", app)
                with open(app) as f:
                    text = f.read()
                self.assertEqual("const InternalCallEntry* GetInternalCallEntries() { return nullptr; }" in text, defined)
                self.assertEqual("size_t GetInternalCallCount() { return 0; }" in text, defined)
                self.assertNotIn("MergedInternalCalls", text)


if __name__ == "__main__":
    unittest.main()
