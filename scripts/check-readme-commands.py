#!/usr/bin/env python3
"""Runs every command and switch the README and docs/ name and checks that each does what it says.

  check-readme-commands.py --root DIR --brellix EXE --vxdata EXE --vxsave EXE --vxmusic EXE

The switches are read from the documents themselves: the player's from its usage line and the
bullets of "Running the player", the tools' from the usage lines of "Tools", the make
targets and presets from anywhere in them. Each has a case below that runs it with the least
arguments it needs and looks for its effect; a switch the README names without a case
here, or a case for a switch the README no longer names, fails the check, so the two stay
in step. Exits 1 after listing every failure.
"""
import argparse, json, os, re, shutil, subprocess, sys, tempfile, time

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, flush=True)


def section(text, title):
    """The lines under a heading whose title starts with `title`, up to the next heading of its level or above."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        m = re.match(r"(#+) (.*)", line)
        if m and m.group(2).startswith(title):
            level = len(m.group(1))
            body = []
            for rest in lines[i + 1:]:
                n = re.match(r"(#+) ", rest)
                if n and len(n.group(1)) <= level:
                    break
                body.append(rest)
            return "\n".join(body)
    fail(f'neither the README nor docs/ has a "{title}" section')
    return ""


def documentation(root):
    """The README and the pages of docs/ it links, as one text: a command is checked wherever it is described."""
    pages = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    pages += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md")) if os.path.isdir(docs) else []
    texts = []
    for page in pages:
        with open(page) as f:
            texts.append(f.read())
    return "\n".join(texts)


def code_blocks(text):
    return re.findall(r"```\n(.*?)```", text, re.S)


def player_usage(readme):
    text = section(readme, "Running the player")
    usage = next((l for b in code_blocks(text) for l in b.splitlines() if l.startswith("brellix ")), "")
    if not usage:
        fail('"Running the player" has no usage line starting "brellix "')
    return text, usage


def player_switches(readme):
    text, usage = player_usage(readme)
    named = set(re.findall(r"\[(-[a-z][a-z-]*)", usage))
    # The bullets: "- `-switch ARG` — ..." and the switches named beside it in code spans.
    for line in text.splitlines():
        if line.startswith("- `-") or line.startswith("  `-"):
            named.update(re.findall(r"`(-[a-z][a-z-]*)[ `]", line))
    return named


def tool_forms(readme, tool):
    """Every form of a tool's switches its usage lines name: `[--a[=x|=y]]` gives --a, --a=x, --a=y."""
    text = section(readme, "Tools")
    usages = [l for b in code_blocks(text) for l in b.splitlines() if l.startswith(tool + " ")]
    if not usages:
        fail(f'"Tools" has no usage line starting "{tool} "')
    forms = set()
    for usage in usages:
        before = len(forms)
        for name, choices in re.findall(r"(--[a-z]+)(?:\[((?:=[a-z0-9]+\|?)+)\])?", usage):
            forms.add(name)
            forms.update(name + c for c in choices.split("|") if c)
        for choices in re.findall(r"^\S+ ([a-z]+(?:\|[a-z]+)+) ", usage):
            forms.update(choices.split("|"))
        if len(forms) == before:  # no switch nor command: the form is its arguments
            forms.add(usage.split(" ", 1)[1] if " " in usage else "")
    return forms


class Context:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.data = os.path.join(work, "built", "Data")
        self.runs = 0

    def environment(self, interactive):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        home = os.path.join(self.work, "home")
        for name in ("data", "config", "cache"):
            os.makedirs(os.path.join(home, name), exist_ok=True)
            env["XDG_%s_HOME" % name.upper()] = os.path.join(home, name)
        if interactive:
            # Under the address sanitizer the leak walk at exit trips over the GL driver's
            # threads; drawing runs are checked for memory errors only.
            env["ASAN_OPTIONS"] = (env["ASAN_OPTIONS"] + ":" if env.get("ASAN_OPTIONS") else "") + "detect_leaks=0"
        return env

    def run(self, command, interactive=False):
        self.runs += 1
        return subprocess.run(command, capture_output=True, text=True, errors="replace",
                              env=self.environment(interactive), timeout=600)

    def bundle(self, name="bundle", data=True):
        folder = os.path.join(self.work, name)
        if not os.path.isdir(folder):
            os.makedirs(folder)
            if data:
                shutil.copytree(self.data, os.path.join(folder, "Data"))
        return folder

    def play(self, *switches, bundle=None, headless=True):
        command = [self.args.brellix, "-bundle", bundle or self.bundle()]
        if headless:
            command += ["-batchmode", "-nographics"]
        return self.run(command + list(switches), interactive=not headless)


