#!/usr/bin/env python3
"""Writes GameData/meshes/builtin-meshes.json: the meshes of the built-in resources table
(cube, quad, plane, sphere, cylinder, capsule, ...) as per-channel mesh sources for vxdata.

Run it again after changing a shape; the output is deterministic."""
import json
import math
import os
import sys


def rounded(values):
    return [round(v, 6) + 0.0 for v in values]


class Builder:
    def __init__(self):
        self.positions, self.normals, self.uvs, self.indices = [], [], [], []

    def vertex(self, p, n, uv):
        self.positions.append(p)
        self.normals.append(n)
        self.uvs.append(uv)
        return len(self.positions) - 1

    def quad(self, a, b, c, d):
        self.indices += [a, b, c, a, c, d]

    def source(self, local_id, name):
        flat = lambda rows: rounded([x for row in rows for x in row])
        return {"localID": local_id, "class": "Mesh", "id": name, "name": name,
                "fields": {"vertices": flat(self.positions), "normals": flat(self.normals), "uv": flat(self.uvs),
                           "subMeshes": [{"topology": 0, "indices": self.indices}]}}


def cube():
    b = Builder()
    faces = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)), ((0, 1, 0), (1, 0, 0), (0, 0, -1)),
             ((0, -1, 0), (1, 0, 0), (0, 0, 1)), ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    for n, u, v in faces:
        corner = lambda su, sv: tuple(0.5 * n[k] + 0.5 * su * u[k] + 0.5 * sv * v[k] for k in range(3))
        ids = [b.vertex(corner(su, sv), n, ((su + 1) / 2, (sv + 1) / 2)) for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
        # Front faces wind as the quad's and the plane's do, seen from outside.
        b.quad(ids[0], ids[1], ids[2], ids[3])
    return b


def grid(cells, size):
    b = Builder()
    for j in range(cells + 1):
        for i in range(cells + 1):
            x, z = (i / cells - 0.5) * size, (j / cells - 0.5) * size
            b.vertex((x, 0, z), (0, 1, 0), (i / cells, j / cells))
    row = cells + 1
    for j in range(cells):
        for i in range(cells):
            a = j * row + i
            b.quad(a, a + row, a + row + 1, a + 1)
    return b


def quad():
    b = Builder()
    ids = [b.vertex((x, y, 0), (0, 0, -1), (x + 0.5, y + 0.5)) for x, y in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5))]
    b.quad(ids[0], ids[3], ids[2], ids[1])
    return b


def lathe(profile, segments):
    """Revolves (radius, height, normal radius, normal y, v) rows about the y axis."""
    b = Builder()
    for r, y, nr, ny, v in profile:
        for s in range(segments + 1):
            a = 2 * math.pi * s / segments
            c, si = math.cos(a), math.sin(a)
            b.vertex((r * c, y, r * si), (nr * c, ny, nr * si), (s / segments, v))
    row = segments + 1
    for k in range(len(profile) - 1):
        for s in range(segments):
            a = k * row + s
            b.quad(a, a + row, a + row + 1, a + 1)
    return b


def sphere(rings=16, segments=24):
    profile = []
    for k in range(rings + 1):
        t = math.pi * k / rings
        profile.append((0.5 * math.sin(t), -0.5 * math.cos(t), math.sin(t), -math.cos(t), k / rings))
    return lathe(profile, segments)


def cylinder(segments=24):
    return lathe([(0.5, -1, 1, 0, 0), (0.5, 1, 1, 0, 1)], segments)


def capsule(rings=8, segments=24):
    profile = []
    for k in range(rings + 1):
        t = 0.5 * math.pi * k / rings
        profile.append((0.5 * math.sin(t), -0.5 - 0.5 * math.cos(t), math.sin(t), -math.cos(t), 0.25 * k / rings))
    for k in range(rings + 1):
        t = 0.5 * math.pi + 0.5 * math.pi * k / rings
        profile.append((0.5 * math.sin(t), 0.5 - 0.5 * math.cos(t), math.sin(t), -math.cos(t), 0.75 + 0.25 * k / rings))
    return lathe(profile, segments)


