#!/usr/bin/env python3
"""Plays the peer scenes (make-scenes.py) in our player and in the 2D engines a user would pick
instead, each as a whole process, ours and the peers alternated, and prints the medians and
ours/peer for each scene. Not part of `make test`.

  python3 Benchmarks/peers/run-peers.py [build/default] [--runs 5] [--frames 600] [--pin 2]

Installs the peers first when they are missing (Debian's godot3-server and love; root or sudo).
The start-up row is each engine's boxes scene played for a single frame.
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


def timed(command, cwd, env, pin):
    if pin:
        command = ["taskset", "-c", ",".join(str(c) for c in range(pin))] + command
    start = time.perf_counter()
    run = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    seconds = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} exited {run.returncode}:\n{run.stderr[-2000:]}")
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build/default")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--pin", type=int, default=0, help="pin every process to this many cores (taskset)")
    args = parser.parse_args()
    install_peers()
    work = tempfile.mkdtemp(prefix="vx-peers-")
    subprocess.run([sys.executable, os.path.join(HERE, "make-scenes.py"), work], check=True, stdout=subprocess.DEVNULL)
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, XDG_RUNTIME_DIR=home)
    build = os.path.abspath(args.build)
    vxdata, brellix = os.path.join(build, "vxdata"), os.path.join(build, "brellix")
    rows = [(scene, args.frames) for scene in ("boxes", "sprites", "particles", "ui")] + [("start-up", 1)]
    print(f"load {os.getloadavg()[0]:.1f}; {args.runs} runs each, alternated; medians of whole-process wall time")
    for name, frames in rows:
        scene = "boxes" if name == "start-up" else name
        ours = os.path.join(work, "brellix", scene)
        if not os.path.isdir(os.path.join(ours, "bundle", "Data")):
            built = subprocess.run([vxdata, "--quiet", os.path.join(ours, "GameData"), os.path.join(ours, "bundle", "Data")],
                                   capture_output=True, text=True, errors="replace")
            if built.returncode != 0:
                sys.exit(f"vxdata failed for {scene}:\n{built.stdout[-2000:]}{built.stderr[-2000:]}")
        commands = {"brellix": ([brellix, "-bundle", os.path.join(ours, "bundle"), "-batchmode", "-nographics", "-frames", str(frames)], ours)}
        commands["godot"] = ([PEERS["godot"], "--fixed-fps", "60", "-s", "main.gd"], os.path.join(work, "godot", scene))
        if os.path.isdir(os.path.join(work, "love", scene)):
            commands["love"] = ([PEERS["love"], os.path.join(work, "love", scene)], work)
        times = {engine: [] for engine in commands}
        run_env = dict(env, PEER_FRAMES=str(frames))
        for _ in range(args.runs):
            for engine, (command, cwd) in commands.items():
                times[engine].append(timed(command, cwd, run_env, args.pin))
        medians = {engine: statistics.median(t) for engine, t in times.items()}
        cells = [f"{name:10s} ours {medians['brellix']:6.3f} s"]
        for engine in commands:
            if engine != "brellix":
                ratio = medians["brellix"] / medians[engine]
                cells.append(f"{engine} {medians[engine]:6.3f} s ours/{engine} {ratio:5.2f} {'met' if ratio <= 1 else 'SHORT'}")
        print("  ".join(cells), flush=True)
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
