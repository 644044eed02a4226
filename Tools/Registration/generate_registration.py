#!/usr/bin/env python3
"""Writes the build's registration code from the registration macros in its sources.

library:    one library's Register<Library>() (its managed classes and wrapper bindings, its
            start-up work and nodes), its internal-call list when it has one, and a manifest of
            the engine classes and modules it defines.
executable: the lists one executable runs at start-up: RegisterAllClasses and RegisterModuleList
            over every library it links (from their manifests) and its own sources, in the order
            of RegistrationOrder.txt, and RegisterBuild, which runs them all once.
"""
import argparse
import functools
import os
import re
import sys



def read_not_library_code(path=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "NotLibraryCode.txt")):
    """The pattern of the files under a library's folders that the build leaves out of it."""
    with open(path) as pattern:
        return re.compile(next(line.strip() for line in pattern if line.strip() and not line.startswith("#")))


SKIPPED = read_not_library_code()

# Engine classes: the identifier the registration function is named after, and the class name.
CLASS_MARKERS = [
    (re.compile(r"\bVX_IMPLEMENT_OBJECT\(\s*[\w:]+\s*,\s*(\w+)\s*,"), lambda m: (m.group(1), m.group(1))),
    (re.compile(r"\bVX_IMPLEMENT_OBJECT_OWN_RECORD\(\s*(\w+)\s*,\s*\"(\w+)\""), lambda m: (m.group(1), m.group(2))),
    (re.compile(r"\bVX_IMPLEMENT_OBJECT_WITH_RECORD\(\s*(\w+)\s*,\s*[\w:]+\s*,\s*[\w:]+\s*,\s*\"(\w+)\""), lambda m: (m.group(1), m.group(2))),
    (re.compile(r"\bVX_REGISTER_CLASS_FUNCTION\(\s*(\w+)\s*\)"), lambda m: (m.group(1), m.group(1))),
]
# Start-up work: a unit's own (VX_REGISTER_AT_START) and its runtime init/clean-up nodes.
START_MARKER = re.compile(r"\b(?:VX_REGISTER_AT_START\(\s*(\w+)\s*\)|REGISTER_RUNTIME_INIT_CLEANUP\(\s*(\w+)\s*,)")
# A type the serializer may save (VX_SERIALIZABLE): admitted at start-up like a unit's own work.
SERIALIZABLE_MARKER = re.compile(r"\bVX_SERIALIZABLE\(\s*(\w+)\s*\)")
MODULE_MARKER = re.compile(r"\bVX_REGISTER_MODULE\(\s*(\w+)\s*\)")
# A class's per-back-end transfer entry points (IMPLEMENT_OBJECT_SERIALIZE), registered with the
# unit's start-up work; the table they join is keyed by type, so their order does not matter.
TRANSFER_MARKER = re.compile(r"\bIMPLEMENT_OBJECT_SERIALIZE\(\s*(\w+)\s*\)")
# Managed classes describe themselves where their header is included; the library's
# registration includes each such header so none is left out of the link.
MANAGED_MARKER = re.compile(
    r"\b(VX_CLASS|VX_CLASS_WITH|VX_STRUCT|VX_ENUM|VX_INTERFACE|VX_GENERIC_DEFINITION|VX_EXCEPTION_CLASS|VX_NESTED_ENUM_REGISTER|VX_MANAGED_ICALL)\(|\bClassRegistrar\s+\w+\s*\{")


