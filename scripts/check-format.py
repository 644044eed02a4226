#!/usr/bin/env python3
"""Checks that every C and C++ source follows the tree's .clang-format, or reformats them.

  check-format.py [--root DIR] [--fix] [FILE...]

Without files, every source under the code folders of the root is taken. Exits 1 naming
each source a reformat would change (with how many of its lines), 0 when none; --fix
rewrites them in place instead. The layout is clang-format 14's: another version lays
some lines out differently, so the check refuses to run with one.
"""
import argparse, difflib, os, shutil, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

CODE_FOLDERS = ["Runtime", "Modules", "Managed", "Host", "Classes", "Tools", "Tests", "Benchmarks", "Samples", "PlatformDependent"]
# .def files are tables laid out by hand for reading across, not code.
EXTENSIONS = (".c", ".cpp", ".h", ".inl")
VERSION = 14


def find_clang_format():
    for name in (f"clang-format-{VERSION}", "clang-format"):
        path = shutil.which(name)
        if path:
            out = subprocess.run([path, "--version"], capture_output=True, text=True).stdout
            if f"version {VERSION}." in out:
                return path
    sys.exit(f"check-format: clang-format {VERSION} not found (scripts/install-deps.sh installs it)")


def sources(root):
    found = []
    for folder in CODE_FOLDERS:
        for here, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            found += [os.path.join(here, f) for f in sorted(files) if f.endswith(EXTENSIONS)]
    return found


def changed_lines(before, after):
    """How many of the original lines a reformat replaces."""
    a, b = before.splitlines(), after.splitlines()
    start = 0
    while start < min(len(a), len(b)) and a[start] == b[start]:
        start += 1
    end = 0
    while end < min(len(a), len(b)) - start and a[-1 - end] == b[-1 - end]:
        end += 1
    matcher = difflib.SequenceMatcher(None, a[start:len(a) - end], b[start:len(b) - end], autojunk=False)
    kept = sum(block.size for block in matcher.get_matching_blocks())
    return max(len(a) - start - end - kept, 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--fix", action="store_true", help="reformat in place")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    style = os.path.join(root, ".clang-format")
    if not os.path.isfile(style):
        sys.exit(f"check-format: no {style}")
    tool = find_clang_format()
    files = [os.path.abspath(f) for f in args.files] or sources(root)

    def check(path):
        with open(path, "rb") as f:
            before = f.read()
        run = subprocess.run([tool, "--style=file:" + style, "--assume-filename=" + path], input=before, capture_output=True)
        if run.returncode != 0:
            return path, None, run.stderr.decode(errors="replace").strip()
        if run.stdout == before:
            return path, 0, None
        if args.fix:
            with open(path, "wb") as f:
                f.write(run.stdout)
        return path, changed_lines(before.decode(errors="replace"), run.stdout.decode(errors="replace")), None

    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        results = list(pool.map(check, files))
    failed = [(p, e) for p, n, e in results if e]
    unformatted = [(p, n) for p, n, e in results if n]
    for path, error in failed:
        print(f"{os.path.relpath(path, root)}: clang-format failed: {error}")
    for path, count in unformatted:
        verb = "reformatted" if args.fix else "not formatted"
        print(f"{os.path.relpath(path, root)}: {verb} ({count} line{'s' if count != 1 else ''})")
    total = sum(n for _, n in unformatted)
    if unformatted and not args.fix:
        print(f"{len(unformatted)} of {len(files)} sources ({total} lines) differ from .clang-format: run `make format`")
    elif args.fix:
        print(f"{len(unformatted)} of {len(files)} sources reformatted ({total} lines)")
    return 1 if failed or (unformatted and not args.fix) else 0


if __name__ == "__main__":
    sys.exit(main())
