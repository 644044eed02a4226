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
  then dereferenced (declare it `vexrt::Ref`); in an `if` with an initialiser too, unless its
  condition tests it;
- a raw pointer parameter of a managed class dereferenced with no test of it before (NotNull,
  Alive, IsNull, Live, `vexrt::Ref(...)`, or a test such as `if (!p)`): a caller may pass null.
  A test inside a block that has ended before the dereference (another branch) does not count.
A statement spread over several lines is read as one, at its first line.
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
# A local declared in an `if` with an initialiser: its name, its source and what follows the `;`.
IF_LOCAL = re.compile(r"\bif\s*\(\s*(?:const\s+)?(?:auto|[A-Za-z_][\w:]*(?:<[^;=()]*>)?)\s*\*\s*(?:const\s+)?([a-z]\w*)\s*=\s*([^;]+);(.*)")
# How far a copied local is followed: the rest of its function, near enough.
FOLLOWED_LINES = 60
# A statement goes on at a line that begins with a member access or an operator.
CONTINUATION = re.compile(r"^\s*(?:->|\.(?!\.)|&&|\|\||\?|:(?!:)|\+|<<)")
# A managed class's declaration, and an alias of one (`using Items = vexrt::List<Item*>;`).
MANAGED_CLASS = re.compile(r"\bVX_CLASS(?:_WITH)?\(\s*(\w+)")
ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=\s*(?:typename\s+)?([\w:]+)")
# A class derived from another (`class ArrayOf : public Array`): managed when its base is.
DERIVED = re.compile(r"^\s*class\s+(\w+)\s*(?:<[^{;]*?>\s*)?(?:final\s*)?:\s*public\s+([\w:]+)")
# The runtime's root class, which it declares by hand.
MANAGED_ROOTS = {"Object"}
# A function's or a lambda's head and the brace of its body; its parameters hold no parentheses.
FUNCTION_HEAD = re.compile(r"(?:\b(\w+)|\])\s*\(([^(){};]*)\)\s*(?:const\s*)?(?:mutable\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?"
                           r"(?:->\s*[\w:<>*& ]+?\s*)?(?::[^{;]*)?\{")
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignas", "requires"}
RAW_PARAMETER = re.compile(r"^(?:const\s+)?([A-Za-z_][\w:]*)\s*\*\s*(?:const\s+)?(\w+)$")
# Checks that pass a null reference no further.
CHECKS = r"(?:NotNull|Alive|IsNull|Live|op_Implicit|Ref(?:<[\w:]+>)?)"


def tested(name, text):
    """Whether the text tests the reference before it is dereferenced, or assigns it anew."""
    n = re.escape(name)
    return re.search(rf"\b{CHECKS}\s*\(\s*{n}\s*[,)]|!\s*{n}\b|\b{n}\s*(?:&&|\|\||\?|==|!=|=(?!=))|\b(?:if|while)\s*\(\s*{n}\s*\)", text) is not None


def enclosing(text):
    """The text without the blocks it closes again: what stays is what encloses its end, so a test
    made in a branch that ends before the end does not count for it."""
    kept, opened = [], []
    for at, c in enumerate(text):
        if c == "{":
            opened.append(len(kept))
        elif c == "}" and opened:
            del kept[opened.pop():]
            continue
        kept.append(c)
    return "".join(kept)


