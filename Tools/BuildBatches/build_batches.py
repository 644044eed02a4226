#!/usr/bin/env python3
"""Splits a target's sources into batches whose files cannot clash.

A batch compiles several sources as one: names each file keeps to itself (anonymous
namespaces, statics, file-scope helpers, macros left defined, using-directives) would meet. Each
file's file-scope names are read with a light scan, and a file joins the first batch that shares
none of them; a file whose scan cannot be trusted stays on its own.

  build_batches.py --batch N --targets LIST --out FILE [--cache FILE]
reads "target;source" lines and writes "target;group;source" lines, one per batched file.
"""
import argparse
import json
import os
import re
import sys

SCAN_VERSION = 7  # kept in the cache: a new scan rule reads every file again

KEYWORDS = set('''alignas alignof asm auto bool break case catch char char8_t char16_t char32_t class
    concept const consteval constexpr constinit const_cast continue co_await co_return co_yield decltype
    default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
    inline int long mutable namespace new noexcept nullptr operator private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
    template this thread_local throw true try typedef typeid typename union unsigned using virtual void
    volatile wchar_t while final override'''.split())

TOKEN = re.compile(r'''
    (//[^\n]*|/\*.*?\*/|R"(?P<delimiter>[^(\s"\\]{0,16})\(.*?\)(?P=delimiter)"|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (^[ \t]*\#(?:[^\n\\]|\\.)*)
  | ([A-Za-z_]\w*)
  | (::|[{}()\[\];=,<>:])
''', re.S | re.M | re.X)


def tokens(text):
    """(kind, text) of each token outside comments and string literals."""
    for skipped, _, directive, ident, punct in TOKEN.findall(text):
        if directive:
            yield 'directive', directive
        elif ident:
            yield 'ident', ident
        elif punct:
            yield 'punct', punct


def file_names(text):
    """(declared, macros, trusted, includes, directives): the file-scope names the file declares
    (an unscoped enum's values among them), the macros it leaves defined, whether the scan
    understood the file's braces, the headers it includes with quotes and its file-scope
    using-directives."""
    declared = set()
    directives = set()
    macros = set()
    includes = []
    # Braces that open a namespace keep the file scope; every other brace opens a body. A body
    # opened inside parentheses (a braced argument) is part of the statement around it.
    stack = []
    statement = []  # the file-scope tokens of the declaration being read
    paren = 0
    pending_namespace = False
    previous = ''
    for kind, value in tokens(text):
        before, previous = previous, value
        if stack and stack[-1] == 'enum' and kind == 'ident' and before in ('{', ','):
            declared.add(value)
        if kind == 'directive':
            words = value.lstrip()[1:].split()
            if len(words) >= 2 and words[0] == 'define':
                macros.add(re.match(r'\w+', words[1]).group(0))
            elif len(words) >= 2 and words[0] == 'undef':
                macros.discard(words[1])
            elif words and words[0].startswith('include'):
                quoted = re.search(r'"([^"]+)"', value)
                if quoted:
                    includes.append(quoted.group(1))
            continue
        at_file_scope = all(entry == 'namespace' for entry in stack)
        if kind == 'punct' and value == '{':
            if not at_file_scope:
                stack.append('body')
            elif pending_namespace and paren == 0:
                stack.append('namespace')
                statement = []
            elif paren == 0:
                declared.update(declared_in(statement + ['{']))
                unscoped_enum = statement[:1] == ['enum'] and statement[1:2] not in (['class'], ['struct'])
                stack.append('enum' if unscoped_enum else 'body')
                statement = []
            else:
                stack.append('argument')
            pending_namespace = False
            continue
        if kind == 'punct' and value == '}':
            if not stack:
                return declared, sorted(macros), False, includes, sorted(directives)
            stack.pop()
            if all(entry == 'namespace' for entry in stack) and paren == 0:
                statement = []
            continue
        if not at_file_scope:
            continue
        if value == 'namespace' and paren == 0:
            pending_namespace = True
        if kind == 'punct' and value in '([':
            paren += 1
        elif kind == 'punct' and value in ')]':
            paren = max(0, paren - 1)
        if kind == 'punct' and value == ';' and paren == 0:
            # A macro's use without its own semicolon runs into the statement after it.
            directive = [i for i in range(len(statement) - 1) if statement[i:i + 2] == ['using', 'namespace']]
            if directive:
                directives.add(''.join(statement[directive[0] + 2:]))
            else:
                declared.update(declared_in(statement + [';']))
            pending_namespace = False
            statement = []
            continue
        statement.append(value)
    return declared, sorted(macros), not stack and paren == 0, includes, sorted(directives)