def faceted(points, faces):
    b = Builder()
    for face in faces:
        p = [points[i] for i in face]
        u = [p[1][k] - p[0][k] for k in range(3)]
        v = [p[2][k] - p[0][k] for k in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        length = math.sqrt(sum(x * x for x in n))
        n = tuple(x / length for x in n)
        ids = [b.vertex(q, n, (0.5 + q[0], 0.5 + q[2])) for q in p]
        b.indices += ids
    return b


def icosahedron_points():
    g = (1 + math.sqrt(5)) / 2
    raw = [(-1, g, 0), (1, g, 0), (-1, -g, 0), (1, -g, 0), (0, -1, g), (0, 1, g), (0, -1, -g), (0, 1, -g),
           (g, 0, -1), (g, 0, 1), (-g, 0, -1), (-g, 0, 1)]
    scale = 0.5 / math.sqrt(1 + g * g)
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6), (7, 1, 8),
             (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    return [tuple(scale * x for x in p) for p in raw], faces


def enclosing(points, faces):
    # Scaled so that every face lies at least 1 from the centre: a light-volume mesh scaled by a
    # light's range covers all of it.
    nearest = None
    for a, b, c in faces:
        u = [points[b][k] - points[a][k] for k in range(3)]
        v = [points[c][k] - points[a][k] for k in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        length = math.sqrt(sum(x * x for x in n))
        distance = abs(sum(n[k] * points[a][k] for k in range(3))) / length
        nearest = distance if nearest is None else min(nearest, distance)
    return [tuple(x / nearest for x in p) for p in points], faces


def icosphere():
    points, faces = icosahedron_points()
    points = list(points)
    cache = {}

    def middle(a, b):
        key = (min(a, b), max(a, b))
        if key not in cache:
            m = [(points[a][k] + points[b][k]) / 2 for k in range(3)]
            length = math.sqrt(sum(x * x for x in m))
            points.append(tuple(0.5 * x / length for x in m))
            cache[key] = len(points) - 1
        return cache[key]

    split = []
    for a, b, c in faces:
        ab, bc, ca = middle(a, b), middle(b, c), middle(c, a)
        split += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    return faceted(*enclosing(points, split))


def pyramid():
    # A spot light's volume: the apex at the light, the base a 2 x 2 square one unit along +z.
    points = [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1), (0, 0, 0)]
    faces = [(0, 4, 1), (1, 4, 2), (2, 4, 3), (3, 4, 0), (0, 1, 2), (0, 2, 3)]
    return faceted(points, faces)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GameData")
    # (local ID, name, shape) as the engine's built-in table lists them.
    table = [(10200, "Sphere", sphere), (10202, "Cube", cube), (10203, "Cylinder", cylinder), (10204, "Plane", lambda: grid(10, 10)),
             (10205, "Capsule", capsule), (10206, "New-Cylinder", cylinder), (10207, "New-Sphere", sphere), (10208, "New-Capsule", capsule),
             (10209, "New-Plane", lambda: grid(10, 10)), (10210, "Quad", quad), (10211, "icosphere", icosphere),
             (10212, "icosahedron", lambda: faceted(*enclosing(*icosahedron_points()))), (10213, "pyramid", pyramid)]
    assets = [shape().source(local_id, name) for local_id, name, shape in table]
    os.makedirs(os.path.join(root, "meshes"), exist_ok=True)
    path = os.path.join(root, "meshes", "builtin-meshes.json")
    with open(path, "w") as out:
        out.write("// Generated by scripts/generate-builtin-meshes.py: the built-in meshes. Do not edit.\n")
        out.write("{\n    \"assets\": [\n")
        out.write(",\n".join("        " + json.dumps(a, separators=(",", ":")) for a in assets))
        out.write("\n    ]\n}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
