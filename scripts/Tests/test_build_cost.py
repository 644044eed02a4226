import io
import os
import tempfile
import unittest

HERE = os.path.dirname(__file__)
# The script's name has a hyphen, so it is loaded by path rather than imported.
import runpy
import types
build_cost = types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, '..', 'build-cost.py'), run_name='build_cost'))

# start, end (ms), mtime, output, command hash: as ninja writes them.
LOG = '''# ninja log v5
0\t1000\t0\tregistration/vx_core.cpp\taaaa
0\t1000\t0\tregistration/vx_core.registration.txt\taaaa
100\t4100\t0\tCMakeFiles/vx_core.dir/Runtime/Memory/Arena.cpp.o\tbbbb
100\t2100\t0\tCMakeFiles/vx_core_tests.dir/Runtime/Memory/Tests/ArenaTests.cpp.o\tcccc
200\t9200\t0\tCMakeFiles/vx_core_tests.dir/batches/vx_core_tests/batch_0.cpp.o\tdddd
300\t800\t0\tCMakeFiles/vx_test_pch.dir/cmake_pch.hxx.gch\teeee
400\t1400\t0\tRuntime/Math/CMakeFiles/vx_math.dir/__/Memory/Pool.cpp.o\tffff
500\t1000\t0\tCMakeFiles/vx_bench_core.dir/Benchmarks/core/JobBenchmarks.cpp.o\tgggg
5000\t5300\t0\tlibvx_core.a\thhhh
9300\t11800\t0\tvx_core_tests\tiiii
100\t1100\t0\tCMakeFiles/vx_core.dir/Runtime/Memory/Arena.cpp.o\tbbbb
'''
SOURCES = ['Runtime/Memory/Arena.cpp', 'Runtime/Memory/Pool.cpp', 'Runtime/Memory/Tests/ArenaTests.cpp',
           'Runtime/Math/Tests/VectorTests.cpp', 'Runtime/Math/Tests/MatrixTests.cpp', 'Runtime/Jobs/Tests/JobTests.cpp',
           'Benchmarks/core/JobBenchmarks.cpp']


class BuildCostTests(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.TemporaryDirectory()
        self.source = os.path.join(self.root.name, 'src')
        self.build = os.path.join(self.root.name, 'build')
        for path in SOURCES:
            os.makedirs(os.path.dirname(os.path.join(self.source, path)), exist_ok=True)
            open(os.path.join(self.source, path), 'w').close()
        batch_dir = os.path.join(self.build, 'batches/vx_core_tests')
        os.makedirs(batch_dir)
        with open(os.path.join(batch_dir, 'batch_0.cpp'), 'w') as text:
            text.write('// A batch of vx_core_tests, written at configure time.\n')
            for path in ('Runtime/Math/Tests/VectorTests.cpp', 'Runtime/Math/Tests/MatrixTests.cpp', 'Runtime/Jobs/Tests/JobTests.cpp'):
                text.write(f'#include "{path}"\n')
        with open(os.path.join(self.build, '.ninja_log'), 'w') as log:
            log.write(LOG)
        self.steps = build_cost.read_log(os.path.join(self.build, '.ninja_log'))
        build_cost.attribute(self.steps, self.build, self.source)

    def tearDown(self):
        self.root.cleanup()

    def step(self, unit):
        return next(step for step in self.steps if step.unit == unit)

    def test_sums_count_each_command_once_at_its_latest_run(self):
        # The generator's two outputs are one step; Arena.cpp's second run (1 s) replaces its first (4 s).
        self.assertEqual(len(self.steps), 9)
        self.assertAlmostEqual(build_cost.total(self.steps, ('compile',)), 1 + 2 + 9 + 1 + 0.5)
        self.assertAlmostEqual(build_cost.total(self.steps, ('pch',)), 0.5)
        self.assertAlmostEqual(build_cost.total(self.steps, ('link',)), 0.3 + 2.5)
        self.assertAlmostEqual(build_cost.total(self.steps, ('other',)), 1)
        self.assertAlmostEqual(build_cost.total(self.steps), 16.8)

    def test_units_are_given_their_role_and_area(self):
        cases = [
            ('Runtime/Memory/Arena.cpp', 'compile', 'libraries', 'Runtime/Memory'),
            ('Runtime/Memory/Tests/ArenaTests.cpp', 'compile', 'tests', 'Runtime/Memory'),
            # A batch belongs where most of the files it includes sit.
            ('batches/vx_core_tests/batch_0.cpp', 'compile', 'tests', 'Runtime/Math'),
            # A folder's own build file names its objects from that folder, ".." as "__".
            ('Runtime/Memory/Pool.cpp', 'compile', 'libraries', 'Runtime/Memory'),
            ('Benchmarks/core/JobBenchmarks.cpp', 'compile', 'benchmarks', 'Benchmarks/core'),
            ('CMakeFiles/vx_test_pch.dir/cmake_pch.hxx', 'pch', 'tests', '(precompiled headers)'),
            ('libvx_core.a', 'link', 'libraries', '(links)'),
            ('vx_core_tests', 'link', 'tests', '(links)'),
        ]
        for unit, kind, role, area in cases:
            with self.subTest(unit=unit):
                step = self.step(unit)
                self.assertEqual((step.kind, step.role, step.area), (kind, role, area))

    def test_report_lists_the_areas_and_the_heaviest_steps_first(self):
        out = io.StringIO()
        build_cost.report(self.steps, 3, out)
        text = out.getvalue()
        self.assertIn('Summed compile and link time: 17 s', text.splitlines()[0])
        heaviest = text.split('heaviest steps:\n')[1].splitlines()
        self.assertEqual(len(heaviest), 3)
        self.assertIn('batches/vx_core_tests/batch_0.cpp', heaviest[0])
        self.assertIn('link vx_core_tests', heaviest[1])
        self.assertIn('ArenaTests.cpp', heaviest[2])
        math = next(line for line in text.splitlines() if line.strip().startswith('Runtime/Math '))
        self.assertEqual(math.split()[1:], ['9', '0', '9', '0'])

    def test_a_folder_without_a_log_is_an_error(self):
        with tempfile.TemporaryDirectory() as empty:
            self.assertEqual(build_cost.main([empty]), 1)


if __name__ == '__main__':
    unittest.main()
