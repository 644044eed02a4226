#!/usr/bin/env python3
"""Plays the peer scenes (make-scenes.py) in our player and in the 2D engines a user would pick
instead, each as a whole process, ours and the peers alternated, and prints for each scene the
medians of wall time and of maximum resident size (the child's rusage), each with ours/peer and
whether ours is at or below the peer's. Not part of `make test`.

  python3 Benchmarks/peers/run-peers.py [build/default] [--runs 5] [--frames 600] [--pin 2] [--rows start-up,boxes]

Installs the peers first when they are missing (Debian's godot3-server and love; root or sudo).
The boxes-continuous row is our boxes with continuous collision detection against the peers'
boxes, whose defaults give the stable stacks it does. The start-up row is each engine's boxes
scene played for a single frame; under it, where our
player's start-up time goes: the medians of when its milestone log lines arrive.
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = {"godot": "godot3-server", "love": "love"}


def install_peers():
    missing = [p for p in ("godot3-server", "love") if shutil.which(p) is None]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


# The player's own log lines that close each start-up phase, in the order they come.
MILESTONES = [("loader and static start", "CrashReporter: initialized"), ("managed registration", "Managed modules registered"),
              ("application start", "Initialize engine version"), ("engine start and data load", "UnloadTime:"),
              ("first frame", "-> applicationWillTerminate()")]


def timed(command, cwd, env, pin, milestones=None):
    """Whole-process wall seconds and maximum resident megabytes; with `milestones` (a dict), also
    the seconds at which each milestone line arrived, and "exit"."""
    if pin:
        command = ["taskset", "-c", ",".join(str(c) for c in range(pin))] + command
    start = time.perf_counter()
    run = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    tail = []
    for line in run.stderr:
        if milestones is not None:
            for name, text in MILESTONES:
                if name not in milestones and line.startswith(text):
                    milestones[name] = time.perf_counter() - start
        tail = (tail + [line])[-40:]
    # wait4, not wait: the child's own rusage holds its peak resident size (taskset execs, so
    # the pinned command is that child).
    _, status, usage = os.wait4(run.pid, 0)
    run.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.perf_counter() - start
    if milestones is not None:
        milestones["exit"] = seconds
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} exited {run.returncode}:\n{''.join(tail)[-2000:]}")
    return seconds, usage.ru_maxrss / 1024


def print_phases(runs):
    """The median length of each phase over the runs, from the milestone times `timed` recorded."""
    names = [name for name, _ in MILESTONES] + ["exit"]
    cells = []
    for i, name in enumerate(names):
        lengths = [run[name] - (run[names[i - 1]] if i > 0 else 0.0) for run in runs if name in run and (i == 0 or names[i - 1] in run)]
        label = "shut-down" if name == "exit" else name
        cells.append(f"{label} {1000 * statistics.median(lengths):.0f} ms" if len(lengths) == len(runs) else f"{label}: not seen")
    print("  ours, start-up phases (medians): " + ", ".join(cells), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--pin", type=int, default=0, help="pin every process to this many cores (taskset)")
    parser.add_argument("--rows", default="", help="only these rows, comma-separated (boxes, boxes-continuous, sprites, particles, ui, start-up)")
    args = parser.parse_args()
    install_peers()
    work = tempfile.mkdtemp(prefix="vx-peers-")
    subprocess.run([sys.executable, os.path.join(HERE, "make-scenes.py"), work], check=True, stdout=subprocess.DEVNULL)
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, XDG_RUNTIME_DIR=home)
    build = os.path.abspath(args.build)
    vxdata, brellix = os.path.join(build, "vxdata"), os.path.join(build, "brellix")
    rows = [(scene, args.frames) for scene in ("boxes", "boxes-continuous", "sprites", "particles", "ui")] + [("start-up", 1)]
    if args.rows:
        wanted = args.rows.split(",")
        unknown = [row for row in wanted if row not in [name for name, _ in rows]]
        if unknown:
            sys.exit(f"no such row: {', '.join(unknown)}")
        rows = [row for row in rows if row[0] in wanted]
    print(f"load {os.getloadavg()[0]:.1f}; {args.runs} runs each, alternated; medians of whole-process wall time and max RSS")
    for name, frames in rows:
        scene = "boxes" if name == "start-up" else name
        peer_scene = "boxes" if name == "boxes-continuous" else scene
        ours = os.path.join(work, "brellix", scene)
        if not os.path.isdir(os.path.join(ours, "bundle", "Data")):
            built = subprocess.run([vxdata, "--quiet", os.path.join(ours, "GameData"), os.path.join(ours, "bundle", "Data")],
                                   capture_output=True, text=True, errors="replace")
            if built.returncode != 0:
                sys.exit(f"vxdata failed for {scene}:\n{built.stdout[-2000:]}{built.stderr[-2000:]}")
        commands = {"brellix": ([brellix, "-bundle", os.path.join(ours, "bundle"), "-batchmode", "-nographics", "-frames", str(frames)], ours)}
        commands["godot"] = ([PEERS["godot"], "--fixed-fps", "60", "-s", "main.gd"], os.path.join(work, "godot", peer_scene))
        if os.path.isdir(os.path.join(work, "love", peer_scene)):
            commands["love"] = ([PEERS["love"], os.path.join(work, "love", peer_scene)], work)
        times = {engine: [] for engine in commands}
        memory = {engine: [] for engine in commands}
        phases = []
        run_env = dict(env, PEER_FRAMES=str(frames))
        for _ in range(args.runs):
            for engine, (command, cwd) in commands.items():
                milestones = {} if engine == "brellix" and name == "start-up" else None
                seconds, megabytes = timed(command, cwd, run_env, args.pin, milestones)
                times[engine].append(seconds)
                memory[engine].append(megabytes)
                if milestones is not None:
                    phases.append(milestones)
        medians = {engine: statistics.median(t) for engine, t in times.items()}
        peaks = {engine: statistics.median(m) for engine, m in memory.items()}
        mark = lambda ratio: "met" if ratio <= 1 else "SHORT"
        cells = [f"{name:16s} ours {medians['brellix']:6.3f} s {peaks['brellix']:6.1f} MB"]
        for engine in commands:
            if engine != "brellix":
                ratio, memory_ratio = medians["brellix"] / medians[engine], peaks["brellix"] / peaks[engine]
                cells.append(f"{engine} {medians[engine]:6.3f} s {peaks[engine]:6.1f} MB ours/{engine} time {ratio:5.2f} {mark(ratio)}"
                             f" memory {memory_ratio:5.2f} {mark(memory_ratio)}")
        print("  ".join(cells), flush=True)
        if phases:
            print_phases(phases)
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
