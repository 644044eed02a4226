import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import check_layering  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(__file__), 'Fixture')


class CheckLayeringTests(unittest.TestCase):
    def test_fixture_reports_exactly_the_bad_edge_and_the_loop(self):
        libraries = check_layering.read_libraries(os.path.join(FIXTURE, 'libraries.txt'))
        problems = check_layering.find_problems(FIXTURE, libraries)
        # Low/Base.inl's include of High is the one undeclared edge: High's transitive use of Low
        # through Middle, the file-relative "Helper.h", the missing header and the test file pass.
        self.assertEqual(problems, [
            'library loop_a depends on itself through its declared libraries',
            'library loop_b depends on itself through its declared libraries',
            'Low/Base.inl: includes High/Top.h of library high, which low does not declare',
        ])

    def test_deepest_folder_owns_a_file(self):
        libraries = {'outer': (['A'], []), 'inner': (['A/B'], [])}
        self.assertEqual(check_layering.owner_of(libraries, 'A/B/x.h'), 'inner')
        self.assertEqual(check_layering.owner_of(libraries, 'A/x.h'), 'outer')
        self.assertIsNone(check_layering.owner_of(libraries, 'AB/x.h'))


if __name__ == '__main__':
    unittest.main()
