#!/usr/bin/env python3
"""Writes Classes/StartupOrder.txt, the functions the player's link lays first: those a start-up
runs, from a profile of the built player under valgrind's call counter. First the ones `-help`
runs (the loader's work and the static start), then the rest of a headless start-up that plays
one frame of the peers' boxes scene. Each group is sorted by name, so the same profile gives
the same file whatever order the counter wrote it in.

  python3 scripts/startup-order.py [build/default]
  python3 scripts/startup-order.py --check ELF

Run it after a change that moves much start-up code, then rebuild: the file is read when the
build is configured. --check fails when the player's link did not lay the listed functions
together, or when the list has gone stale (many of its functions are gone).
"""
import os, re, shutil, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ORDER = os.path.join(ROOT, "Classes", "StartupOrder.txt")
# Section names a linker script can spell without quoting; the counter also names its own
# frames ("(below main)") and marks recursion depth with a quote and a number.
PLAIN = re.compile(r"[A-Za-z0-9_.]+")
DEPTH = re.compile(r"'\d+$")
# The counter names a constructor or destructor by its complete-object symbol (C1, D1), an alias
# of the base-object one (C2, D2) whose name the compiler gives the section.
STRUCTORS = re.compile(r"([CD])1E")


def text_symbols(player):
    """Every function the player defines, by its symbol."""
    listed = subprocess.run(["nm", "--defined-only", player], capture_output=True, text=True, check=True).stdout
    return {fields[2] for fields in (line.split() for line in listed.splitlines()) if len(fields) == 3 and fields[1] in "tTwW"}


def executed(command, cwd, env, functions):
    """Those of `functions` that ran under `command`. The counter's object names are no help:
    code it finds outside a plain .text (the ordered part) it files under an unknown object."""
    with tempfile.TemporaryDirectory(prefix="vx-order-") as scratch:
        profile = os.path.join(scratch, "profile")
        run = subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=no", "--compress-strings=no",
                              "--compress-pos=no", f"--callgrind-out-file={profile}", *command],
                             cwd=cwd, env=env, capture_output=True, text=True, errors="replace")
        if run.returncode != 0:
            sys.exit(f"{' '.join(command)} under valgrind exited {run.returncode}:\n{run.stderr[-2000:]}")
        names = set()
        for line in open(profile, errors="replace"):
            if line.startswith("fn="):
                name = DEPTH.sub("", line[3:].strip())
                names |= {name, STRUCTORS.sub(r"\g<1>2E", name)} & functions
        return {name for name in names if PLAIN.fullmatch(name)}


def check(player):
    """Fails unless the listed functions the player defines lie together and most are there."""
    listed = [line.strip() for line in open(ORDER) if line.strip()]
    listing = subprocess.run(["nm", "--defined-only", "--print-size", player], capture_output=True, text=True, check=True).stdout
    placed = {}
    for fields in (line.split() for line in listing.splitlines()):
        if len(fields) == 4 and fields[2] in "tTwW":
            placed.setdefault(fields[3], (int(fields[0], 16), int(fields[1], 16)))
    found = [placed[name] for name in set(listed) if name in placed]
    if len(found) < 0.9 * len(set(listed)):
        sys.exit(f"{ORDER}: only {len(found)} of its {len(set(listed))} functions are in {player}; run scripts/startup-order.py again")
    # Aliases share an address. Code the link cannot move (the static start, the system's
    # static libraries) lies elsewhere: most of the bytes lie in one window a little wider than
    # they are.
    functions = sorted(dict(found).items())
    size = sum(n for _, n in functions)
    window = 1.25 * size
    best = inside = first = 0
    for address, n in functions:
        inside += n
        while address - functions[first][0] > window:
            inside -= functions[first][1]
            first += 1
        best = max(best, inside)
    if best < 0.8 * size:
        sys.exit(f"{player}: of the {len(found)} start-up functions' {size} bytes only {best} lie within {window:.0f} bytes: not laid together")
    print(f"{player}: {best} of the {len(found)} start-up functions' {size} bytes lie within {window:.0f} bytes")
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        return check(sys.argv[2])
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is missing: scripts/install-deps.sh installs it")
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/default")
    player = os.path.join(build, "brellix")
    with tempfile.TemporaryDirectory(prefix="vx-order-") as work:
        subprocess.run([sys.executable, os.path.join(ROOT, "Benchmarks", "peers", "make-scenes.py"), work], check=True, stdout=subprocess.DEVNULL)
        scene = os.path.join(work, "brellix", "boxes")
        subprocess.run([os.path.join(build, "vxdata"), "--quiet", os.path.join(scene, "GameData"), os.path.join(scene, "bundle", "Data")],
                       check=True, stdout=subprocess.DEVNULL)
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, XDG_RUNTIME_DIR=home)
        functions = text_symbols(player)
        usage = executed([player, "-help"], scene, env, functions)
        start = executed([player, "-bundle", os.path.join(scene, "bundle"), "-batchmode", "-nographics", "-frames", "1"], scene, env, functions)
    functions = sorted(usage) + sorted(start - usage)
    with open(ORDER, "w") as out:
        out.write("\n".join(functions) + "\n")
    print(f"{ORDER}: {len(usage)} functions of -help, then {len(start - usage)} more of a one-frame start-up")
    return 0


if __name__ == "__main__":
    sys.exit(main())
