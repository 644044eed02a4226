#!/usr/bin/env python3
"""Where a build's time went, from the build folder's .ninja_log.

  python3 scripts/build-cost.py [BUILD]        summed time, per role and area, heaviest units
  python3 scripts/build-cost.py --total BUILD  one line: the summed compile and link time

The sum is of every step's own duration (not the wall clock), so it is the time the build
would take on one core. Only the latest run of each step counts.
"""
import argparse
import os
import re
import sys

BATCH_INCLUDE = re.compile(r'^#include\s+"([^"]+)"')
BATCH_SOURCE = re.compile(r'(^|/)batches/[^/]+/batch_\d+\.cpp$')  # written by cmake/VxBuildSpeed.cmake
SOURCE_SUFFIX = re.compile(r'\.(cpp|cc|cxx|c|hxx)\.(o|gch)$')


class Step:
    """One command ninja ran: its outputs share a start, an end and a command hash."""

    def __init__(self, start_ms, end_ms, outputs):
        self.seconds = (end_ms - start_ms) / 1000.0
        self.outputs = outputs
        self.kind, self.target, self.unit = classify(outputs[0])
        self.sources = []  # repository paths compiled by the step, filled in by attribute()
        self.role = 'other'
        self.area = '(none)'


def read_log(path):
    """The steps of the log, each with its latest duration."""
    latest = {}
    with open(path, encoding='utf-8', errors='replace') as log:
        header = log.readline()
        if not header.startswith('# ninja log v'):
            raise ValueError(f'{path}: not a ninja log')
        for line in log:
            fields = line.rstrip('\n').split('\t')
            if len(fields) != 5:
                continue
            start, end, _mtime, output, command_hash = fields
            # A later run of the same output replaces the earlier one.
            latest[output] = (int(start), int(end), command_hash)
    grouped = {}
    for output, key in latest.items():
        grouped.setdefault(key, []).append(output)
    return [Step(start, end, sorted(outputs, key=len)) for (start, end, _), outputs in grouped.items()]


def classify(output):
    """(kind, target, unit) of an output path; unit is the source path as the build names it."""
    match = re.search(r'(?:^|/)CMakeFiles/([^/]+)\.dir/(.+)$', output)
    if match and SOURCE_SUFFIX.search(match.group(2)):
        # A unit's object sits under its folder's CMakeFiles/<target>.dir/, with ".." as "__".
        relative = SOURCE_SUFFIX.sub(r'.\1', match.group(2)).replace('__/', '../')
        if output.endswith('.gch'):
            unit = re.sub(r'\.gch$', '', output)  # written into the build folder
        else:
            unit = os.path.normpath(os.path.join(output[:match.start()].lstrip('/'), relative))
        kind = 'pch' if output.endswith('.gch') else 'compile'
        return kind, match.group(1), unit
    name = os.path.basename(output)
    if name.endswith('.a') or name.endswith('.so'):
        return 'link', re.sub(r'^lib|\.(a|so)$', '', name), name
    if '.' not in name and 'CMakeFiles' not in output:
        return 'link', name, name
    return 'other', '', output


def role_of(target, sources):
    if target.startswith('vx_bench_') or any(s.startswith('Benchmarks/') for s in sources):
        return 'benchmarks'
    if re.search(r'(_tests|_replay|Fuzzer|_test_pch)$', target) \
            or any('/Tests/' in s or '/Fuzz/' in s or s.startswith('Tests/') for s in sources):
        return 'tests'
    return 'libraries'


def area_of(step, depth):
    """The folder most of the step's sources sit in, `depth` levels deep (Managed/Serializer)."""
    if not step.sources:
        return {'pch': '(precompiled headers)', 'link': '(links)'}.get(step.kind, '(generated)')
    counts = {}
    for source in step.sources:
        folder = '/'.join(source.split('/')[:-1][:depth]) or '.'
        counts[folder] = counts.get(folder, 0) + 1
    return max(sorted(counts), key=lambda folder: counts[folder])


def attribute(steps, build_dir, source_dir, depth=2):
    """Fills in each step's sources, role and area; a batch is read for what it includes."""
    for step in steps:
        if step.kind == 'compile':
            step.sources = unit_sources(step.unit, build_dir, source_dir)
        step.role = role_of(step.target, step.sources)
        step.area = area_of(step, depth)


