#!/usr/bin/env python3
"""Runs every coverage-guided fuzzer of a fuzz build for a short while from its seed corpus.

    python3 scripts/run-fuzzers.py [--build build/fuzz] [--seconds 30] [--jobs 4] [NAME...]

The fuzzers and their corpora are the fuzz build's replay tests (each `X_replay` names the
corpus folder its fuzzer `X` starts from). New inputs go to a scratch folder, never into the
tree's corpus; a crash or leak leaves its input there and the fuzzer is reported as failed.
Exit status 0 only when every fuzzer ran its time without a finding.
"""
import argparse
import concurrent.futures
import json
import pathlib
import subprocess
import sys
import tempfile


def fuzzers(build: pathlib.Path):
    listed = subprocess.run(["ctest", "--test-dir", str(build), "--show-only=json-v1"], check=True, capture_output=True, text=True)
    for test in json.loads(listed.stdout)["tests"]:
        name = test["name"]
        if not name.endswith("_replay"):
            continue
        fuzzer = build / name[: -len("_replay")]
        # A replay that is not built lists no command: build the replays with the fuzzers.
        command = test.get("command") or []
        if fuzzer.exists() and command:
            yield fuzzer, pathlib.Path(command[-1])


def run(fuzzer: pathlib.Path, corpus: pathlib.Path, seconds: int, scratch: pathlib.Path):
    found = scratch / fuzzer.name
    (found / "new").mkdir(parents=True)
    command = [str(fuzzer), f"-max_total_time={seconds}", "-timeout=25", "-rss_limit_mb=4096", f"-artifact_prefix={found}/", str(found / "new"), str(corpus)]
    done = subprocess.run(command, capture_output=True, text=True)
    log = done.stderr.splitlines()
    summary = next((line for line in reversed(log) if line.startswith("Done ") or "ERROR" in line or "SUMMARY" in line), log[-1] if log else "")
    return fuzzer.name, done.returncode, summary, found


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/fuzz", type=pathlib.Path)
    parser.add_argument("--seconds", default=30, type=int)
    parser.add_argument("--jobs", default=4, type=int)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()

    chosen = [(f, c) for f, c in fuzzers(args.build) if not args.names or f.name in args.names]
    if not chosen:
        print(f"no fuzzer built in {args.build} (cmake --preset fuzz, then build the fuzzers and their replays)", file=sys.stderr)
        return 1
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="fuzz-"))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for name, code, summary, found in pool.map(lambda fc: run(*fc, args.seconds, scratch), chosen):
            failed += code != 0
            print(f"{'ok ' if code == 0 else 'FAIL'} {name:28} {summary}" + ("" if code == 0 else f"  (inputs in {found})"), flush=True)
    print(f"{len(chosen) - failed} of {len(chosen)} fuzzers ran {args.seconds} s without a finding; scratch {scratch}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
