#!/usr/bin/env python3
"""Writes the sample objects: a cube whose faces are grids of squares, each
square two triangles, and the same tessellation projected onto the unit
sphere, so that morphing one into the other inflates the cube into a ball.
Both have the same triangles in the same order, wound outwards."""
import math
import os

GRID = 4  # squares along each edge of a face

# Each face: its centre axis and two in-face axes (u, v), u x v outwards.
FACES = [
    ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
    ((0, 1, 0), (0, 0, 1), (1, 0, 0)),
    ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ((0, 0, -1), (0, 1, 0), (1, 0, 0)),
]


def point(face, i, j):
    n, u, v = face
    s = -1 + 2 * i / GRID
    t = -1 + 2 * j / GRID
    return tuple(n[k] + s * u[k] + t * v[k] for k in range(3))


def triangles():
    for face in FACES:
        for i in range(GRID):
            for j in range(GRID):
                a, b = point(face, i, j), point(face, i + 1, j)
                c, d = point(face, i + 1, j + 1), point(face, i, j + 1)
                yield (a, b, c)
                yield (a, c, d)


def on_sphere(p):
    r = math.sqrt(sum(x * x for x in p))
    return tuple(x / r for x in p)


def write(path, tris):
    with open(path, "w", newline="\n") as f:
        for tri in tris:
            for p in tri:
                f.write("%.6f %.6f %.6f\n" % p)
            f.write("\n")


here = os.path.dirname(os.path.abspath(__file__))
cube = list(triangles())
write(os.path.join(here, "cube.raw"), cube)
write(os.path.join(here, "sphere.raw"), [tuple(on_sphere(p) for p in t) for t in cube])
