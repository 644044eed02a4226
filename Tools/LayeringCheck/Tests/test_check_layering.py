import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import check_layering  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(__file__), 'Fixture')


class CheckLayeringTests(unittest.TestCase):
    def test_fixture_reports_exactly_the_bad_edges_and_the_loop(self):
        libraries = check_layering.read_libraries(os.path.join(FIXTURE, 'libraries.txt'))
        layers = check_layering.read_layers(os.path.join(FIXTURE, 'Layers.txt'))
        problems = check_layering.find_problems(FIXTURE, libraries, layers, sdl_owner='high')
        # Low/Base.inl's include of High is the one undeclared edge: High's transitive use of Low
        # through Middle, the file-relative "Helper.h", the missing header and the test file pass.
        # SDL is High's alone to include: Middle's include of it is refused.
        self.assertEqual(problems, [
            'library loop_a (bottom) declares loop_b (top), which the layer order puts above it',
            'library loop_a depends on itself through its declared libraries',
            'library loop_b depends on itself through its declared libraries',
            'Low/Base.inl: includes High/Top.h of library high, which low does not declare',
            'Middle/Window.h: includes SDL, which only high may',
        ])

    def test_layer_file_keeps_order_and_headings(self):
        layers = check_layering.read_layers(os.path.join(FIXTURE, 'Layers.txt'))
        self.assertEqual(layers, [('low', 'bottom'), ('loop_a', 'bottom'), ('middle', 'top'),
                                  ('high', 'top'), ('loop_b', 'top')])

    def test_layer_order_problems(self):
        libraries = {'low': ([], []), 'mid': ([], ['low']), 'top': ([], ['mid', 'low'])}
        cases = [
            ('edges pointing down pass', [('low', 'a'), ('mid', 'b'), ('top', 'b')], libraries, []),
            ('an edge to a library later in the same layer fails',
             [('low', 'a'), ('top', 'b'), ('mid', 'b')], libraries,
             ['library top (b) declares mid (b), which the layer order puts above it']),
            ('an edge up into a higher layer fails', [('mid', 'a'), ('low', 'b'), ('top', 'b')], libraries,
             ['library mid (a) declares low (b), which the layer order puts above it']),
            ('a library depending on itself fails', [('low', 'a')], {'low': ([], ['low'])},
             ['library low (a) declares low (a), which the layer order puts above it']),
            ('a library in no layer fails', [('low', 'a'), ('mid', 'a')], libraries,
             ['library top is in no layer']),
            ('a stale or repeated name fails', [('low', 'a'), ('low', 'a'), ('gone', 'a'), ('mid', 'b'), ('top', 'b')],
             libraries, ['the layer order lists low twice', 'the layer order lists gone, which is no library']),
        ]
        for what, layers, libs, expected in cases:
            with self.subTest(what):
                self.assertEqual(check_layering.layer_problems(libs, layers), expected)

    def test_sdl_includes_are_told_from_others(self):
        cases = [('#include <SDL2/SDL.h>', True), ('#include "SDL.h"', True), ('  #  include <SDL2/SDL_events.h>', True),
                 ('#include <SDL_syswm.h>', True), ('#include "Host/Desktop/SDLHelpers.h"', False),
                 ('#include <GLES3/gl3.h>', False), ('// #include <SDL2/SDL.h>', False)]
        for line, sdl in cases:
            with self.subTest(line):
                self.assertEqual(bool(check_layering.SDL_INCLUDE.match(line)), sdl)

    def test_deepest_folder_owns_a_file(self):
        libraries = {'outer': (['A'], []), 'inner': (['A/B'], [])}
        self.assertEqual(check_layering.owner_of(libraries, 'A/B/x.h'), 'inner')
        self.assertEqual(check_layering.owner_of(libraries, 'A/x.h'), 'outer')
        self.assertIsNone(check_layering.owner_of(libraries, 'AB/x.h'))


if __name__ == '__main__':
    unittest.main()
