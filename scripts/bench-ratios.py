#!/usr/bin/env python3
"""Runs every benchmark executable of a build and prints ours/baseline time ratios.

A pair is two benchmarks whose names differ only in the suffix of their first
component: "<Case>_Vx" (our code) and "<Case>_Base" (the baseline), with the same
arguments after the first "/".
"""
import glob, json, os, subprocess, sys

build = sys.argv[1] if len(sys.argv) > 1 else "build/default"
exes = sorted(glob.glob(os.path.join(build, "vx_bench_*")))
if not exes:
    sys.exit("no benchmark executables under " + build)

for exe in exes:
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True).stdout
    results = {b["name"]: b for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
    print(f"== {os.path.basename(exe)}")
    for name, b in results.items():
        head, sep, rest = name.partition("/")
        if not head.endswith("_Vx"):
            continue
        base = head[:-3] + "_Base" + sep + rest
        if base not in results:
            print(f"  {name:60s} {b['real_time']:12.1f} {b['time_unit']} (no baseline)")
            continue
        r = b["real_time"] / results[base]["real_time"]
        print(f"  {head[:-3] + sep + rest:60s} ours/baseline = {r:6.3f}  ({b['real_time']:.1f} vs {results[base]['real_time']:.1f} {b['time_unit']})")
    for name, b in results.items():
        head = name.partition("/")[0]
        if not head.endswith("_Vx") and not head.endswith("_Base"):
            extra = f" items/s={b['items_per_second']:.3g}" if "items_per_second" in b else ""
            print(f"  {name:60s} {b['real_time']:12.1f} {b['time_unit']}{extra}")