def blanked(text):
    """The source with its comments and the insides of its literals blanked, lines and offsets kept."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text, flags=re.S)


def logical_lines(lines, code):
    """Each statement as one line, numbered by its first: a line goes on while its parentheses are
    open (up to a brace that opens a body) or while the next begins with an access or an operator."""
    joined = []
    i = 0
    while i < len(lines):
        first, text, depth = i, lines[i], 0
        while True:
            depth += code[i].count("(") + code[i].count("[") - code[i].count(")") - code[i].count("]")
            end = code[i].rstrip()
            open_line = (depth > 0 and not end.endswith(("{", ";", "}"))) or end.endswith(("=", "&&", "||", "?", "+"))
            if i + 1 >= len(lines) or not (open_line or CONTINUATION.match(code[i + 1])):
                break
            i += 1
            # A member access goes on with no space, as the reads above expect.
            text += ("" if re.match(r"\s*(?:->|\.)", code[i]) else " ") + lines[i].strip()
        joined.append((first + 1, text))
        i += 1
    return joined


def managed_classes(text):
    """The managed classes a source declares, and the aliases of managed classes it names."""
    names = set(MANAGED_CLASS.findall(text))
    lines = text.split("\n")
    aliases = [(m.group(1), m.group(2).split("::")[-1]) for m in [*map(ALIAS.match, lines), *map(DERIVED.match, lines)] if m]
    return names, aliases


def with_aliases(names, aliases):
    managed = set(names) | MANAGED_ROOTS
    grown = True
    while grown:
        grown = False
        for alias, target in aliases:
            if target in managed and alias not in managed:
                managed.add(alias)
                grown = True
    return managed


def parameter_findings(path, text, managed):
    """Raw parameters of managed classes that a body dereferences with no test before."""
    code = blanked(text)
    for head in FUNCTION_HEAD.finditer(code):
        if head.group(1) in NOT_FUNCTIONS:
            continue
        start = head.end() - 1
        depth, end = 0, len(code)
        for at in range(start, len(code)):
            depth += {"{": 1, "}": -1}.get(code[at], 0)
            if depth == 0:
                end = at
                break
        body = code[start:end]
        for parameter in head.group(2).split(","):
            raw = RAW_PARAMETER.match(parameter.split("=")[0].strip())
            if not raw or raw.group(1).split("::")[-1] not in managed:
                continue
            name = raw.group(2)
            use = re.search(rf"(?<![\w.>:]){re.escape(name)}\s*->", body)
            if use and not tested(name, enclosing(body[:use.start()])):
                number = code.count("\n", 0, start + use.start()) + 1
                yield f"{path}:{number}: parameter `{name}` dereferenced with no test; a caller may pass null"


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


def findings(path, text, checked=CHECKED_NAMESPACES, managed=None):
    """The source's findings; `managed` names the managed classes (those the source declares when None)."""
    if managed is None:
        managed = with_aliases(*managed_classes(text))
    lines = text.split("\n")
    statements = logical_lines(lines, blanked(text).split("\n"))
    namespaces = []
    checked = set(checked)
    for index, (number, line) in enumerate(statements):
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
        following = "\n".join(text for _, text in statements[index + 1:index + 1 + FOLLOWED_LINES])
        if copied:
            name, what = copied
            rest = line[loop.end():] + "\n" + following if loop else following
            if re.search(rf"\b{name}\s*->", rest):
                yield f"{path}:{number}: `{name}` {what} and dereferences it"
        held = IF_LOCAL.search(line)
        if held:
            name, source, rest = held.group(1), held.group(2).strip(), held.group(3)
            raw = (source not in ("this", "nullptr") and CHECKED_SOURCE.fullmatch(source)) or LIST_SOURCE.fullmatch(source)
            if raw and not tested(name, rest.split("->")[0]) and re.search(rf"\b{name}\s*->", rest + "\n" + following):
                yield f"{path}:{number}: `{name}` is held raw by the `if` and dereferenced untested"
    yield from parameter_findings(path, text, managed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    sources = {}
    for path in script_sources(args.root):
        with open(path, encoding="utf-8") as f:
            sources[os.path.relpath(path, args.root)] = f.read()
    # The managed classes come from every managed source, the engine's bindings and the runtime's too.
    names, aliases = set(), []
    for top in ("Host/ManagedRuntime", "Managed", "Samples"):
        for folder, _, files in os.walk(os.path.join(args.root, top)):
            for name in files:
                if name.endswith(SOURCE_SUFFIXES):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        declared, named = managed_classes(f.read())
                    names |= declared
                    aliases += named
    managed = with_aliases(names, aliases)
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
        found.extend(findings(path, text, checked, managed))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
