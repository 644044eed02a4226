#!/usr/bin/env python3
"""Checks that every quoted include of a library's own sources names a header of that library
or of one it declares (directly or through its declarations), and that no library reaches
itself through its declarations.

The library list is the file CMake writes into the build folder: one line per library,
"name<TAB>folder;folder...<TAB>dependency;dependency..." (dependencies that are not engine
libraries, such as system packages, are ignored)."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = ('.h', '.hpp', '.inl', '.def', '.c', '.cpp')
# The same files the build leaves out of a library (see vx_collect_sources).
NOT_LIBRARY_CODE = re.compile(r'/Tests/|/Fuzz/|/Classes/main\.cpp$')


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


def find_problems(root, libraries):
    problems = []
    for name in sorted(libraries):
        if name in declared_closure(libraries, name):
            problems.append(f'library {name} depends on itself through its declared libraries')
    closures = {name: declared_closure(libraries, name) for name in libraries}
    for name, rel in library_sources(root, libraries):
        with open(os.path.join(root, rel), errors='replace') as source:
            for line in source:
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
    args = parser.parse_args()
    problems = find_problems(args.root, read_libraries(args.libraries))
    for problem in problems:
        print(problem)
    print(f'{len(problems)} undeclared edges' if problems else 'every include is declared')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