def expect(run, code, what, also=True, note=""):
    if run.returncode != code or not also:
        tail = "\n".join((run.stderr or run.stdout).strip().splitlines()[-6:])
        reason = f"exit code {run.returncode}, expected {code}" if run.returncode != code else note
        fail(f"{what}: {reason}\n{tail}")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


# ---- the player's switches: the least run of each, and what shows it took effect ----

def case_bundle(c):
    expect(c.play("-frames", "1"), 0, "brellix -bundle DIR with Data")
    expect(c.play("-frames", "1", bundle=c.bundle("empty-bundle", data=False)), 1, "brellix -bundle DIR without Data")


def case_frames(c):
    expect(c.play("-frames", "1"), 0, "brellix -frames 1")
    expect(c.play("-frames", "many"), 2, "brellix -frames many")


def case_fps(c):
    expect(c.play("-frames", "1", "-fps", "30"), 0, "brellix -fps 30")
    expect(c.play("-frames", "1", "-fps", "0"), 2, "brellix -fps 0")


def case_input(c):
    # The sample script waits for the second scene: the run must last until it is active.
    run = c.play("-frames", "60", "-input", os.path.join(c.args.root, "Samples/GameData/input/sample.input"))
    expect(run, 0, "brellix -input the sample script", "Input script: scene 'Arrival' active at frame" in run.stderr, "the wait was not met")
    bad = os.path.join(c.work, "bad.input")
    write(bad, "1 touch began id=1 x=3\n")
    run = c.play("-frames", "1", "-input", bad)
    expect(run, 1, "brellix -input a malformed script", "bad.input:1:" in run.stderr, "no message naming the line")


def case_audio_out(c):
    wav = os.path.join(c.work, "out.wav")
    run = c.play("-frames", "1", "-audio-out", wav)
    header = open(wav, "rb").read(12) if os.path.exists(wav) else b""
    expect(run, 0, "brellix -audio-out FILE", header[:4] == b"RIFF" and header[8:12] == b"WAVE", "no WAV file written")


def case_real_time(c):
    # Thirty display-link frames at 60 Hz last half a second on the monotonic clock; on the
    # virtual clock the run takes only as long as its work.
    started = time.monotonic()
    run = c.play("-frames", "30", "-real-time")
    took = time.monotonic() - started
    expect(run, 0, "brellix -real-time -frames 30", took >= 0.5, f"over in {took:.2f} s")


def case_window(c):
    # Without a desktop: the one line and exit code 1. On an X server of its own the frames are
    # paced to real time: thirty of them at the samples' rate take a good part of a second.
    env = {k: v for k, v in c.environment(True).items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    command = [c.args.brellix, "-bundle", c.bundle(), "-window", "-frames", "30"]
    run = subprocess.run(command, capture_output=True, text=True, errors="replace", env=env, timeout=600)
    expect(run, 1, "brellix -window without a display",
           run.stderr == "brellix: no display: `make run` plays the game without one\n", "not the one line: " + run.stderr[:200])
    started = time.monotonic()
    run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x1024x24", *command], capture_output=True, text=True,
                         errors="replace", env=env, timeout=600)
    took = time.monotonic() - started
    expect(run, 0, "brellix -window -frames 30 under Xvfb", took >= 0.5 and "Window: " in run.stdout + run.stderr,
           f"over in {took:.2f} s, or no count of late frames")


