#!/usr/bin/env python3
"""Runs every benchmark executable of a build and prints each pair of Benchmarks/pairs.tsv.

A row of the table names our benchmark and what it is measured against: the baseline, the
strongest rival a user would pick instead, and the like-for-like loop that does only what ours
must, with the goal set for it. Names are a benchmark's first component; each of our results
pairs with the partner of the same arguments, or with a partner that has none. A benchmark
timed in process CPU time is read by its CPU time, every other by its wall time, all in one
unit. Counters other than the library's own are printed beside the figures.

Each executable writes its results to a file of its own (--benchmark_out), so what it prints
cannot spoil them. An executable that fails (exit code, signal, time-out, no readable results)
is reported and the rest still run; the script then exits 1, naming it. So it does when a row of
the table finds no result at all for one of its names (unless --filter chose what runs).

--check lists the benchmarks of every executable instead of running them and fails when one
has no row, or a row names a benchmark that no executable has.
"""
import argparse, glob, json, math, os, re, subprocess, sys, tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
COLUMNS = ("base", "rival", "like")
# Name components the library appends for how a benchmark is run, not what it runs.
MODIFIERS = re.compile(r"^(real_time|process_time|manual_time|iterations:\d+|repeats:\d+|min_time:.*)$")
UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
OWN_KEYS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
            "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit",
            "error_occurred", "error_message", "aggregate_name", "aggregate_unit", "label",
            "items_per_second", "bytes_per_second"}


class Row:
    def __init__(self, exe, ours, partners, goals, line):
        self.exe, self.ours, self.partners, self.goals, self.line = exe, ours, partners, goals, line

    def names(self):
        return [self.ours] + [p for p in self.partners.values() if p]


def read_pairs(path):
    """The table's rows; a malformed line ends the script with its line number."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            if not text.strip() or text.startswith("#"):
                continue
            cells = text.rstrip("\n").split("\t")
            if len(cells) != 6:
                sys.exit(f"{path}:{number}: {len(cells)} columns where a row has 6")
            exe, ours, *partners, goal = [c.strip() for c in cells]
            goals = []
            for g in goal.split() if goal != "-" else []:
                m = re.fullmatch(r"(base|rival|like)<=([0-9.]+)", g)
                if not m:
                    sys.exit(f"{path}:{number}: goal '{g}' is not COLUMN<=RATIO")
                goals.append((m.group(1), float(m.group(2))))
            named = {c: (p if p != "-" else None) for c, p in zip(COLUMNS, partners)}
            for column, _ in goals:
                if not named[column]:
                    sys.exit(f"{path}:{number}: a goal against '{column}', which the row leaves empty")
            rows.append(Row(exe, ours, named, goals, number))
    return rows


def parse_results(text):
    """The benchmarks of one results file, by name (iterations only, not aggregates), and the
    messages of those that stopped with an error, by their first component."""
    # The library writes infinite and undefined counters as bare inf and nan, which JSON lacks.
    text = re.sub(r'(?<=[:\[,\s])-?(?:inf|nan)(?=[,\s\]}])',
                  lambda m: '"' + m.group(0) + '"', text)
    data = json.loads(text)
    runs = [b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
    errors = {split_name(b["name"])[0]: b.get("error_message", "") for b in runs if b.get("error_occurred")}
    return {b["name"]: b for b in runs if not b.get("error_occurred")}, errors


def number(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return math.nan


def split_name(name):
    """The first component and the arguments, without the library's run modifiers."""
    head, *rest = name.split("/")
    return head, tuple(a for a in rest if not MODIFIERS.match(a))


def nanoseconds(b):
    """The figure the benchmark is timed by: process CPU time where it asked for it."""
    parts = b["name"].split("/")
    key = "cpu_time" if "process_time" in parts and "real_time" not in parts else "real_time"
    return number(b.get(key)) * UNITS.get(b.get("time_unit", "ns"), math.nan)


def counters(b):
    return " ".join(f"{k}={number(v):.4g}" for k, v in b.items() if k not in OWN_KEYS)


def show(ns):
    for unit in ("s", "ms", "us"):
        if ns >= UNITS[unit]:
            return f"{ns / UNITS[unit]:.3g} {unit}"
    return f"{ns:.3g} ns"


def report(results, rows, out):
    """Prints every row's pairs; returns the benchmarks of these results that no row names, the
    number of figures short of their goal and the names rows read that have no result."""
    by_head = {}
    for name, b in results.items():
        head, args = split_name(name)
        by_head.setdefault(head, {})[args] = b
    short, missing = 0, []
    for row in rows:
        if row.ours not in by_head:
            missing.append(row.ours)
        for args, b in sorted(by_head.get(row.ours, {}).items()):
            ours = nanoseconds(b)
            label = "/".join((row.ours,) + args)
            ratios = {}
            cells = [f"  {label:58s} {show(ours):>10s}"]
            for column in COLUMNS:
                partner = row.partners[column]
                if not partner:
                    continue
                found = by_head.get(partner, {})
                other = found.get(args) or found.get(()) or (next(iter(found.values())) if len(found) == 1 else None)
                if other is None:
                    cells.append(f"{column} (no result)")
                    # Only a partner with no result at all is missing: one measured at other
                    # arguments leaves these unpaired by the table's design.
                    if not found:
                        missing.append(partner)
                    continue
                theirs = nanoseconds(other)
                ratios[column] = ours / theirs if theirs > 0 else math.nan
                cells.append(f"/{column} {ratios[column]:7.3f}")
            for column, limit in row.goals:
                ratio = ratios.get(column, math.nan)
                met = ratio <= limit
                short += not met
                cells.append(f"goal {column}<={limit:g} {'met' if met else 'SHORT'}")
            extra = counters(b)
            if extra:
                cells.append(extra)
            print("  ".join(cells), file=out)
    named = {n for row in rows for n in row.names()}
    return sorted(n for n in results if split_name(n)[0] not in named), short, sorted(set(missing))


