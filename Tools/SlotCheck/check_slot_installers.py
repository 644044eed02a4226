#!/usr/bin/env python3
"""Every expected slot has an installer outside the tests, except the services docs/LIMITS.md
lists as not built ("## Services not built", one bullet "- `Name` ..." each).

A slot is defined once, as `Slot<T> gName("Name")` (expected) or with `SlotUse::kOptional`. Code
outside the tests installs it when it names the slot other than to read it: `gName.Install(...)`,
`gName.Replace(...)`, or the slot handed to an installing list (`visit(gName, owner)`). Reading
(`.Get()`, `.IsInstalled()`, `.Name()`, `.Use()`), uninstalling and the declarations are not
installs. A header includes Slot.h only when it declares or uses a slot: the include costs every
file that includes the header. Prints each slot or header that fails and exits 1, or exits 0."""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".mm", ".c")
SKIPPED_FOLDERS = {"build", ".git", "Tests", "Benchmarks", "Fuzz"}
DEFINITION = re.compile(r'\bSlot<(?:[^;{}"]|<[^;"]*>)*>\s+(\w+)\s*[({]\s*"([^"]+)"([^;]*);')
# A module's slot with its getter and setter: the setter installs it.
MODULE_DEFINITION = re.compile(r'\bVX_MODULE_SLOT\(\s*[\w:]+\s*,\s*(\w+)\s*,\s*"([^"]+)"\s*,\s*SlotUse::(\w+)\s*,\s*\w+\s*,\s*(\w+)\s*\)')
SLOT_INCLUDE = re.compile(r'^\s*#\s*include\s*"Runtime/Utilities/Slot\.h"', re.M)
SLOT_USE = re.compile(r"\b(?:Slot|SlotBase|SlotUse|ScopedSlotInstall|VX_MODULE_SLOT)\b")
READ_ONLY = re.compile(r"\s*(?:\.|->)\s*(?:Get|IsInstalled|Name|Use|Uninstall)\s*\(")


def sources(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if s not in SKIPPED_FOLDERS and not s.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def not_built(readme_text):
    """The slot names of the "Services not built" bullets."""
    names, inside = set(), False
    for line in readme_text.splitlines():
        if line.startswith("#"):
            inside = "Services not built" in line
        elif inside:
            match = re.match(r"- `([^`]+)`", line)
            if match:
                names.add(match.group(1))
    return names


def check(files, readme_text):
    """The problems, as lines: (path, text) pairs in, nothing read from disk."""
    expected = {}  # variable -> (slot name, where)
    setters = {}  # setter -> variable
    for path, text in files:
        for match in DEFINITION.finditer(text):
            variable, name, rest = match.groups()
            if "kOptional" not in rest:
                expected[variable] = (name, path)
        for match in MODULE_DEFINITION.finditer(text):
            variable, name, use, setter = match.groups()
            if use != "kOptional":
                expected[variable] = (name, path)
                setters[setter] = variable
    installed = set()
    # One pass over each file for all the slots' names.
    names = re.compile(r"\b(%s)\b" % "|".join(sorted(map(re.escape, expected), key=len, reverse=True))) if expected else None
    setter_names = re.compile(r"\b(%s)\s*\(" % "|".join(map(re.escape, setters))) if setters else None
    for path, text in files:
        if setter_names is not None:
            for use in setter_names.finditer(text):
                if not re.search(r"\bvoid\s+$|,\s*$", text[max(0, use.start() - 40):use.start()]):
                    installed.add(setters[use.group(1)])
        if names is None:
            continue
        for use in names.finditer(text):
            variable = use.group(1)
            if variable in installed:
                continue
            before = text[max(0, use.start() - 80):use.start()]
            after = text[use.end():use.end() + 40]
            declared = re.search(r"\bextern\b[^;]*$|\bVX_MODULE_SLOT\(\s*[\w:]+\s*,\s*$", before) or re.match(r"\s*[({]\s*\"", after)
            if not (READ_ONLY.match(after) or declared):
                installed.add(variable)
    listed = not_built(readme_text)
    problems = []
    for variable, (name, path) in sorted(expected.items(), key=lambda item: item[1]):
        if variable not in installed and name not in listed:
            problems.append("%s: expected slot %s (%s) has no installer outside the tests and is not listed as not built" % (path, variable, name))
    known = {name for name, _ in expected.values()}
    for name in sorted(listed - known):
        problems.append("docs/LIMITS.md: \"%s\" is listed as not built but no expected slot has that name" % name)
    return problems


def unused_slot_includes(files):
    """The headers that include Slot.h and name nothing of it, as problem lines."""
    problems = []
    for path, text in files:
        if not path.endswith(".h") or not SLOT_INCLUDE.search(text):
            continue
        if not SLOT_USE.search(SLOT_INCLUDE.sub("", text)):
            problems.append("%s: includes Runtime/Utilities/Slot.h but declares and uses no slot" % path)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    files = []
    for path in sources(args.root):
        with open(path, encoding="utf-8", errors="replace") as f:
            files.append((os.path.relpath(path, args.root), f.read()))
    with open(os.path.join(args.root, "docs", "LIMITS.md"), encoding="utf-8") as f:
        readme = f.read()
    problems = check(files, readme) + unused_slot_includes(files)
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