def declared_in(statement):
    """The unqualified names a file-scope declaration introduces: the name before its parameter
    list, initialiser or end, each declarator's, and the name after class/struct/enum/union,
    concept or an alias's using."""
    names = set()
    angle = 0
    i = 0
    while i < len(statement):
        value = statement[i]
        previous = statement[i - 1] if i > 0 else ''
        unqualified = is_name(previous) and (i < 2 or statement[i - 2] not in ('::', 'operator', '~'))
        if value == '<' and i > 0 and previous != 'operator':
            angle += 1
        elif value == '>' and angle > 0:
            angle -= 1
        elif angle > 0:
            pass
        elif value == '(':
            if i == 1:
                # A macro's use (TEST, a registration) makes names of its own; one without a
                # semicolon runs into the declaration after it.
                depth = 0
                for j in range(i, len(statement)):
                    depth += {'(': 1, ')': -1}.get(statement[j], 0)
                    if depth == 0:
                        break
                rest = statement[j + 1:]
                if rest and re.fullmatch(r'[A-Za-z_]\w*', rest[0]):
                    names |= declared_in(rest)
                break
            if unqualified:
                names.add(previous)
                break
            # A parenthesised declarator or a function type: skip to its end.
            depth = 0
            while i < len(statement):
                depth += {'(': 1, ')': -1}.get(statement[i], 0)
                if depth == 0:
                    break
                i += 1
        elif value in ('=', '{', ';', '[', ','):
            if unqualified:
                names.add(previous)
            if value in ('{', ';'):
                break
            if value == '=':
                # The initialiser runs to the next declarator, if any.
                depth = 0
                while i + 1 < len(statement) and not (depth == 0 and statement[i + 1] == ','):
                    i += 1
                    depth += {'(': 1, ')': -1, '[': 1, ']': -1}.get(statement[i], 0)
            if value == '[':
                while i < len(statement) and statement[i] != ']':
                    i += 1
        elif value in ('class', 'struct', 'enum', 'union', 'concept', 'namespace'):
            j = i + 1
            while j < len(statement) and statement[j] in ('class', 'struct'):
                j += 1
            if j < len(statement) and is_name(statement[j]):
                names.add(statement[j])
                if statement[j + 1:j + 2] != ['::']:
                    break
        elif value == 'using' and i + 2 < len(statement) and statement[i + 2] == '=':
            names.add(statement[i + 1])
            break
        i += 1
    return names


def is_name(value):
    return re.fullmatch(r'[A-Za-z_]\w*', value) is not None and value not in KEYWORDS


class Scanner:
    """Each file's scan, and the names the project headers it includes declare, from the cache
    while a file is unchanged."""

    def __init__(self, root, cache):
        self.root = root
        self.cache = cache
        self.scanned = {}
        self.reached = {}

    def scan(self, path):
        if path in self.scanned:
            return self.scanned[path]
        stat = os.stat(path)
        key = f'{SCAN_VERSION}:{stat.st_mtime_ns}:{stat.st_size}'
        entry = self.cache.get(path)
        if entry is None or entry[0] != key:
            with open(path, encoding='utf-8', errors='replace') as text:
                declared, macros, trusted, includes, directives = file_names(text.read())
            entry = self.cache[path] = [key, sorted(declared), macros, trusted, includes, directives]
        result = self.scanned[path] = (set(entry[1]), set(entry[2]), entry[3], entry[4], set(entry[5]))
        return result

    def resolve(self, including, name):
        for base in (self.root, os.path.dirname(including)):
            path = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(path):
                return path
        return None

    def reachable(self, path):
        """(names, macros, headers): every name the project headers the file includes, however
        deep, declare, the macros they define, and those headers."""
        if path in self.reached:
            return self.reached[path]
        seen = set()
        names = set()
        macros = set()
        pending = [path]
        while pending:
            current = pending.pop()
            if current in seen:
                continue
            seen.add(current)
            declared, defined, _, includes, _ = self.scan(current)
            if current != path:
                names |= declared
                macros |= defined
            for name in includes:
                header = self.resolve(current, name)
                if header is not None and not header.endswith('.def'):
                    pending.append(header)
        seen.discard(path)
        self.reached[path] = names, macros, seen
        return names, macros, seen


