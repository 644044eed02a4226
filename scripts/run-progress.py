#!/usr/bin/env python3
"""Runs the player with its whole log in a file and a few lines of progress on the terminal.

  run-progress.py --log FILE [--verbose] [--frames DIR] [--audio FILE] [--saves DIR] -- COMMAND...

The terminal gets each scene as it becomes active, each level's score lines and a missing sound
device, in the log's own words, then what the run wrote: the captured frames, the sound file and the saves. With --verbose
it gets every line of the log as well. A run that fails ends with the log's last lines. Exits
with the command's exit code. An interrupt (Ctrl+C) or a termination is passed to the player, whose
last lines are still read to the log before the script exits with its code.
"""
import argparse
import os
import re
import signal
import struct
import subprocess
import sys

PROGRESS = re.compile(r"^((Input script: s|S)cene '.*' active at frame \d+|(Collect|Death|Time|Total) score: .*|Audio device: none .*)$")
TAIL_LINES = 20


def is_progress(line):
    return PROGRESS.match(line) is not None


def wav_seconds(path):
    """The length of a WAV file in seconds, from its "fmt " and "data" chunks; None when unreadable."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    offset, rate, frame_bytes = 12, 0, 0
    while offset + 8 <= len(data):
        name, size = data[offset:offset + 4], struct.unpack_from("<I", data, offset + 4)[0]
        body = offset + 8
        if name == b"fmt " and size >= 16 and body + 16 <= len(data):
            _, channels, rate, _, block_align, _ = struct.unpack_from("<HHIIHH", data, body)
            frame_bytes = block_align or channels
        elif name == b"data" and rate and frame_bytes:
            return min(size, len(data) - body) / frame_bytes / rate
        offset = body + size + (size & 1)
    return None


def summary(frames, audio, saves, log):
    """The lines naming what the run wrote."""
    lines = []
    if frames:
        names = sorted(n[:-4] for n in os.listdir(frames) if n.endswith(".png")) if os.path.isdir(frames) else []
        lines.append(f"Frames ({len(names)}) in {frames}: " + (" ".join(names) if names else "none"))
    if audio:
        seconds = wav_seconds(audio)
        lines.append(f"Sound: {audio} ({seconds:.1f} s)" if seconds is not None else f"Sound: {audio} (not written)")
    if saves:
        names = sorted(os.listdir(saves)) if os.path.isdir(saves) else []
        lines.append(f"Saves in {saves}: " + (" ".join(names) if names else "none"))
    lines.append(f"Full log: {log}")
    return lines


def play(command, log_path, verbose, out):
    """Runs the command, its standard output and error into the log; returns its exit code and the log's last lines."""
    tail = []
    with open(log_path, "w", encoding="utf-8", errors="replace") as log:
        # The player has a process group of its own, so a Ctrl+C reaches it once, from here; this
        # script goes on reading until the player has written its last line.
        with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                              process_group=0) as process:
            def forward(signum, _frame):
                if process.poll() is None:
                    process.send_signal(signum)
            previous = {s: signal.signal(s, forward) for s in (signal.SIGINT, signal.SIGTERM)}
            try:
                for line in process.stdout:
                    log.write(line)
                    text = line.rstrip("\n")
                    if verbose or is_progress(text):
                        out.write(text + "\n")
                        out.flush()
                    tail = (tail + [text])[-TAIL_LINES:]
                code = process.wait()
            finally:
                for s, handler in previous.items():
                    signal.signal(s, handler)
    return code, tail


def main(argv=None, out=sys.stdout):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--frames")
    parser.add_argument("--audio")
    parser.add_argument("--saves")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command to run")
    code, tail = play(command, args.log, args.verbose, out)
    if code != 0:
        if not args.verbose:
            out.write(f"The run failed (exit code {code}); the log's last lines:\n" + "".join(l + "\n" for l in tail))
        out.write(f"Full log: {args.log}\n")
        return code
    out.write("".join(l + "\n" for l in summary(args.frames, args.audio, args.saves, args.log)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
