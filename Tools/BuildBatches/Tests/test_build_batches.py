import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import build_batches  # noqa: E402


def names(text):
    declared, macros, trusted, _, directives = build_batches.file_names(text)
    return declared, bool(macros or directives), trusted


class FileNamesTests(unittest.TestCase):
    def test_file_scope_declarations_are_found_and_bodies_are_not(self):
        declared, reaching, trusted = names('''
#include <vector>
namespace
{
constexpr int kBlock = 1024, kBlocks = 8;
const char* const kNames[] = {"a", "b"};
std::vector<int> MakeList(int n) { int local = n; return {local}; }
struct Fixture : public Base
{
    void Member();
    int field = 0;
};
enum class Mode : uint8_t { A, B };
enum Depth { kDepth16 = 16, kDepth24 = Make(24, 1) };
using Row = std::pair<int, int>;
std::function<void(int)> gCallback;
static int Counter(int);
} // namespace
void Fixture::Member() { int inside = 1; }
TEST(Suite, Case) { int alsoInside = 2; }
TextureFormat TF(int v) { return TextureFormat(v); }
bool operator==(const Fixture&, const Fixture&);
''')
        self.assertEqual(declared, {'kBlock', 'kBlocks', 'kNames', 'MakeList', 'Fixture', 'Mode', 'Depth', 'kDepth16', 'kDepth24', 'Row', 'gCallback', 'Counter', 'TF'})
        self.assertFalse(reaching)
        self.assertTrue(trusted)

    def test_comments_strings_and_braced_arguments_do_not_confuse_the_scan(self):
        declared, _, trusted = names('''
// struct Commented {};
/* int Hidden() { */
const char* kText = "}{ struct InString {";
const char* kRaw = R"json({"a": "}"})json";
Table kTable({{1, 2}, {3, 4}});
int After() { return '}'; }
''')
        self.assertEqual(declared, {'kText', 'kRaw', 'kTable', 'After'})
        self.assertTrue(trusted)

    def test_a_macro_use_without_a_semicolon_does_not_hide_what_follows(self):
        declared, reaching, _ = names('INSTANTIATE(Props)\nint Counted();\nINSTANTIATE(More)\nusing namespace lab;\n')
        self.assertEqual(declared, {'Counted'})
        self.assertTrue(reaching)

    def test_directives_and_macros_left_defined_reach_later_files(self):
        self.assertTrue(names('using namespace vexrt;\nint A();\n')[1])
        self.assertTrue(names('#define CHECK(x) x\nint A();\n')[1])
        self.assertFalse(names('#define CHECK(x) x\nint A();\n#undef CHECK\n')[1])
        self.assertFalse(names('namespace alias = vexrt::detail;\nusing vexrt::Object;\n')[1])

    def test_unbalanced_braces_are_not_trusted(self):
        self.assertFalse(names('int A() {\n')[2])
        self.assertFalse(names('}\n')[2])


class AssignTests(unittest.TestCase):
    def assign(self, files, batch=8):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as out:
                    out.write(text)
            sources = [os.path.join(root, path) for path in files if path.endswith('.cpp')]
            groups = build_batches.assign(sources, batch, build_batches.Scanner(root, {}))
            return [(group, os.path.relpath(source, root)) for group, source in groups]

    def test_files_that_share_a_file_local_name_go_to_different_batches(self):
        groups = self.assign({
            'a.cpp': 'namespace\n{\nint Helper();\n}\n',
            'b.cpp': 'namespace\n{\nint Helper();\n}\n',
            'c.cpp': 'namespace\n{\nint Other();\n}\n',
        })
        self.assertEqual(groups, [(0, 'a.cpp'), (1, 'b.cpp'), (0, 'c.cpp')])

    def test_a_using_directive_admits_only_files_that_say_it_too_and_bring_no_new_header(self):
        groups = self.assign({
            'Lib/A.h': '#pragma once\nint A();\n',
            'Lib/B.h': '#pragma once\nint B();\n',
            'a.cpp': '#include "Lib/A.h"\nusing namespace x;\nint FromA();\n',
            'b.cpp': '#include "Lib/A.h"\nint FromB();\n',
            'c.cpp': '#include "Lib/B.h"\nusing namespace x;\nint FromC();\n',
            'd.cpp': '#include "Lib/A.h"\nusing namespace x;\nint FromD();\n',
        })
        # c.cpp's directive would meet what b.cpp's header declares, and a.cpp's b.cpp's header.
        self.assertEqual(groups, [(0, 'a.cpp'), (1, 'b.cpp'), (2, 'c.cpp'), (0, 'd.cpp')])

    def test_a_macro_of_one_file_s_headers_keeps_it_from_files_whose_headers_use_the_name(self):
        groups = self.assign({
            'Lib/Log.h': '#pragma once\n#define ErrorString(x) Log(x)\n',
            'Lib/Result.h': '#pragma once\nconst char* ErrorString(int result);\n',
            'a.cpp': '#include "Lib/Log.h"\nint A();\n',
            'b.cpp': '#include "Lib/Result.h"\nint B();\n',
        })
        self.assertEqual(groups, [(0, 'a.cpp'), (1, 'b.cpp')])

    def test_a_file_that_leaves_a_macro_defined_closes_its_batch(self):
        groups = self.assign({'a.cpp': 'int A();\n', 'b.cpp': '#define B 1\n', 'c.cpp': 'int C();\n'})
        self.assertEqual(groups, [(0, 'a.cpp'), (0, 'b.cpp'), (1, 'c.cpp')])

    def test_batches_hold_at_most_the_batch_size_and_untrusted_files_stay_apart(self):
        groups = self.assign({'a.cpp': 'int A();\n', 'b.cpp': 'int B();\n', 'c.cpp': 'int C();\n', 'bad.cpp': '{\n'}, batch=2)
        self.assertEqual(groups, [(0, 'a.cpp'), (0, 'b.cpp'), (1, 'c.cpp')])

    def test_a_file_local_name_that_a_header_of_another_file_declares_keeps_them_apart(self):
        groups = self.assign({
            'Lib/Log.h': '#pragma once\n#include "Lib/Deep.h"\n',
            'Lib/Deep.h': '#pragma once\nstd::vector<int>& EventLog();\n',
            'a.cpp': 'namespace\n{\nstruct EventLog {};\n}\n',
            'b.cpp': '#include "Lib/Log.h"\nint B() { return EventLog().size(); }\n',
            'c.cpp': '#include "Lib/Log.h"\nint C();\n',
        })
        self.assertEqual(groups, [(0, 'a.cpp'), (1, 'b.cpp'), (1, 'c.cpp')])


if __name__ == '__main__':
    unittest.main()
