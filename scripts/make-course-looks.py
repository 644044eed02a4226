#!/usr/bin/env python3
"""Writes the looks the levels draw their courses with: one image per kind of thing a player
stands on, runs into or is killed by (GameData/Brellix/images/look-*.png), and the textures and
sprites that name them in GameData/Brellix/project.json, between its two marker lines. A box
look is a flat fill inside an edge three pixels wide, drawn sliced so the edge keeps its width
at any size; a round look is a disc inside such an edge, drawn whole.

  make-course-looks.py           rewrites the images and the project's lines
  make-course-looks.py --check   exits 1 when either is not what this script writes
"""
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROJECT = os.path.join(ROOT, "GameData", "Brellix", "project.json")
IMAGES = os.path.join(ROOT, "GameData", "Brellix", "images")
BEGIN = "        // The course's looks, written by scripts/make-course-looks.py: edit the script and run it."
END = "        // The end of the course's looks."
BOX, ROUND = 16, 32  # image sizes in pixels
EDGE = 3  # pixels; at 20 pixels a unit a box's edge is 0.15 units wide
PIXELS_PER_UNIT = 20
# id, shape, fill, edge (RGBA 0-255). Solid things are opaque; what the player passes through
# (portals, checkpoints, the finish, a rope's reach) is a see-through fill inside an opaque edge.
LOOKS = [
    ("groundLook", "box", (112, 128, 150, 255), (220, 232, 255, 255)),
    ("wallLook", "box", (84, 140, 124, 255), (160, 255, 214, 255)),  # a wall the player climbs
    ("platformLook", "box", (190, 168, 124, 255), (255, 240, 204, 255)),  # moves, drops or stretches; not the player's orange
    ("hazardLook", "box", (228, 40, 44, 255), (255, 206, 92, 255)),  # a warning edge, bright on every level's red
    ("padLook", "box", (52, 214, 104, 255), (190, 255, 196, 255)),
    ("launcherLook", "box", (50, 190, 230, 255), (190, 244, 255, 255)),
    ("portalLook", "box", (150, 76, 250, 100), (206, 160, 255, 255)),
    ("checkpointLook", "box", (76, 178, 255, 64), (130, 216, 255, 255)),
    ("finishLook", "box", (255, 255, 255, 90), (255, 216, 52, 255)),
    ("ropeLook", "round", (190, 140, 76, 70), (236, 190, 120, 255)),
    ("pickupLook", "round", (255, 216, 52, 255), (255, 250, 190, 255)),
]


def pixels(shape, fill, edge):
    size = BOX if shape == "box" else ROUND
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if shape == "box":
                inside = min(x, y, size - 1 - x, size - 1 - y) >= EDGE
                row.append(fill if inside else edge)
            else:
                r = ((x + 0.5 - size / 2) ** 2 + (y + 0.5 - size / 2) ** 2) ** 0.5
                row.append(fill if r <= size / 2 - EDGE else edge if r <= size / 2 else (0, 0, 0, 0))
        rows.append(row)
    return size, rows


def png(size, rows):
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def image_name(ident):
    return "look-" + "".join("-" + c.lower() if c.isupper() else c for c in ident[: -len("Look")]) + ".png"


def project_lines():
    lines = [BEGIN]
    for ident, shape, _, _ in LOOKS:
        size = BOX if shape == "box" else ROUND
        border = EDGE if shape == "box" else 0
        name = ident[0].upper() + ident[1:]
        lines.append('        { "class": "Texture2D", "id": "%sTexture", "name": "%s", "fields": { "m_Name": "%s", "image": "images/%s", "format": "RGBA32", "filterMode": 0 } },'
                     % (ident, name, name, image_name(ident)))
        lines.append('        { "class": "Sprite", "id": "%s", "name": "%s", "fields": { "texture": { "$ref": "global:%sTexture" }, "rect": [0, 0, %d, %d], "pivot": [0.5, 0.5], "border": [%d, %d, %d, %d], "pixelsPerUnit": %d } },'
                     % (ident, name, ident, size, size, border, border, border, border, PIXELS_PER_UNIT))
    lines.append(END)
    return lines


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for ident, shape, fill, edge in LOOKS:
        path = os.path.join(IMAGES, image_name(ident))
        data = png(*pixels(shape, fill, edge))
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old != data:
            stale.append(path)
            if not check:
                open(path, "wb").write(data)
    text = open(PROJECT).read().split("\n")
    if BEGIN not in text or END not in text:
        print("%s: no marker lines for the course's looks" % PROJECT)
        return 1
    first, last = text.index(BEGIN), text.index(END)
    written = text[:first] + project_lines() + text[last + 1:]
    if written != text:
        stale.append(PROJECT)
        if not check:
            open(PROJECT, "w").write("\n".join(written))
    if check and stale:
        for path in stale:
            print("%s: not what scripts/make-course-looks.py writes; run it" % path)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
