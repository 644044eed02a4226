#!/usr/bin/env python3
"""Plays the whole session from two builds of the player (two compilers, say) on the OpenGL ES
device at each screen given, as `make run` does, and checks that both wrote the same bytes: the
sound, every save and every captured frame. Exits 77 (skipped) when the other build is missing."""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def session_input(root, screen):
    name = 'session.input' if screen == '480x270@1' else f'session-{screen}.input'
    return os.path.join(root, 'GameData', 'Brellix', 'input', name)


def play(build, root, screen, out, timeout):
    """Plays the session from `build` into `out`; returns (exit code, log path)."""
    os.makedirs(os.path.join(out, 'home'))
    log = os.path.join(out, 'player.log')
    command = [os.path.join(build, 'brellix'), '-bundle', build, '-screen', screen, '-random-seed', '1',
               '-input', session_input(root, screen), '-audio-out', os.path.join(out, 'session.wav'),
               '-capture', os.path.join(out, 'frames'), '-capture-frames', 'none']
    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(out, 'home'))
    with open(log, 'wb') as sink:
        code = subprocess.run(command, stdout=sink, stderr=subprocess.STDOUT, env=environment, timeout=timeout).returncode
    return code, log


def files_under(folder):
    found = []
    for base, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(base, name), folder) for name in names]
    return sorted(found)


def differences(a, b):
    """What differs between the two runs' outputs (the logs aside: they hold times and paths)."""
    problems = []
    for part in ('session.wav', 'home', 'frames'):
        pa, pb = os.path.join(a, part), os.path.join(b, part)
        if os.path.isfile(pa) or os.path.isfile(pb):
            if not (os.path.isfile(pa) and os.path.isfile(pb) and filecmp.cmp(pa, pb, shallow=False)):
                problems.append(part)
            continue
        la, lb = files_under(pa), files_under(pb)
        if la != lb:
            problems.append(f'{part}: only in one: {sorted(set(la) ^ set(lb))}')
        if not la:
            problems.append(f'{part}: nothing written')
        problems += [f'{part}/{name}' for name in sorted(set(la) & set(lb))
                     if not filecmp.cmp(os.path.join(pa, name), os.path.join(pb, name), shallow=False)]
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--root', required=True, help='the source tree')
    parser.add_argument('--build', required=True, help='this build folder')
    parser.add_argument('--other', required=True, help='the other build folder')
    parser.add_argument('--screens', default='480x270@1,960x540@1')
    parser.add_argument('--timeout', type=float, default=1500, help='seconds one session may take')
    parser.add_argument('--keep', help='keep the runs under this folder')
    args = parser.parse_args()
    for build in (args.build, args.other):
        if not (os.path.isfile(os.path.join(build, 'brellix')) and os.path.isdir(os.path.join(build, 'Data'))):
            print(f'{build} holds no built player and data: nothing to compare')
            return 77
    work = args.keep or tempfile.mkdtemp(prefix='compare-builds-')
    failed = False
    try:
        for screen in args.screens.split(','):
            runs = [os.path.join(work, screen, name) for name in ('this', 'other')]
            with ThreadPoolExecutor(2) as pool:
                results = list(pool.map(lambda pair: play(pair[0], args.root, screen, pair[1], args.timeout),
                                        zip((args.build, args.other), runs)))
            for (code, log), build in zip(results, (args.build, args.other)):
                if code != 0:
                    print(f'{screen}: the session from {build} exited with {code} (log: {log})')
                    failed = True
            if failed:
                continue
            problems = differences(*runs)
            for problem in problems:
                print(f'{screen}: differs: {problem}')
            failed |= bool(problems)
            if not problems:
                print(f'{screen}: the sound, {len(files_under(os.path.join(runs[0], "home")))} saves and '
                      f'{len(files_under(os.path.join(runs[0], "frames")))} frames are the same from both builds')
    finally:
        if not args.keep and not failed:
            shutil.rmtree(work, ignore_errors=True)
    if failed:
        print(f'the runs are kept under {work}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