def code_lines(path):
    """The file's lines without comments and macro definitions (with their continuations)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    lines, in_define = [], False
    for line in text.split("\n"):
        stripped = line.strip()
        if in_define or stripped.startswith("#define"):
            in_define = stripped.endswith("\\")
            continue
        lines.append(re.sub(r"//.*", "", line))
    return "\n".join(lines)


def scan(path):
    text = code_lines(path)
    classes = []
    for pattern, pick in CLASS_MARKERS:
        classes += [(m.start(), pick(m)) for m in pattern.finditer(text)]
    classes = [c for _, c in sorted(classes)]
    starts = ["VxRegisterAtStart_" + a if a else "VxRegisterRuntimeInit_" + n for a, n in START_MARKER.findall(text)]
    starts += ["VxRegisterAtStart_Serializable_" + name for name in SERIALIZABLE_MARKER.findall(text)]
    starts += object_transfer_registrations(text)
    return classes, starts, MODULE_MARKER.findall(text), bool(MANAGED_MARKER.search(text))


def object_transfer_registrations(text):
    return ["VxRegisterObjectTransfers_" + klass for klass in TRANSFER_MARKER.findall(text)]


def collect(root, dirs, extensions, skipped_dirs=()):
    """The files under the folders, without those of folders that are libraries of their own."""
    found = []
    skipped = [os.path.join(root, s) for s in skipped_dirs]
    for d in dirs:
        for base, subfolders, files in os.walk(os.path.join(root, d)):
            subfolders[:] = [f for f in subfolders if os.path.join(base, f) not in skipped]
            for name in files:
                path = os.path.join(base, name)
                if os.path.splitext(name)[1] in extensions and not SKIPPED.search(path.replace(os.sep, "/")):
                    found.append(path)
    return sorted(found)


# ---- Managed classes, wrapper bindings and internal calls ----
# Each declaration becomes one line of its library's Register<Library>(), in source order, with
# the C++ name worked out from the namespaces and classes around it. Template classes are left
# out: their instances are described when first named.
MANAGED_IN_CLASS = re.compile(r"\b(VX_CLASS|VX_CLASS_WITH|VX_STRUCT|VX_INTERFACE)\(\s*(\w+)")
MANAGED_AT_NAMESPACE = re.compile(r"\b(VX_ENUM|VX_EXCEPTION_CLASS|VX_NESTED_ENUM_DESCRIBE|VX_GENERIC_DEFINITION|VX_MANAGED_ICALL)\(\s*(\w+)")
INTERNAL_CALL = re.compile(r'\bVX_INTERNAL_CALL\(\s*"([^"]*)"\s*,\s*([\w:]+)\s*\)')
# A class may carry attributes before its name ("class [[deprecated(...)]] Name", or the
# compilers' "__attribute__((deprecated(...)))").
CLASS_ATTRIBUTE = r"(?:\[\[[^\]]*\]\]\s*|__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)\s*)"
SCOPE_TOKEN = re.compile(r"\btemplate\s*<|\bnamespace\s+(?:([\w:]+)\s*)?\{|\b(?:class|struct|union)\s+" + CLASS_ATTRIBUTE + r"*(\w+)\b[^;{}()]*\{|[{};]")


def masked(text):
    """The text with string and character literals blanked, so their braces do not count."""
    return re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])+\'', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', text)


def angle_group(text, at):
    """The text of the <...> group opening at `at` (whitespace dropped), or "" when none opens there."""
    i = at
    while i < len(text) and text[i].isspace():
        i += 1
    if i >= len(text) or text[i] != "<":
        return ""
    depth, start = 0, i
    while i < len(text):
        depth += {"<": 1, ">": -1}.get(text[i], 0)
        i += 1
        if depth == 0:
            break
    return re.sub(r"\s+", "", text[start:i])


def scopes_at(text, positions):
    """For each position, the enclosing scopes as (kind, name, templated): kind is namespace,
    type or other (a function body, an initialiser). An explicit specialisation ("template <>")
    is not templated: its name carries its arguments."""
    wanted = sorted(set(positions))
    found, stack, templated, pos, w = {}, [], False, 0, 0
    while True:
        m = SCOPE_TOKEN.search(text, pos)
        end = m.start() if m else len(text)
        while w < len(wanted) and wanted[w] < end:
            found[wanted[w]] = list(stack)
            w += 1
        if not m:
            return found
        token = m.group(0)
        if token.startswith("template"):
            depth, i = 1, m.end()
            while i < len(text) and depth:
                depth += {"<": 1, ">": -1}.get(text[i], 0)
                i += 1
            templated = text[m.end():i - 1].strip() != "" or "specialised"
            pos = i
            continue
        if token.startswith("namespace"):
            stack.append(("namespace", m.group(1) or "", False))
        elif m.group(2):
            name = m.group(2)
            if templated == "specialised":
                name += angle_group(text, m.end(2))
                templated = False
            stack.append(("type", name, templated))
        elif token == "{":
            stack.append(("other", "", False))
        elif token == "}" and stack:
            stack.pop()
        templated = False
        pos = m.end()


def qualified(path, scopes, what):
    names = []
    for kind, name, templated in scopes:
        if templated:
            return None
        if kind == "other" or (kind == "namespace" and not name):
            sys.exit("%s: %s is declared where no other unit can name it" % (path, what))
        names.append(name)
    return "::" + "::".join(names) if names else ""


# Macros a header defines: those that declare a class named by one of their parameters, and
# lists that apply a macro to each of their entries (X-macros).
MACRO_DEFINITION = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", re.M)


def call_arguments(text, at):
    """The arguments of the call whose "(" is at `at`, split at top-level commas."""
    depth, args, start = 0, [], at + 1
    for i in range(at, len(text)):
        if text[i] in "([{":
            depth += 1
        elif text[i] in ")]}":
            depth -= 1
            if depth == 0:
                return [a.strip() for a in args + [text[start:i]]]
        elif text[i] == "," and depth == 1:
            args.append(text[start:i])
            start = i + 1
    return []


@functools.lru_cache(maxsize=None)
def header_macros(path):
    """({macro: (position of the class's name among its parameters, the namespaces the macro's
    own text opens around the class)}, {list macro: (its parameter, its body)})."""
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    declaring, lists = {}, {}
    for m in MACRO_DEFINITION.finditer(raw):
        params = [p.strip() for p in m.group(2).split(",")]
        body = masked(m.group(3).replace("\\\n", "\n"))
        if len(params) == 1 and re.search(r"\b%s\(" % re.escape(params[0]), body):
            lists[m.group(1)] = (params[0], body)
        mark = re.search(r"\b(?:VX_CLASS|VX_CLASS_WITH|VX_STRUCT|VX_INTERFACE)\(\s*(\w+)", body)
        if not mark or mark.group(1) not in params:
            continue
        scopes = scopes_at(body, [mark.start()])[mark.start()]
        if scopes and scopes[-1][:2] == ("type", mark.group(1)) and all(kind == "namespace" and name for kind, name, _ in scopes[:-1]):
            declaring[m.group(1)] = (params.index(mark.group(1)), [name for _, name, _ in scopes[:-1]])
    return declaring, lists


def macro_declarations(path, text, elsewhere=None):
    """(position, macro, C++ name within the macro's own namespaces) of each class the header
    declares through a macro, its own or one of `elsewhere` (the declaring macros of the other
    headers scanned with it), used directly or through a list."""
    declaring, lists = header_macros(path)
    declaring = {**(elsewhere or {}), **declaring}
    declaring = {name: how for name, how in declaring.items() if not MANAGED_AT_NAMESPACE.match(name + "(X")}
    found = []
    if not declaring:
        return found
    for m in re.finditer(r"\b(%s)\(" % "|".join(sorted(declaring) + sorted(lists)), text):
        args = call_arguments(text, m.end() - 1)
        if m.group(1) in declaring:
            entries = [(m.group(1), args)]
        elif len(args) == 1 and args[0] in declaring:
            param, body = lists[m.group(1)]
            entries = [(args[0], call_arguments(body, e.end() - 1)) for e in re.finditer(r"\b%s\(" % re.escape(param), body)]
        else:
            continue
        for macro, entry_args in entries:
            index, spaces = declaring[macro]
            if index < len(entry_args) and re.fullmatch(r"\w+", entry_args[index]):
                found.append((m.start(), macro, "::".join(spaces + [entry_args[index]])))
    return found


def scan_managed(path, elsewhere=None):
    """The registration lines of a header's managed declarations, its internal calls as
    (managed name, native function), and the C++ names of the classes it declares whose
    description the registration defines (VX_DEFINE_DESCRIPTION): those no unit of their own
    describes, which are every class of a header but the instances of class templates."""
    code = code_lines(path)
    text = masked(code)
    marks = [(m.start(), "in-class", m.group(1), m.group(2)) for m in MANAGED_IN_CLASS.finditer(text)]
    marks += [(at, "macro", macro, name) for at, macro, name in macro_declarations(path, text, elsewhere)]
    marks += [(m.start(), "at-namespace", m.group(1), m.group(2)) for m in MANAGED_AT_NAMESPACE.finditer(text)]
    marks += [(m.start(), "internal-call", m.group(1), m.group(2)) for m in INTERNAL_CALL.finditer(code)]
    marks.sort()
    scopes = scopes_at(text, [at for at, _, _, _ in marks])
    lines, calls, described = [], [], []
    for at, where, macro, name in marks:
        enclosing = scopes[at]
        if where == "in-class":
            if not enclosing or enclosing[-1][0] != "type" or re.sub(r"<.*", "", enclosing[-1][1]) != name:
                sys.exit("%s: %s(%s) is not inside the class %s" % (path, macro, name, name))
            cpp = qualified(path, enclosing, "the managed class " + name)
            if cpp:
                described.append(cpp)
                # An explicit specialisation is described when first named, as it always was.
                if enclosing[-1][1] == name:
                    lines.append("::vexrt::ClassOf<%s>();" % cpp)
            continue
        if enclosing and enclosing[-1][0] != "namespace":
            sys.exit("%s: %s is not at namespace scope" % (path, macro))
        prefix = qualified(path, enclosing, name) if enclosing else ""
        if prefix is None:
            continue
        if where == "macro":
            # Registered like any other, so a look-up by name finds it before anything names it.
            described.append("%s::%s" % (prefix, name))
            lines.append("::vexrt::ClassOf<%s::%s>();" % (prefix, name))
            continue
        if macro == "VX_EXCEPTION_CLASS":
            described.append("%s::%s" % (prefix, name))
        if where == "internal-call":
            calls.append((macro, "%s::%s" % (prefix, name)))
        elif macro == "VX_GENERIC_DEFINITION":
            lines.append("::vexrt::DescribeOnce(&%s::%s, &%s::VxDescribeGeneric_%s);" % (prefix, name, prefix, name))
        elif macro == "VX_MANAGED_ICALL":
            lines.append("DeclareManagedInternalCall(%s::%s_Declaration);" % (prefix, name))
        else:
            lines.append("::vexrt::ClassOf<%s::%s>();" % (prefix, name))
    return lines, calls, described


QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def included_headers(root, headers):
    """The headers under the root that the given ones include, directly or through others, the
    given ones left out: a declaring macro may come from another library's header."""
    given = set(os.path.abspath(h) for h in headers)
    seen, pending = set(), list(given)
    while pending:
        path = pending.pop()
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in QUOTED_INCLUDE.findall(text):
            found = os.path.abspath(os.path.join(root, name))
            if found not in seen and found not in given and os.path.isfile(found):
                seen.add(found)
                pending.append(found)
    return sorted(seen)


def managed_registration(root, headers, owner, followed=None):
    """Includes, registration lines, internal calls and the definitions of descriptions of the
    given headers; a declaration or internal-call name met twice is refused. The other headers
    read for their macros are appended to `followed`."""
    includes, lines, calls, definitions = [], [], [], []
    # A class may be declared through a macro another of the headers defines, or one that a
    # header they include defines, in whichever library.
    elsewhere = {}
    outside = included_headers(root, headers)
    for path in outside + list(headers):
        elsewhere.update(header_macros(path)[0])
    if followed is not None:
        followed += [path for path in outside if header_macros(path)[0]]
    for path in headers:
        found, own_calls, described = scan_managed(path, elsewhere)
        if found or own_calls or described:
            includes.append(os.path.relpath(path, root).replace(os.sep, "/"))
        lines += found
        calls += own_calls
        definitions += ["VX_DEFINE_DESCRIPTION(%s)" % cpp for cpp in described]
    for what, items in (("managed declaration", lines), ("internal call", [name for name, _ in calls]), ("description", definitions)):
        seen = set()
        for item in items:
            if item in seen:
                sys.exit("%s: the %s %s is registered twice" % (owner, what, item))
            seen.add(item)
    return includes, lines, calls, definitions


def internal_call_order(calls):
    """Classes in ascending order of their full names compared without regard to case; each
    class's calls together, in source order."""
    return sorted(calls, key=lambda c: c[0].split("::")[0].lower())


def internal_call_function(library):
    return "VxInternalCalls_" + library


def internal_call_table(calls, library):
    """The library's internal calls with their registration routines; the executable merges the
    tables of the libraries it links into the build's one list."""
    out = ["// The internal calls of this library with their one registration routine.", "namespace", "{",
           "const InternalCallEntry kInternalCalls[] = {"]
    for name, function in internal_call_order(calls):
        out.append('    {"%s", reinterpret_cast<const void*>(&%s), &typeid(&%s), [] { RegisterInternalCall("%s", &%s); }},'
                   % (name, function, function, name, function))
    out += ["};", "} // namespace", "",
            "const InternalCallEntry* %s(size_t& count)" % internal_call_function(library), "{",
            "    count = sizeof(kInternalCalls) / sizeof(kInternalCalls[0]);", "    return kInternalCalls;", "}", ""]
    return out


# The library whose registration routine reads the build's internal-call list.
INTERNAL_CALL_READER = "vx_scripting"


def merged_internal_call_list(libraries):
    """The build's internal-call list: the libraries' tables in build order, ordered by class as
    each library orders its own."""
    out = ['#include <algorithm>', '#include <vector>',
           '#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"', ""]
    if not libraries:
        # A build without internal calls still has its (empty) list: the reader is linked in
        # whenever a batch holding it is.
        return out + ["const InternalCallEntry* GetInternalCallEntries() { return nullptr; }",
                      "size_t GetInternalCallCount() { return 0; }", ""]
    out += ["const InternalCallEntry* %s(size_t& count);" % internal_call_function(lib) for lib in libraries]
    out += ["", "namespace", "{", "const std::vector<InternalCallEntry>& MergedInternalCalls()", "{",
            "    static const std::vector<InternalCallEntry> merged = [] {",
            "        std::vector<InternalCallEntry> all;",
            "        size_t count = 0;"]
    for lib in libraries:
        out += ["        {", "            const InternalCallEntry* entries = %s(count);" % internal_call_function(lib),
                "            all.insert(all.end(), entries, entries + count);", "        }"]
    # The class part of each name (up to its first "::") compared in place, without regard to
    # case: a copied key for each comparison made the sort most of the registration's cost.
    out += ["        // Names are ASCII: case is folded as the \"C\" locale folds it.",
            "        auto lower = [](char c) { return (unsigned char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };",
            "        auto before = [&](const InternalCallEntry& a, const InternalCallEntry& b) {",
            "            for (const char *x = a.name, *y = b.name;; ++x, ++y)",
            "            {",
            "                const bool xEnd = *x == '\\0' || (x[0] == ':' && x[1] == ':');",
            "                const bool yEnd = *y == '\\0' || (y[0] == ':' && y[1] == ':');",
            "                if (xEnd || yEnd)",
            "                    return xEnd && !yEnd;",
            "                const unsigned char cx = lower(*x), cy = lower(*y);",
            "                if (cx != cy)",
            "                    return cx < cy;",
            "            }",
            "        };",
            "        std::stable_sort(all.begin(), all.end(), before);",
            "        return all;",
            "    }();",
            "    return merged;",
            "}", "} // namespace", "",
            "const InternalCallEntry* GetInternalCallEntries() { return MergedInternalCalls().data(); }",
            "size_t GetInternalCallCount() { return MergedInternalCalls().size(); }", ""]
    return out


def test_side_headers(root, sources, library_dirs=()):
    """The headers no library registers that an executable's own sources include, directly or
    through each other: those of Tests and Fuzz folders and those outside every library's folders
    (a benchmark's)."""
    found, queue = set(), list(sources)
    while queue:
        path = queue.pop()
        try:
            text = code_lines(path)
        except OSError:
            continue
        for include in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
            full = os.path.join(root, include)
            own = SKIPPED.search("/" + include) or not any(include.startswith(d + "/") for d in library_dirs)
            if own and os.path.isfile(full) and full not in found:
                found.add(full)
                queue.append(full)
    return sorted(found)


def function_name(library):
    return "Register" + "".join(part[:1].upper() + part[1:] for part in library.split("_"))


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read_order(path):
    modules, classes = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "module" and len(words) == 2:
                modules.append(words[1])
            elif words[0] == "class" and len(words) == 3:
                classes.append((words[2], words[1]))
            else:
                sys.exit("%s: cannot read \"%s\"" % (path, line.strip()))
    return modules, classes


def in_order(names, listed):
    """The names in the listed order first, then the others sorted."""
    rank = {name: i for i, name in enumerate(listed)}
    return sorted(names, key=lambda n: (0, rank[n], "") if n in rank else (1, 0, n))


# The registration names every class, obsolete ones too: their notices are for the code that uses them.
NAMES_OBSOLETE_CLASSES = ["#pragma GCC diagnostic ignored \"-Wdeprecated-declarations\"", ""]


def library(args):
    root = os.path.abspath(args.source_root)
    classes, nodes, modules, headers = [], [], [], []
    for path in collect(root, args.dirs, {".cpp", ".c"}, args.skip_dirs):
        c, n, m, _ = scan(path)
        classes += c
        nodes += n
        modules += m
    followed = []
    headers, managed, calls, definitions = managed_registration(root, collect(root, args.dirs, {".h"}, args.skip_dirs), args.name, followed)
    if args.depfile:
        # The build reruns this when another library's declaring macro changes. The tool itself
        # is always listed: the build takes an empty depfile for a missing one and reruns.
        deps = " ".join(path.replace(" ", "\\ ") for path in followed + [os.path.abspath(__file__)])
        os.makedirs(os.path.dirname(os.path.abspath(args.depfile)), exist_ok=True)
        with open(args.depfile, "w") as f:
            f.write("%s: %s\n" % (args.out, deps))

    out = ["// Generated from the registration macros of %s's sources; do not edit." % args.name, ""]
    out += NAMES_OBSOLETE_CLASSES
    out += ['#include "%s"' % h for h in headers]
    if headers:
        out.append("")
    out += definitions
    if definitions:
        out.append("")
    out += ['extern "C" void %s();' % n for n in nodes]
    out += ["", "void %s()" % function_name(args.name), "{"]
    out += ["    %s" % line for line in managed]
    out += ["    %s();" % n for n in nodes]
    out += ["}", ""]
    if calls:
        out += internal_call_table(calls, args.name)
    write_if_changed(args.out, "\n".join(out))

    manifest = ["library %s" % args.name]
    if calls:
        manifest.append("internal-calls")
    manifest += ["class %s %s" % c for c in classes]
    manifest += ["module %s" % m for m in modules]
    write_if_changed(args.manifest, "\n".join(manifest) + "\n")


def executable(args):
    order_modules, order_classes = read_order(args.order)
    module_of = dict(order_classes)
    with open(args.libraries, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    build_order = [row[0] for row in rows]
    library_dirs = [d for row in rows if len(row) > 1 for d in row[1].split(";") if d]
    rank = {lib: i for i, lib in enumerate(build_order)}
    manifests = sorted(args.manifests, key=lambda p: rank.get(os.path.basename(p).split(".")[0], len(rank)))
    libraries, classes, modules, nodes, calling = [], [], [], [], []
    for path in manifests:
        with open(path, encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if words[0] == "library":
                    libraries.append(words[1])
                elif words[0] == "internal-calls":
                    calling.append(libraries[-1])
                elif words[0] == "class":
                    classes.append((words[1], words[2]))
                elif words[0] == "module":
                    modules.append(words[1])
    for path in sorted(args.sources):
        c, n, m, _ = scan(path)
        classes += c
        nodes += n
        modules += m

    name_of = {}
    for ident, name in classes:
        if ident in name_of:
            sys.exit("%s: the engine class registration %s is defined twice" % (args.name, ident))
        name_of[ident] = name
    # In the order of their class names (a test's fake may stand in for a listed class).
    rank = {name: i for i, (name, _) in enumerate(order_classes)}
    idents = sorted(name_of, key=lambda i: (0, rank[name_of[i]], i) if name_of[i] in rank else (1, 0, name_of[i] + " " + i))
    for duplicates in (modules, nodes):
        if len(set(duplicates)) != len(duplicates):
            sys.exit("%s: a registration is defined twice: %s" % (args.name, sorted(duplicates)))

    own_headers, own_managed, own_definitions = [], [], []
    if args.source_root:
        root = os.path.abspath(args.source_root)
        own_headers, own_managed, _, own_definitions = managed_registration(root, test_side_headers(root, args.sources, library_dirs), args.name)

    out = ["// Generated for %s from the registration macros of the libraries it links and its own" % args.name,
           "// sources, in the order of Tools/Registration/RegistrationOrder.txt; do not edit.", ""]
    out += NAMES_OBSOLETE_CLASSES
    out += ['#include "%s"' % h for h in own_headers]
    out += own_definitions
    out += ["void %s();" % function_name(lib) for lib in libraries]
    out += ['extern "C" void VxRegisterClass_%s(const char* module);' % i for i in idents]
    out += ['extern "C" void %s();' % n for n in nodes]
    out += ["", "// Every engine class of this build with its module, once, before type indices are assigned.",
            "void RegisterAllClasses()", "{", "    static bool registered = false;", "    if (registered)",
            "        return;", "    registered = true;"]
    out += ['    VxRegisterClass_%s("%s");' % (i, module_of.get(name_of[i], "Core")) for i in idents]
    out += ["}", ""]
    if modules:
        ordered = in_order(modules, order_modules)
        out += ["class ModuleRegistry;"]
        out += ['extern "C" void VxRegisterModule_%s(ModuleRegistry& registry);' % m for m in ordered]
        out += ["", "// Every module of this build, in the order of the module list.",
                "void RegisterModuleList(ModuleRegistry& registry)", "{"]
        out += ["    VxRegisterModule_%s(registry);" % m for m in ordered]
        out += ["}", ""]
    out += ["// The libraries' registrations in the order they build, then the classes; once per process.",
            "void RegisterBuild()", "{", "    static bool registered = false;", "    if (registered)",
            "        return;", "    registered = true;"]
    out += ["    %s();" % function_name(lib) for lib in libraries]
    out += ["    %s" % line for line in own_managed]
    out += ["    %s();" % n for n in nodes]
    out += ["    RegisterAllClasses();", "}", ""]
    if calling or INTERNAL_CALL_READER in libraries:
        out += merged_internal_call_list(calling)
    write_if_changed(args.out, "\n".join(out))


def module_names(args):
    order_modules, _ = read_order(args.order)
    listed = [m for m in order_modules if m not in ("Placeholder", "Shared")]
    write_if_changed(args.out, "".join('"%s",\n' % m for m in listed))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    sub = parser.add_subparsers(dest="mode", required=True)
    lib = sub.add_parser("library")
    lib.add_argument("--name", required=True)
    lib.add_argument("--source-root", required=True)
    lib.add_argument("--dirs", nargs="+", required=True)
    lib.add_argument("--skip-dirs", nargs="*", default=[])  # nested folders that are libraries of their own
    lib.add_argument("--out", required=True)
    lib.add_argument("--manifest", required=True)
    lib.add_argument("--depfile")
    exe = sub.add_parser("executable")
    exe.add_argument("--name", required=True)
    exe.add_argument("--order", required=True)
    exe.add_argument("--libraries", required=True)
    exe.add_argument("--manifests", nargs="*", default=[])
    exe.add_argument("--sources", nargs="*", default=[])
    exe.add_argument("--source-root")  # registers the managed declarations of the test-side headers the sources include
    exe.add_argument("--out", required=True)
    names = sub.add_parser("module-names")
    names.add_argument("--order", required=True)
    names.add_argument("--out", required=True)
    args = parser.parse_args()
    {"library": library, "executable": executable, "module-names": module_names}[args.mode](args)


if __name__ == "__main__":
    main()
