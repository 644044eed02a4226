#!/usr/bin/env python3
"""Checks that every quoted include of a library's own sources names a header of that library
or of one it declares (directly or through its declarations), that no library reaches
itself through its declarations, that every library declares only libraries below it in
the layer order (Layers.txt), and that SDL's headers are included by the desktop library alone.

The library list is the file CMake writes into the build folder: one line per library,
"name<TAB>folder;folder...<TAB>dependency;dependency..." (dependencies that are not engine
libraries, such as system packages, are ignored)."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Any include of SDL's headers, in quotes or angle brackets, with or without their folder.
SDL_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"](?:SDL2/)?SDL[^/>"]*\.h[>"]')
SDL_OWNER = 'vx_desktop'
SOURCE_SUFFIXES = ('.h', '.hpp', '.inl', '.def', '.c', '.cpp')
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')


def read_not_library_code(path=os.path.join(ROOT, 'cmake', 'NotLibraryCode.txt')):
    """The pattern of the files under a library's folders that the build leaves out of it."""
    with open(path) as pattern:
        return re.compile(next(line.strip() for line in pattern if line.strip() and not line.startswith('#')))


NOT_LIBRARY_CODE = read_not_library_code()


def read_libraries(path):
    libraries = {}
    with open(path) as listing:
        for line in listing:
            line = line.rstrip('\n')
            if not line:
                continue
            name, dirs, deps = (line.split('\t') + ['', ''])[:3]
            libraries[name] = ([d.strip('/') for d in dirs.split(';') if d], [d for d in deps.split(';') if d])
    # Only dependencies on engine libraries make edges.
    return {name: (dirs, [d for d in deps if d in libraries]) for name, (dirs, deps) in libraries.items()}


def read_layers(path):
    """The libraries bottom-up as (library, layer) pairs: the layer file's '[layer]' headings with
    the libraries under each, '#' starting a comment."""
    order, layer = [], None
    with open(path) as listing:
        for line in listing:
            line = line.split('#', 1)[0].strip()
            if line.startswith('[') and line.endswith(']'):
                layer = line[1:-1]
            elif line:
                order.append((line, layer))
    return order


def layer_problems(libraries, layers):
    """Every library in the order exactly once, and every declared edge pointing down it."""
    problems, position, layer_of = [], {}, {}
    for index, (name, layer) in enumerate(layers):
        if name in position:
            problems.append(f'the layer order lists {name} twice')
        elif name not in libraries:
            problems.append(f'the layer order lists {name}, which is no library')
        position.setdefault(name, index)
        layer_of.setdefault(name, layer)
    for name in sorted(libraries):
        if name not in position:
            problems.append(f'library {name} is in no layer')
            continue
        for dep in libraries[name][1]:
            if dep in position and position[dep] >= position[name]:
                problems.append(f'library {name} ({layer_of[name]}) declares {dep} ({layer_of[dep]}), '
                                'which the layer order puts above it')
    return problems


def declared_closure(libraries, name):
    seen, todo = set(), list(libraries[name][1])
    while todo:
        dep = todo.pop()
        if dep not in seen:
            seen.add(dep)
            todo.extend(libraries[dep][1])
    return seen


def owner_of(libraries, path):
    """The library whose folder holds the path; the deepest folder wins."""
    best, best_len = None, -1
    for name, (dirs, _) in libraries.items():
        for d in dirs:
            if path.startswith(d + '/') and len(d) > best_len:
                best, best_len = name, len(d)
    return best


def library_sources(root, libraries):
    for name, (dirs, _) in sorted(libraries.items()):
        for d in dirs:
            for folder, subfolders, files in os.walk(os.path.join(root, d)):
                subfolders.sort()
                for f in sorted(files):
                    rel = os.path.relpath(os.path.join(folder, f), root).replace(os.sep, '/')
                    if f.endswith(SOURCE_SUFFIXES) and not NOT_LIBRARY_CODE.search('/' + rel) and owner_of(libraries, rel) == name:
                        yield name, rel


def resolve(root, including, target):
    for candidate in (target, os.path.join(os.path.dirname(including), target)):
        candidate = os.path.normpath(candidate).replace(os.sep, '/')
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def find_problems(root, libraries, layers=None, sdl_owner=SDL_OWNER):
    problems = layer_problems(libraries, layers) if layers is not None else []
    for name in sorted(libraries):
        if name in declared_closure(libraries, name):
            problems.append(f'library {name} depends on itself through its declared libraries')
    closures = {name: declared_closure(libraries, name) for name in libraries}
    for name, rel in library_sources(root, libraries):
        with open(os.path.join(root, rel), errors='replace') as source:
            for line in source:
                if name != sdl_owner and SDL_INCLUDE.match(line):
                    problems.append(f'{rel}: includes SDL, which only {sdl_owner} may')
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, rel, match.group(1))
                if target is None:
                    continue
                other = owner_of(libraries, target)
                if other is not None and other != name and other not in closures[name]:
                    problems.append(f'{rel}: includes {target} of library {other}, which {name} does not declare')
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', required=True, help='the source tree')
    parser.add_argument('--libraries', required=True, help='the library list CMake wrote')
    parser.add_argument('--layers', required=True, help='the layer order, bottom-up')
    args = parser.parse_args()
    problems = find_problems(args.root, read_libraries(args.libraries), read_layers(args.layers))
    for problem in problems:
        print(problem)
    print(f'{len(problems)} layering problems' if problems else 'every include is declared and every edge points down')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
