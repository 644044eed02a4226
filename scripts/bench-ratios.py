#!/usr/bin/env python3
"""Runs every benchmark executable of a build and prints ours/baseline time ratios.

A pair is two benchmarks whose names differ only in the suffix of their first
component: "<Case>_Vx" (our code) and "<Case>_Base" (the baseline), with the same
arguments after the first "/".

Each executable writes its results to a file of its own (--benchmark_out), so what
it prints cannot spoil them. An executable that fails (exit code, signal, time-out,
no readable results) is reported and the rest still run; the script then exits 1.
"""
import argparse, glob, json, math, os, re, subprocess, sys, tempfile


def parse_results(text):
    """The benchmarks of one results file, by name (iterations only, not aggregates)."""
    # The library writes infinite and undefined counters as bare inf and nan, which JSON lacks.
    text = re.sub(r'(?<=[:\[,\s])-?(?:inf|nan)(?=[,\s\]}])',
                  lambda m: '"' + m.group(0) + '"', text)
    data = json.loads(text)
    return {b["name"]: b for b in data.get("benchmarks", [])
            if b.get("run_type", "iteration") == "iteration" and "error_occurred" not in b}


def number(value):
    return float(value) if isinstance(value, (int, float)) else math.nan


def report(results, out):
    """Prints every pair's ratio, then the benchmarks that belong to no pair."""
    for name, b in results.items():
        head, sep, rest = name.partition("/")
        if not head.endswith("_Vx"):
            continue
        case = head[:-3] + sep + rest
        base = results.get(head[:-3] + "_Base" + sep + rest)
        ours = number(b.get("real_time"))
        if base is None:
            print(f"  {case:60s} {ours:12.1f} {b.get('time_unit', '')} (no baseline)", file=out)
            continue
        theirs = number(base.get("real_time"))
        ratio = ours / theirs if theirs > 0 else math.nan
        print(f"  {case:60s} ours/baseline = {ratio:6.3f}  ({ours:.1f} vs {theirs:.1f} {b.get('time_unit', '')})", file=out)
    for name, b in results.items():
        head = name.partition("/")[0]
        if head.endswith("_Vx") or (head.endswith("_Base") and head[:-5] + "_Vx" + name[len(head):] in results):
            continue
        extra = f" items/s={number(b['items_per_second']):.3g}" if "items_per_second" in b else ""
        print(f"  {name:60s} {number(b.get('real_time')):12.1f} {b.get('time_unit', '')}{extra}", file=out)


def tail(text, lines=8):
    return "\n".join("    " + l for l in text.strip().splitlines()[-lines:])


def run_one(exe, folder, args, out):
    """Runs one executable; returns None when it succeeded, else why it failed."""
    results_file = os.path.join(folder, os.path.basename(exe) + ".json")
    command = [exe, "--benchmark_out=" + results_file, "--benchmark_out_format=json",
               "--benchmark_min_time=" + str(args.min_time)]
    if args.filter:
        command.append("--benchmark_filter=" + args.filter)
    try:
        run = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=args.timeout)
    except subprocess.TimeoutExpired:
        return f"no result within {args.timeout} s"
    except OSError as error:
        return f"cannot run: {error}"
    if run.returncode != 0:
        what = f"exit code {run.returncode}" if run.returncode > 0 else f"signal {-run.returncode}"
        # The last finished benchmark is the last line of its report; what it said, after the context.
        return what + "\n" + tail(run.stdout, 2) + ("\n" + tail(run.stderr, 4) if run.stderr.strip() else "")
    try:
        with open(results_file, encoding="utf-8", errors="replace") as f:
            results = parse_results(f.read())
    except (OSError, ValueError) as error:
        return f"unreadable results: {error}"
    report(results, out)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds each benchmark runs at least")
    parser.add_argument("--filter", help="only benchmarks whose names match this pattern")
    parser.add_argument("--only", help="only executables whose names match this pattern")
    parser.add_argument("--timeout", type=float, default=3600, help="seconds an executable may take")
    args = parser.parse_args()

    exes = sorted(e for e in glob.glob(os.path.join(args.build, "vx_bench_*"))
                  if os.access(e, os.X_OK) and (not args.only or re.search(args.only, os.path.basename(e))))
    if not exes:
        sys.exit("no benchmark executables under " + args.build)
    failed = []
    with tempfile.TemporaryDirectory(prefix="vx-bench-") as folder:
        for exe in exes:
            print(f"== {os.path.basename(exe)}", flush=True)
            why = run_one(exe, folder, args, sys.stdout)
            if why:
                print(f"  FAILED: {why}", flush=True)
                failed.append(os.path.basename(exe))
            sys.stdout.flush()
    if failed:
        print(f"{len(failed)} of {len(exes)} benchmark executables failed: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
