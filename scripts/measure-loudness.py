#!/usr/bin/env python3
"""Measures a run's sound scene by scene, from the WAV the player wrote (-audio-out) and its log.

  measure-loudness.py --wav FILE --log FILE

For each scene the log names ("Input script: scene 'NAME' active at frame N", 30 frames a
second) up to the next one: its RMS over the whole span and its peak, in dBFS. Then the burst:
the 50 ms window that rises most above the RMS of the 2 s centred on it, and by how much.
Exits 1 when the WAV or the log cannot be read.
"""
import argparse
import array
import math
import re
import struct
import sys

FRAMES_PER_SECOND = 30
SCENE = re.compile(r"Input script: scene '([^']*)' active at frame (\d+)")
WINDOW_SECONDS = 0.05
AROUND_SECONDS = 2.0


def read_wav(path):
    """(rate, channels, samples) of a 32-bit float WAV; samples interleaved."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    offset, rate, channels, bits = 12, 0, 0, 0
    while offset + 8 <= len(data):
        name, size = data[offset:offset + 4], struct.unpack_from("<I", data, offset + 4)[0]
        body = offset + 8
        if name == b"fmt " and size >= 16:
            _, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", data, body)
        elif name == b"data" and rate and channels:
            if bits != 32:
                raise ValueError("only 32-bit float samples are read")
            samples = array.array("f")
            samples.frombytes(data[body:body + (min(size, len(data) - body) // 4) * 4])
            if sys.byteorder != "little":
                samples.byteswap()
            return rate, channels, samples
        offset = body + size + (size & 1)
    raise ValueError("no data chunk")


def scenes(log_path):
    """[(name, first frame)] in the order the log names them."""
    with open(log_path, errors="replace") as f:
        return [(m.group(1), int(m.group(2))) for m in (SCENE.search(line) for line in f) if m]


def decibels(mean_square):
    return 10.0 * math.log10(mean_square) if mean_square > 0 else float("-inf")


def window_energies(samples, channels, window):
    """The sum of squares of each whole window of `window` frames."""
    step = window * channels
    return [math.fsum(s * s for s in samples[i:i + step]) for i in range(0, len(samples) - step + 1, step)]


def measure(rate, channels, samples, spans):
    frames = len(samples) // channels
    per_frame = rate / FRAMES_PER_SECOND
    rows = []
    for i, (name, start) in enumerate(spans):
        first = min(frames, int(start * per_frame))
        last = min(frames, int(spans[i + 1][1] * per_frame)) if i + 1 < len(spans) else frames
        part = samples[first * channels:last * channels]
        square = math.fsum(s * s for s in part) / len(part) if part else 0.0
        peak = max((abs(s) for s in part), default=0.0)
        rows.append((name, first / rate, last / rate, decibels(square), decibels(peak * peak)))
    window = int(rate * WINDOW_SECONDS)
    energies = window_energies(samples, channels, window)
    half = int(AROUND_SECONDS / WINDOW_SECONDS) // 2
    prefix = [0.0]
    for e in energies:
        prefix.append(prefix[-1] + e)
    burst = (float("-inf"), 0.0)
    for i, e in enumerate(energies):
        lo, hi = max(0, i - half), min(len(energies), i + half)
        around = (prefix[hi] - prefix[lo]) / (hi - lo)
        if e > 0 and around > 0:
            burst = max(burst, (decibels(e / around), i * WINDOW_SECONDS))
    return rows, burst


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wav", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    try:
        rate, channels, samples = read_wav(args.wav)
        spans = scenes(args.log)
    except (OSError, ValueError) as e:
        print("measure-loudness: %s" % e, file=sys.stderr)
        return 1
    if not spans:
        print("measure-loudness: the log names no scene", file=sys.stderr)
        return 1
    rows, (rise, at) = measure(rate, channels, samples, spans)
    print("%-14s %9s %9s %8s %8s" % ("scene", "from s", "to s", "RMS dB", "peak dB"))
    for name, first, last, rms, peak in rows:
        print("%-14s %9.2f %9.2f %8.1f %8.1f" % (name, first, last, rms, peak))
    print("loudest 50 ms window: %.1f dB over the 2 s around it, at %.2f s" % (rise, at))
    return 0


if __name__ == "__main__":
    sys.exit(main())
