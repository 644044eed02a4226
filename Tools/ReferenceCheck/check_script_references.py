#!/usr/bin/env python3
"""Script code dereferences managed references only through checked access, so that a null one
raises NullReferenceException instead of faulting. The member lists store the reference fields
checked of every class in a namespace that opts in (`kVxCheckedReferences = true`: the game's and
the sample scenes' `namespace Brellix`, and each library kit's own), `ElementOf` hands out an
array's reference elements checked; what stays raw is what the code copies out.

Flags, in the non-test sources of the game, the samples and the kits:
- a managed class declared outside a namespace that opts in, whose fields would be stored raw;
- an array element dereferenced straight from `Elements()[...]`, or a list element straight from
  `get_Item(...)` (a list hands its elements out raw);
- a raw pointer local copied from a field, a static member or an array element and then
  dereferenced with `->` (declare it `auto`, which keeps the check, or test it first with
  NotNull/Alive);
- a local, `auto` included, copied from a list element or taken by a loop over a collection, and
  then dereferenced (declare it `vexrt::Ref`).
Prints each finding and exits 1, or exits 0."""
import argparse
import os
import re
import sys

SCRIPT_FOLDERS = ("Managed/Game", "Samples", "Managed/Packages/CameraRig", "Managed/Packages/Input", "Managed/Packages/PostProcessing",
                  "Managed/Packages/Timeline", "Managed/Packages/Tween", "Managed/Packages/UI")
# The namespaces that opt in; a kit's header declares its own.
CHECKED_NAMESPACES = {"Brellix"}
OPT_IN = re.compile(r"^\s*inline\s+constexpr\s+bool\s+kVxCheckedReferences\s*=\s*true\s*;")
SOURCE_SUFFIXES = (".cpp", ".h")
CLASS_DECLARATION = re.compile(r"^\s*VX_(?:CLASS|CLASS_WITH|STRUCT)\(")
NAMESPACE = re.compile(r"^namespace\s+([\w:]+)")
NAMESPACE_END = re.compile(r"^}\s*//\s*namespace")
RAW_ELEMENT = re.compile(r"Elements\(\)\[[^\]]*\]\s*->")
# A call's arguments, with calls nested two deep in them.
ARGUMENTS = r"(?:[^()]|\((?:[^()]|\([^()]*\))*\))*"
LIST_ELEMENT = rf"get_Item\({ARGUMENTS}\)"
RAW_LIST_ELEMENT = re.compile(rf"\b{LIST_ELEMENT}\s*->")
RAW_LOCAL = re.compile(r"^\s*(?:const\s+)?(?:auto|[A-Za-z_][\w:]*(?:<[^;=()]*>)?)\s*\*\s*(?:const\s+)?([a-z]\w*)\s*=\s*([^;]+);")
# A field or a static member read as it is (`player`, `other->target`, `Kind::Instance`), or an element
# (`ElementOf(bars, i)`, `bars->Elements()[i]`).
CHECKED_SOURCE = re.compile(r"(?:[A-Za-z_]\w*(?:->|::|\.))*(?:[A-Za-z_]\w*|Elements\(\)\[[^\]]*\])|ElementOf\(.*\)")
# A list element read as it is (`list->get_Item(i)`, `get_options()->get_Item(i)`), which `auto` keeps raw.
LIST_SOURCE = re.compile(rf"(?:[A-Za-z_][\w:]*(?:\({ARGUMENTS}\))?(?:->|\.))*{LIST_ELEMENT}")
AUTO_LOCAL = re.compile(r"^\s*(?:const\s+)?auto\s+([a-z]\w*)\s*=\s*([^;]+);")
# A loop's element taken raw from a managed collection (`for (Text* text : *texts)`).
RAW_LOOP_ELEMENT = re.compile(r"^\s*for\s*\(\s*(?:const\s+)?(?:auto|[A-Za-z_][\w:]*(?:<[^;=()]*>)?)\s*\*\s*(?:const\s+)?([a-z]\w*)\s*:\s*\*")
# How far a copied local is followed: the rest of its function, near enough.
FOLLOWED_LINES = 60


def script_sources(root):
    for top in SCRIPT_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(s for s in subfolders if s != "Tests")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def opted_in(namespaces, checked):
    """Whether the innermost of the open namespaces, or one around it, opts in."""
    full = "::".join(namespaces)
    return any(full == n or full.startswith(n + "::") for n in checked)


def findings(path, text, checked=CHECKED_NAMESPACES):
    lines = text.split("\n")
    namespaces = []
    checked = set(checked)
    for number, line in enumerate(lines, 1):
        opened = NAMESPACE.match(line)
        if opened and not line.rstrip().endswith(";"):
            namespaces.append(opened.group(1))
        elif NAMESPACE_END.match(line) and namespaces:
            namespaces.pop()
        if OPT_IN.match(line) and namespaces:
            checked.add("::".join(namespaces))
        if CLASS_DECLARATION.match(line) and not opted_in(namespaces, checked):
            yield f"{path}:{number}: a managed class outside a checked namespace keeps raw reference fields"
        if RAW_ELEMENT.search(line):
            yield f"{path}:{number}: an array element dereferenced raw; read it with ElementOf or through a Ref"
        if RAW_LIST_ELEMENT.search(line):
            yield f"{path}:{number}: a list element dereferenced raw; read it through a Ref"
        copied = None
        local = RAW_LOCAL.match(line)
        if local:
            source = local.group(2).strip()
            if source not in ("this", "nullptr") and CHECKED_SOURCE.fullmatch(source):
                copied = (local.group(1), "copies a checked reference into a raw pointer")
            elif LIST_SOURCE.fullmatch(source):
                copied = (local.group(1), "copies a list element into a raw pointer")
        local = AUTO_LOCAL.match(line)
        if local and LIST_SOURCE.fullmatch(local.group(2).strip()):
            copied = (local.group(1), "copies a list element into a raw pointer")
        loop = RAW_LOOP_ELEMENT.match(line)
        if loop:
            copied = (loop.group(1), "takes a collection's element as a raw pointer")
        if copied:
            name, what = copied
            rest = "\n".join(lines[number - 1 if loop else number:number + FOLLOWED_LINES])
            if re.search(rf"\b{name}\s*->", rest):
                yield f"{path}:{number}: `{name}` {what} and dereferences it"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    sources = {}
    for path in script_sources(args.root):
        with open(path, encoding="utf-8") as f:
            sources[os.path.relpath(path, args.root)] = f.read()
    # A namespace opted in by one source (a kit's header) holds in the others.
    checked = set(CHECKED_NAMESPACES)
    for text in sources.values():
        namespaces = []
        for line in text.split("\n"):
            opened = NAMESPACE.match(line)
            if opened and not line.rstrip().endswith(";"):
                namespaces.append(opened.group(1))
            elif NAMESPACE_END.match(line) and namespaces:
                namespaces.pop()
            elif OPT_IN.match(line) and namespaces:
                checked.add("::".join(namespaces))
    found = []
    for path, text in sources.items():
        found.extend(findings(path, text, checked))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