def case_random_seed(c):
    # The sample director's first draw: the same seed, the same draw.
    runs = [c.play("-frames", "2", "-random-seed", "1") for _ in range(2)]
    draws = [re.search(r"^Sample: random 0\.\d{6}$", run.stderr, re.M) for run in runs]
    same = all(draws) and draws[0].group(0) == draws[1].group(0)
    expect(runs[1], 0, "brellix -random-seed 1", runs[0].returncode == 0 and same, "the seeded draws differ or are missing")
    expect(c.play("-frames", "1", "-random-seed", "one"), 2, "brellix -random-seed one")


def case_record(c):
    # The sample script recorded, and the recording played again at the seed its header names.
    recording = os.path.join(c.work, "session.rec")
    first = c.play("-frames", "60", "-input", os.path.join(c.args.root, "Samples/GameData/input/sample.input"), "-record", recording)
    text = open(recording).read() if os.path.exists(recording) else ""
    seed = re.search(r"^seed (\d+)$", text, re.M)
    expect(first, 0, "brellix -record FILE", bool(seed) and "\nwait scene Arrival\n" in text, "no header or scene wait recorded")
    if seed:
        # A replay starts from the saves kept beside the recording, in a home without saves.
        saves = os.path.join(c.work, "home", "data", "brellix", "Documents")
        shutil.rmtree(saves, ignore_errors=True)
        again = c.play("-frames", "60", "-random-seed", seed.group(1), "-input", recording)
        arrival = lambda run: re.findall(r"^Input script: scene 'Arrival' active at frame \d+$", run.stderr, re.M)
        expect(again, 0, "brellix -input a recording", arrival(again) == arrival(first) != [], "the second scene became active on another frame")
        shutil.rmtree(saves, ignore_errors=True)
        other = c.play("-frames", "1", "-random-seed", str(int(seed.group(1)) + 1), "-input", recording)
        expect(other, 1, "brellix -input a recording at another seed", "recorded with the random seed" in other.stderr, "no message")


def case_mute(c):
    # Without a window there is no sound device: the file's mix is the same muted or not.
    wavs = [os.path.join(c.work, name) for name in ("loud.wav", "muted.wav")]
    runs = [c.play("-frames", "30", "-random-seed", "1", "-audio-out", wav, *extra) for wav, extra in zip(wavs, ([], ["-mute"]))]
    same = all(os.path.exists(w) for w in wavs) and open(wavs[0], "rb").read() == open(wavs[1], "rb").read()
    expect(runs[1], 0, "brellix -mute -audio-out FILE", runs[0].returncode == 0 and same, "the file's mix changed")


kMadeGLES = "Creating OpenGL ES"


def case_batchmode(c):
    run = c.run([c.args.brellix, "-bundle", c.bundle(), "-batchmode", "-frames", "1"])
    expect(run, 0, "brellix -batchmode", kMadeGLES not in run.stderr, "an OpenGL ES device was made")


def case_nographics(c):
    run = c.play("-frames", "1", "-capture", os.path.join(c.work, "never"))
    expect(run, 2, "brellix -capture DIR -nographics", "cannot run with -nographics" in run.stderr, "no message")


# A self-signed root (its key thrown away): a bundle of one certificate.
README_CHECK_ROOT = """-----BEGIN CERTIFICATE-----
MIIBjzCCATWgAwIBAgIUcERtZHEV+cDUWDuto6qsSbH/o1cwCgYIKoZIzj0EAwIw
HDEaMBgGA1UEAwwRUmVhZG1lIENoZWNrIFJvb3QwIBcNMjYxMjI5MTUxNzMwWhgP
MjEyNjEyMDUxNTE3MzBaMBwxGjAYBgNVBAMMEVJlYWRtZSBDaGVjayBSb290MFkw
EwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEj5ZGAbRiXHUeyDmv06pyLDzSvMYdSLpY
HKtnK809CBnA2XlSxPFfFxvNbZMBQUx2+ZmIDToNfe98iRH8Q9L/XaNTMFEwHQYD
VR0OBBYEFCebqRXQvX2tNu+xufnJKyimT0ngMB8GA1UdIwQYMBaAFCebqRXQvX2t
Nu+xufnJKyimT0ngMA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSAAwRQIh
AMcs3ayNKnZV6LrbPLBalRTBCVEpGzAW0CjyHL4iK8kSAiBgrLlX5T4tpD3ioqgC
TSETRzZrJQKoSPi9jOPncOYO6g==
-----END CERTIFICATE-----
"""