class Batch:
    """The names a batch's files declare (their own, and with their headers'), the macros
    their headers define, the headers they include and the using-directives they leave."""

    def __init__(self):
        self.count = 0
        self.own = set()
        self.every = set()
        self.macros = set()
        self.headers = set()
        self.directives = set()

    def admits(self, file):
        own, every, macros, headers, directives = file
        if self.every & own or self.own & every or self.macros & every or macros & self.every:
            return False
        # A using-directive of an earlier file reaches this one and every header it is the first
        # to include: it may come only if it says the same itself and brings no new header. One of
        # its own would meet what the earlier files' headers declare: only headers it includes too.
        if self.directives and not (directives >= self.directives and headers <= self.headers):
            return False
        return not directives or self.headers <= headers

    def add(self, file):
        own, every, macros, headers, directives = file
        self.count += 1
        self.own |= own
        self.every |= every
        self.macros |= macros
        self.headers |= headers
        self.directives |= directives


def assign(sources, batch, scanner):
    """[(group, source)] for the sources that are batched; the others are left out. A file joins
    the first open batch where none of its own names is a name the batch's files or their headers
    declare, none of the names its headers declare is one of the batch's own, and no macro of
    either's headers meets a name of the other's; one that leaves a macro defined closes its
    batch."""
    batches = []  # the open batches; None once closed
    result = []
    for source in sources:
        own, left_defined, trusted, _, directives = scanner.scan(source)
        if not trusted:
            continue
        declared_by_headers, macros, headers = scanner.reachable(source)
        # What the file defines of what its headers declare is shared, not its own.
        own = own - declared_by_headers
        file = (own, own | declared_by_headers, macros, headers, directives)
        for index, open_batch in enumerate(batches):
            if open_batch is not None and open_batch.admits(file):
                break
        else:
            index = len(batches)
            open_batch = Batch()
            batches.append(open_batch)
        open_batch.add(file)
        result.append((index, source))
        if left_defined or open_batch.count == batch:
            batches[index] = None
    return result


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--batch', type=int, default=8)
    parser.add_argument('--targets', required=True, help='"target;source" lines, in each target\'s order')
    parser.add_argument('--out', required=True)
    parser.add_argument('--cache', help='a file keeping each source\'s scan between runs')
    parser.add_argument('--root', required=True, help='the folder project includes are relative to')
    args = parser.parse_args(argv)
    cache = {}
    if args.cache and os.path.exists(args.cache):
        with open(args.cache, encoding='utf-8') as kept:
            cache = json.load(kept)
    before = json.dumps(cache)
    scanner = Scanner(args.root, cache)
    targets = {}
    with open(args.targets, encoding='utf-8') as listed:
        for line in listed:
            target, _, source = line.rstrip('\n').partition(';')
            targets.setdefault(target, []).append(source)
    # A source compiled into several targets keeps one set of properties: it stays apart.
    owners = {}
    for target, sources in targets.items():
        for source in sources:
            owners[source] = owners.get(source, 0) + 1
    with open(args.out, 'w', encoding='utf-8') as out:
        for target, sources in targets.items():
            for group, source in assign([s for s in sources if owners[s] == 1], args.batch, scanner):
                out.write(f'{target};{group};{source}\n')
    if args.cache and json.dumps(cache) != before:
        with open(args.cache, 'w', encoding='utf-8') as kept:
            json.dump(cache, kept)
    return 0


if __name__ == '__main__':
    sys.exit(main())