def tail(text, lines=8):
    return "\n".join("    " + l for l in text.strip().splitlines()[-lines:])


def run_one(exe, rows, folder, args, out):
    """Runs one executable; returns (why it failed or None, pairs short of their goal)."""
    results_file = os.path.join(folder, os.path.basename(exe) + ".json")
    command = [exe, "--benchmark_out=" + results_file, "--benchmark_out_format=json",
               "--benchmark_min_time=" + str(args.min_time)]
    if args.filter:
        command.append("--benchmark_filter=" + args.filter)
    try:
        run = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=args.timeout)
    except subprocess.TimeoutExpired:
        return f"no result within {args.timeout} s", 0
    except OSError as error:
        return f"cannot run: {error}", 0
    if run.returncode != 0:
        what = f"exit code {run.returncode}" if run.returncode > 0 else f"signal {-run.returncode}"
        # The last finished benchmark is the last line of its report; what it said, after the context.
        return what + "\n" + tail(run.stdout, 2) + ("\n" + tail(run.stderr, 4) if run.stderr.strip() else ""), 0
    try:
        with open(results_file, encoding="utf-8", errors="replace") as f:
            results, errors = parse_results(f.read())
    except (OSError, ValueError) as error:
        return f"unreadable results: {error}", 0
    unpaired, short, missing = report(results, rows, out)
    for name in unpaired:
        print(f"  {name:58s} {show(nanoseconds(results[name])):>10s}  (no row in the pairs table)", file=out)
    # A filter leaves out what the rows name on purpose.
    if missing and not args.filter:
        return "no result for " + ", ".join(m + (f" ({errors[m]})" if m in errors else "") for m in missing), short
    return None, short


def check(exes, rows):
    """Every benchmark of every executable has a row, and every row's names exist."""
    problems = []
    for exe in exes:
        base = os.path.basename(exe)
        run = subprocess.run([exe, "--benchmark_list_tests"], capture_output=True, text=True, errors="replace")
        if run.returncode != 0:
            problems.append(f"{base}: --benchmark_list_tests exited {run.returncode}")
            continue
        heads = {split_name(l.strip())[0] for l in run.stdout.splitlines() if l.strip()}
        named = {n for row in rows if row.exe == base for n in row.names()}
        problems += [f"{base}: {h} has no row in the pairs table" for h in sorted(heads - named)]
        problems += [f"{base}: the pairs table names {n}, which it does not have" for n in sorted(named - heads)]
    known = {os.path.basename(e) for e in exes}
    problems += [f"line {row.line}: no executable {row.exe}" for row in rows if row.exe not in known]
    for p in problems:
        print(p)
    print(f"{len(exes)} executables, {len(rows)} rows: " + ("every benchmark has its row" if not problems else f"{len(problems)} problems"))
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--pairs", default=os.path.join(ROOT, "Benchmarks", "pairs.tsv"), help="the table of pairs")
    parser.add_argument("--check", action="store_true", help="only check that every benchmark has a row")
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds each benchmark runs at least")
    parser.add_argument("--filter", help="only benchmarks whose names match this pattern")
    parser.add_argument("--only", help="only executables whose names match this pattern")
    parser.add_argument("--timeout", type=float, default=3600, help="seconds an executable may take")
    args = parser.parse_args()

    rows = read_pairs(args.pairs)
    # A linker's temporary beside an executable has a dot in its name.
    exes = sorted(e for e in glob.glob(os.path.join(args.build, "vx_bench_*"))
                  if "." not in os.path.basename(e) and os.access(e, os.X_OK) and (not args.only or re.search(args.only, os.path.basename(e))))
    if not exes:
        sys.exit("no benchmark executables under " + args.build)
    if args.check:
        selected = {os.path.basename(e) for e in exes}
        return check(exes, [r for r in rows if not args.only or r.exe in selected])
    failed, short = [], 0
    with tempfile.TemporaryDirectory(prefix="vx-bench-") as folder:
        for exe in exes:
            print(f"== {os.path.basename(exe)}", flush=True)
            why, missed = run_one(exe, [r for r in rows if r.exe == os.path.basename(exe)], folder, args, sys.stdout)
            short += missed
            if why:
                print(f"  FAILED: {why}", flush=True)
                failed.append(os.path.basename(exe))
            sys.stdout.flush()
    print(f"{short} figures short of their goal")
    if failed:
        print(f"{len(failed)} of {len(exes)} benchmark executables failed: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