def case_tls_ca_bundle(c):
    bundle = os.path.join(c.work, "bundle.pem")
    write(bundle, README_CHECK_ROOT)
    expect(c.play("-frames", "1", "-tls-ca-bundle", bundle), 0, "brellix -tls-ca-bundle FILE")
    run = c.play("-frames", "1", "-tls-ca-bundle", os.path.join(c.work, "no-such-bundle.pem"))
    expect(run, 1, "brellix -tls-ca-bundle with a missing file", "no-such-bundle.pem" in run.stderr, "no message naming the file")
    empty = os.path.join(c.work, "empty.pem")
    write(empty, "")
    run = c.play("-frames", "1", "-tls-ca-bundle", empty)
    expect(run, 1, "brellix -tls-ca-bundle with a file of no certificate", "empty.pem: holds no certificate" in run.stderr, "no message naming the file")


def case_screen(c):
    folder = os.path.join(c.work, "screen")
    run = c.play("-frames", "2", "-screen", "200x100@2", "-capture", folder, "-capture-frames", "2", headless=False)
    frame = os.path.join(folder, "frame-000002.png")
    size = None
    if os.path.isfile(frame):
        with open(frame, "rb") as f:
            header = f.read(24)
        size = (int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big"))
    expect(run, 0, "brellix -screen 200x100@2", size == (400, 200), f"captured a frame of {size}")
    expect(c.play("-frames", "1", "-screen", "200"), 2, "brellix -screen 200")


def case_service_report(c):
    run = c.play("-frames", "1", "-service-report")
    expect(run, 0, "brellix -service-report", re.search(r"^Service \S+: (installed|absent)$", run.stderr, re.M), "no report")


def case_capture(c):
    folder = os.path.join(c.work, "frames")
    run = c.play("-frames", "2", "-capture", folder, "-capture-frames", "2", headless=False)
    frames = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    expect(run, 0, "brellix -capture DIR -capture-frames 2", frames == ["frame-000002.png"], f"captured {frames}")
    expect(run, 0, "an interactive brellix run", kMadeGLES in run.stderr, "made no OpenGL ES device")
    expect(c.play("-frames", "1", "-capture-frames", "2"), 2, "brellix -capture-frames without -capture")


def case_help(c):
    _, usage = player_usage(c.readme)
    for switch in ("-help", "--help", "-h"):
        run = c.run([c.args.brellix, "-bundle", c.bundle(), switch])
        first = run.stdout.splitlines()[0] if run.stdout else ""
        expect(run, 0, f"brellix {switch}", first == "usage: " + usage, f"its first line is not the documented usage: {first!r}")
    run = c.play("-frames", "1", "-bogus-switch")
    warning = "unknown switch -bogus-switch (ignored); -help lists the switches"
    expect(run, 0, "brellix -bogus-switch", run.stderr.count(warning) == 1, "no single warning naming it")


PLAYER_CASES = {
    "-bundle": case_bundle, "-frames": case_frames, "-fps": case_fps, "-input": case_input,
    "-audio-out": case_audio_out, "-real-time": case_real_time, "-window": case_window, "-random-seed": case_random_seed, "-screen": case_screen, "-batchmode": case_batchmode,
    "-nographics": case_nographics, "-service-report": case_service_report, "-capture": case_capture,
    "-capture-frames": case_capture, "-tls-ca-bundle": case_tls_ca_bundle, "-help": case_help,
    "-record": case_record, "-mute": case_mute,
}


# ---- the tools ----

def vxdata(c, *args):
    return c.run([c.args.vxdata, *args])


def case_vxdata_build(c):
    run = vxdata(c, "--quiet", os.path.join(c.args.root, "Samples", "GameData"), c.data)
    expect(run, 0, "vxdata --quiet GAMEDATA DATA", os.path.isfile(os.path.join(c.data, "globalgamemanagers")), "no Data written")
    if run.stdout or run.stderr:
        fail("vxdata --quiet printed something on success: " + (run.stdout + run.stderr)[:200])


def case_vxdata_progress(c):
    out = os.path.join(c.work, "loud", "Data")
    run = vxdata(c, os.path.join(c.args.root, "Samples", "GameData"), out)
    progress = re.search(r"^vxdata: building ", run.stderr, re.M)
    expect(run, 0, "vxdata GAMEDATA DATA", progress and run.stdout == "", "no progress lines on standard error alone")


def case_vxdata_check(c):
    run = vxdata(c, "--check", os.path.join(c.args.root, "Samples", "GameData"))
    says = re.search(r"^vxdata: checking ", run.stderr, re.M) and re.search(r"^vxdata: checked .*; nothing written$", run.stderr, re.M)
    expect(run, 0, "vxdata --check GAMEDATA", says and not re.search(r"^vxdata: (building|writing) ", run.stderr, re.M),
           "its lines do not say it checks and writes nothing")
    broken = os.path.join(c.work, "broken-gamedata")
    shutil.copytree(os.path.join(c.args.root, "Samples", "GameData"), broken)
    write(os.path.join(broken, "project.json"), "{ not json")
    run = vxdata(c, "--check", broken)
    expect(run, 1, "vxdata --check on a broken source", "project.json" in run.stderr, "no line naming the source")


def case_vxdata_archive(c, form):
    out = os.path.join(c.work, "archive" + form.replace("=", "-"), "Data")
    run = vxdata(c, "--quiet", form, os.path.join(c.args.root, "Samples", "GameData"), out)
    files = sorted(os.listdir(out)) if os.path.isdir(out) else []
    expect(run, 0, f"vxdata {form}", files == ["boot.config", "data.vexal3d"], f"Data holds {files}")


def case_vxdata_scenes(c):
    samples = os.path.join(c.args.root, "Samples", "GameData")
    out = os.path.join(c.work, "canvas", "Data")
    run = vxdata(c, "--quiet", "--scenes=levels/canvas.json", samples, out)
    files = sorted(os.listdir(out)) if os.path.isdir(out) else []
    expect(run, 0, "vxdata --scenes=LIST", "level0" in files and "level1" not in files, f"Data holds {files}, not the one scene")
    run = vxdata(c, "--quiet", "--scenes=../outside.json", samples, os.path.join(c.work, "outside", "Data"))
    expect(run, 1, "vxdata --scenes= with a path outside the sources", "inside the source folder" in run.stderr, run.stderr[-200:])


def case_vxsave(c, command):
    save = os.path.join(c.args.root, "Managed/Serializer/Fuzz/corpus/nested-save.bin")
    if command == "binary":
        json_form = c.run([c.args.vxsave, "json", save]).stdout
        save = os.path.join(c.work, "save.json")
        write(save, json_form)
    run = c.run([c.args.vxsave, command, save])
    shapes = {"dump": r"^\w+NodeStart ", "json": r"^\s*[\[{\"]", "binary": r"^[\x00-\xff]"}
    # Standard output holds what was asked for and nothing else: no log line.
    expect(run, 0, f"vxsave {command} FILE", re.match(shapes[command], run.stdout) and "Built from" not in run.stdout,
           "unexpected standard output: " + run.stdout[:120])
    expect(c.run([c.args.vxsave, command, os.path.join(c.work, "no-such.sav")]), 1, f"vxsave {command} on a missing file")
    if command != "dump":
        # A failed conversion leaves standard output empty: no part of a copy lands in a file.
        broken = os.path.join(c.work, "broken." + command)
        write(broken, "{ \"n\": \"\\u12G4\" }" if command == "binary" else "\x04\x2e\x17")
        run = c.run([c.args.vxsave, command, broken])
        expect(run, 1, f"vxsave {command} on a broken file", run.stdout == "", "standard output holds " + run.stdout[:80])


def case_vxmusic(c):
    # A quarter of a second (an eighth of a 4/4 bar at 120 beats a minute) at 8000 Hz, mono.
    score = os.path.join(c.work, "blip.score")
    write(score, '{ "tempo": 120, "sampleRate": 8000, "channels": 1, "bars": 0.125, "beatsPerBar": 4, "seed": 1,\n'
                 '  "tracks": [ { "instrument": "blip", "band": 3, "notes": "A5:1", "gain": 0.5 } ] }\n')
    wav = os.path.join(c.work, "blip.wav")
    run = c.run([c.args.vxmusic, score, wav])
    header = open(wav, "rb").read(44) if os.path.exists(wav) else b""
    # RIFF, WAVE, a 16-byte fmt chunk of IEEE floats (tag 3), 1 channel at 8000 Hz, 4-byte frames,
    # then 2000 frames of data.
    shape = header[:4] == b"RIFF" and header[8:16] == b"WAVEfmt " and header[20:24] == b"\x03\x00\x01\x00" \
        and header[24:28] == (8000).to_bytes(4, "little") and header[36:44] == b"data" + (8000).to_bytes(4, "little")
    expect(run, 0, "vxmusic SCORE OUT.wav", shape, f"not a float WAV of 2000 mono frames: {header!r}")
    write(score, '{ "tempo": 0 }\n')
    run = c.run([c.args.vxmusic, score, wav])
    expect(run, 1, "vxmusic on a bad score", run.stderr.startswith(score + ":1: "), "no SCORE:LINE: line on standard error")
    expect(c.run([c.args.vxmusic, score]), 2, "vxmusic with one argument")


VXDATA_CASES = {
    "--quiet": case_vxdata_build, "--check": case_vxdata_check,
    "--archive": lambda c: case_vxdata_archive(c, "--archive"),
    "--archive=lz4": lambda c: case_vxdata_archive(c, "--archive=lz4"),
    "--archive=lzma": lambda c: case_vxdata_archive(c, "--archive=lzma"),
    "--scenes": case_vxdata_scenes,
}
VXSAVE_CASES = {name: (lambda n: lambda c: case_vxsave(c, n))(name) for name in ("dump", "json", "binary")}
VXMUSIC_CASES = {"SCORE OUT.wav": case_vxmusic}


def check_in_step(named, cases, what):
    for name in sorted(named - cases.keys()):
        fail(f"the README names {what} {name}, which this check has no case for (add one that shows it works)")
    for name in sorted(cases.keys() - named):
        fail(f"this check has a case for {what} {name}, which the README no longer names")
    return [cases[n] for n in sorted(named & cases.keys())]


def check_commands(readme, root):
    with open(os.path.join(root, "Makefile")) as f:
        targets = set(re.findall(r"^([a-z][a-z-]*):", f.read(), re.M))
    for target in sorted(set(re.findall(r"`make ([a-z][a-z-]*)", readme))):
        if target not in targets:
            fail(f"the README names `make {target}`, which the Makefile lacks")
    with open(os.path.join(root, "CMakePresets.json")) as f:
        presets = {p["name"] for p in json.load(f)["configurePresets"]}
    for name in sorted({a or b for a, b in re.findall(r"PRESET=(\w+)|cmake --preset (\w+)", readme)}):
        if name not in presets:
            fail(f"the README names the preset {name}, which CMakePresets.json lacks")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("root", "brellix", "vxdata", "vxsave", "vxmusic"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    readme = documentation(args.root)
    check_commands(readme, args.root)
    player = check_in_step(player_switches(readme), PLAYER_CASES, "the player switch")
    tools = check_in_step(tool_forms(readme, "vxdata"), VXDATA_CASES, "the vxdata form")
    tools += check_in_step(tool_forms(readme, "vxsave"), VXSAVE_CASES, "the vxsave command")
    tools += check_in_step(tool_forms(readme, "vxmusic"), VXMUSIC_CASES, "the vxmusic form")
    with tempfile.TemporaryDirectory(prefix="vx-readme-") as work:
        c = Context(args, work)
        c.readme = readme
        case_vxdata_build(c)  # the Data every player run copies
        case_vxdata_progress(c)
        if not os.path.isdir(c.data):
            return 1
        for case in dict.fromkeys(tools + player):  # in order, each once
            if case is not case_vxdata_build:
                case(c)
        print(f"{c.runs} runs, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
