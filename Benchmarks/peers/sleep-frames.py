#!/usr/bin/env python3
"""Plays the boxes scene once in each engine with its sleep log on (make-scenes.py --sleep-log)
and prints the physics step after which each box first fell asleep: ours as the scene is
(collision detection discrete), ours with continuous collision detection, and LOVE's. Not
timed; run-peers.py times the same scenes without the log.

  python3 Benchmarks/peers/sleep-frames.py [build/default] [--frames 600] [--boxes]
"""
import argparse, os, re, runpy, shutil, statistics, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SLEEPS = re.compile(r"^(?:Sample: )?Box(\d+) sleeps after step (\d+)$")


def sleep_steps(command, cwd, env):
    """Box index -> the step after which it first slept, from the engine's output."""
    run = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} exited {run.returncode}:\n{(run.stdout + run.stderr)[-2000:]}")
    steps = {}
    for line in (run.stdout + run.stderr).splitlines():
        match = SLEEPS.match(line.strip())
        if match:
            steps.setdefault(int(match.group(1)), int(match.group(2)))
    return steps


def summary(steps, boxes):
    if not steps:
        return f"none of {boxes} asleep"
    values = sorted(steps.values())
    return (f"{len(values)} of {boxes} asleep: first after step {values[0]}, median {statistics.median(values):g}, "
            f"last {values[-1]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--boxes", action="store_true", help="also print each box's step, one box a line")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vx-sleep-")
    try:
        subprocess.run([sys.executable, os.path.join(HERE, "make-scenes.py"), work, "--sleep-log"], check=True, stdout=subprocess.DEVNULL)
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, XDG_RUNTIME_DIR=home, PEER_FRAMES=str(args.frames))
        build = os.path.abspath(args.build)
        columns = {}
        for scene in ("boxes", "boxes-continuous"):
            ours = os.path.join(work, "brellix", scene)
            subprocess.run([os.path.join(build, "vxdata"), "--quiet", os.path.join(ours, "GameData"), os.path.join(ours, "bundle", "Data")],
                           check=True, stdout=subprocess.DEVNULL)
            columns["ours" if scene == "boxes" else "ours-continuous"] = sleep_steps(
                [os.path.join(build, "brellix"), "-bundle", os.path.join(ours, "bundle"), "-batchmode", "-nographics", "-frames", str(args.frames)], ours, env)
        if shutil.which("love"):
            columns["love"] = sleep_steps(["love", os.path.join(work, "love", "boxes")], work, env)
        boxes = runpy.run_path(os.path.join(HERE, "make-scenes.py"))["BOXES"]
        print(f"boxes {boxes}, {args.frames} steps of 1/60 s; the step after which each box first slept")
        for name, steps in columns.items():
            print(f"  {name:16s} {summary(steps, boxes)}")
        if args.boxes:
            print("  box  " + "  ".join(f"{name:>15s}" for name in columns))
            for box in range(boxes):
                print(f"  {box:3d}  " + "  ".join(f"{str(steps.get(box, 'awake')):>15s}" for steps in columns.values()))
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