def unit_sources(unit, build_dir, source_dir):
    """The repository files a compiled unit stands for: itself, or what a batch includes."""
    if os.path.exists(os.path.join(source_dir, unit)):
        return [unit]
    path = os.path.join(build_dir, unit)
    if not BATCH_SOURCE.search(unit) or not os.path.exists(path):
        return []
    found = []
    with open(path, encoding='utf-8', errors='replace') as text:
        for line in text:
            included = BATCH_INCLUDE.match(line.strip())
            if included:
                # Batches name their files from the tree's root.
                found.append(os.path.relpath(os.path.join(source_dir, included.group(1)), source_dir))
    return found


def total(steps, kinds=('compile', 'pch', 'link')):
    return sum(step.seconds for step in steps if step.kind in kinds)


def summary(steps):
    return (f'Summed compile and link time: {total(steps):,.0f} s '
            f'(compile {total(steps, ("compile", "pch")):,.0f} s, link {total(steps, ("link",)):,.0f} s; '
            f'every step {total(steps, KINDS):,.0f} s)')


KINDS = ('compile', 'pch', 'link', 'other')
ROLES = ('libraries', 'tests', 'benchmarks')


def report(steps, top, out):
    built = [step for step in steps if step.kind != 'other']
    out.write(summary(steps) + '\n')
    out.write(f'  {"by kind":<40}' + ''.join(f'{kind:>10}' for kind in KINDS) + '\n')
    out.write(f'  {"":<40}' + ''.join(f'{total(steps, (kind,)):>10,.0f}' for kind in KINDS) + '\n')

    # Area by role, heaviest first; the light tail is folded into one line.
    table = {}
    for step in built:
        row = table.setdefault(step.area, dict.fromkeys(ROLES, 0.0))
        row[step.role] = row.get(step.role, 0.0) + step.seconds
    out.write(f'  {"by area (compile and link, s)":<40}{"total":>10}' + ''.join(f'{role:>11}' for role in ROLES) + '\n')
    rows = sorted(table.items(), key=lambda item: (-sum(item[1].values()), item[0]))
    floor = total(steps) * 0.005
    shown = [row for row in rows if sum(row[1].values()) >= floor]
    folded = rows[len(shown):]
    if folded:
        tail = dict.fromkeys(ROLES, 0.0)
        for _, row in folded:
            for role in ROLES:
                tail[role] += row[role]
        shown.append((f'({len(folded)} lighter areas)', tail))
    totals = dict.fromkeys(ROLES, 0.0)
    for area, row in shown:
        for role in ROLES:
            totals[role] += row[role]
        out.write(f'  {area:<40}{sum(row.values()):>10,.0f}' + ''.join(f'{row[role]:>11,.0f}' for role in ROLES) + '\n')
    out.write(f'  {"all":<40}{sum(totals.values()):>10,.0f}' + ''.join(f'{totals[role]:>11,.0f}' for role in ROLES) + '\n')

    out.write(f'The {top} heaviest steps:\n')
    for step in sorted(built, key=lambda step: (-step.seconds, step.unit))[:top]:
        name = step.unit if step.kind != 'link' else f'link {step.unit}'
        out.write(f'  {step.seconds:>7.1f} s  {name}  [{step.target}]\n')


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('build', nargs='?', default='build/default', help='the build folder')
    parser.add_argument('--top', type=int, default=10, help='how many heaviest steps to list')
    parser.add_argument('--total', action='store_true', help='print only the summed time')
    parser.add_argument('--depth', type=int, default=2, help='how many folders name an area')
    parser.add_argument('--source-dir', default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args(argv)
    log = os.path.join(args.build, '.ninja_log')
    if not os.path.exists(log):
        print(f'{log}: no ninja log (build the folder first)', file=sys.stderr)
        return 1
    steps = read_log(log)
    if args.total:
        print(summary(steps))
        return 0
    attribute(steps, os.path.abspath(args.build), os.path.abspath(args.source_dir), args.depth)
    report(steps, args.top, sys.stdout)
    return 0


if __name__ == '__main__':
    sys.exit(main())
