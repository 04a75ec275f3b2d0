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


# Two objects as a modelling program exports them, for tweenoid-match: OBJ
# files of shared vertices, their tessellations unrelated. A (2, 3) torus
# knot, a tube around the curve, and a ball of latitude and longitude
# rings. Both are closed and wound outwards.
KNOT_ALONG = 160   # rings along the curve
KNOT_AROUND = 12   # vertices around the tube
KNOT_TUBE = 0.45
BALL_RINGS = 16
BALL_SEGMENTS = 32


def knot_curve(t):
    r = 2 + math.cos(3 * t)
    return (r * math.cos(2 * t), r * math.sin(2 * t), -math.sin(3 * t))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    r = math.sqrt(sum(x * x for x in a))
    return tuple(x / r for x in a)


def knot():
    vertices, faces = [], []
    step = 1e-4
    for i in range(KNOT_ALONG):
        t = 2 * math.pi * i / KNOT_ALONG
        p, ahead, behind = knot_curve(t), knot_curve(t + step), knot_curve(t - step)
        tangent = unit(sub(ahead, behind))
        # The Frenet frame: the curve bends towards N, B is across.
        bend = tuple(a + b - 2 * c for a, b, c in zip(ahead, behind, p))
        b = unit(cross(tangent, bend))
        n = cross(b, tangent)
        for j in range(KNOT_AROUND):
            phi = 2 * math.pi * j / KNOT_AROUND
            vertices.append(tuple(p[k] + KNOT_TUBE * (math.cos(phi) * n[k] + math.sin(phi) * b[k])
                                  for k in range(3)))
    at = lambda i, j: (i % KNOT_ALONG) * KNOT_AROUND + (j % KNOT_AROUND) + 1
    for i in range(KNOT_ALONG):
        for j in range(KNOT_AROUND):
            faces.append((at(i, j), at(i, j + 1), at(i + 1, j + 1)))
            faces.append((at(i, j), at(i + 1, j + 1), at(i + 1, j)))
    return vertices, faces


def ball():
    vertices = [(0.0, 1.0, 0.0)]
    for i in range(1, BALL_RINGS):
        theta = math.pi * i / BALL_RINGS
        for j in range(BALL_SEGMENTS):
            phi = 2 * math.pi * j / BALL_SEGMENTS
            vertices.append((math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi)))
    vertices.append((0.0, -1.0, 0.0))
    bottom = len(vertices)
    at = lambda i, j: 2 + (i - 1) * BALL_SEGMENTS + j % BALL_SEGMENTS
    faces = []
    for j in range(BALL_SEGMENTS):
        faces.append((1, at(1, j + 1), at(1, j)))
        for i in range(1, BALL_RINGS - 1):
            faces.append((at(i, j), at(i, j + 1), at(i + 1, j + 1)))
            faces.append((at(i, j), at(i + 1, j + 1), at(i + 1, j)))
        faces.append((bottom, at(BALL_RINGS - 1, j), at(BALL_RINGS - 1, j + 1)))
    return vertices, faces


def write_obj(path, name, mesh):
    vertices, faces = mesh
    with open(path, "w", newline="\n") as f:
        f.write("# %s, written by make_examples.py\no %s\n" % (name, name))
        for v in vertices:
            f.write("v %.6f %.6f %.6f\n" % v)
        for face in faces:
            f.write("f %d %d %d\n" % face)


write_obj(os.path.join(here, "knot.obj"), "knot", knot())
write_obj(os.path.join(here, "ball.obj"), "ball", ball())


# A teapot as a modelling program exports one, for tweenoid-match: a body
# of revolution with its lid and knob, a spout and a handle, each its own
# mesh in one OBJ file. The spout and the handle are open tubes whose ends
# lie inside the body, as modelled parts often are, so the handle makes a
# hole that no surface spans; the spout is open at its tip. Y is up.
TEAPOT_AROUND = 48        # vertices around the body
TEAPOT_PROFILE = 40       # points along the body's profile
TUBE_AROUND = 16          # vertices around the spout and the handle
TUBE_ALONG = 32           # rings along each
# The body's profile from the bottom's middle to the top of the knob, as
# (radius, height) points of a Catmull-Rom curve.
TEAPOT_OUTLINE = [(0.0, 0.0), (0.55, 0.0), (0.85, 0.12), (1.0, 0.42), (0.92, 0.75),
                  (0.72, 0.95), (0.7, 1.0), (0.5, 1.1), (0.14, 1.18), (0.08, 1.22),
                  (0.16, 1.3), (0.1, 1.38), (0.0, 1.4)]


def catmull_rom(points, count):
    """`count` points along the curve through `points`, ends included."""
    ends = [points[0]] + points + [points[-1]]
    pieces = len(points) - 1
    out = []
    for k in range(count):
        s = pieces * k / (count - 1)
        i = min(int(s), pieces - 1)
        t = s - i
        p0, p1, p2, p3 = ends[i], ends[i + 1], ends[i + 2], ends[i + 3]
        out.append(tuple(0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t +
                                (3 * b - a - 3 * c + d) * t * t * t)
                         for a, b, c, d in zip(p0, p1, p2, p3)))
    return out


def teapot_body():
    profile = catmull_rom(TEAPOT_OUTLINE, TEAPOT_PROFILE)
    vertices = [(0.0, profile[0][1], 0.0)]
    for r, y in profile[1:-1]:
        for j in range(TEAPOT_AROUND):
            phi = 2 * math.pi * j / TEAPOT_AROUND
            vertices.append((r * math.cos(phi), y, -r * math.sin(phi)))
    vertices.append((0.0, profile[-1][1], 0.0))
    rings = len(profile) - 2
    top = len(vertices)
    at = lambda i, j: 2 + i * TEAPOT_AROUND + j % TEAPOT_AROUND
    faces = []
    for j in range(TEAPOT_AROUND):
        faces.append((1, at(0, j + 1), at(0, j)))
        for i in range(rings - 1):
            faces.append((at(i, j), at(i, j + 1), at(i + 1, j + 1)))
            faces.append((at(i, j), at(i + 1, j + 1), at(i + 1, j)))
        faces.append((top, at(rings - 1, j), at(rings - 1, j + 1)))
    return vertices, faces


def bezier(controls, t):
    n = len(controls) - 1
    weights = [math.comb(n, k) * t ** k * (1 - t) ** (n - k) for k in range(n + 1)]
    return tuple(sum(w * c[i] for w, c in zip(weights, controls)) for i in range(2))


def tube(controls, radius):
    """An open tube around the Bezier curve `controls` in the xy plane, its
    radius radius(t) for t from 0 to 1, wound outwards."""
    vertices, faces = [], []
    step = 1e-4
    for i in range(TUBE_ALONG + 1):
        t = i / TUBE_ALONG
        (x, y) = bezier(controls, t)
        ahead, behind = bezier(controls, min(t + step, 1)), bezier(controls, max(t - step, 0))
        tx, ty = unit((ahead[0] - behind[0], ahead[1] - behind[1]))
        # The curve is flat: z is across it, (-ty, tx) its normal in the plane.
        for j in range(TUBE_AROUND):
            phi = 2 * math.pi * j / TUBE_AROUND
            r = radius(t)
            vertices.append((x - r * math.cos(phi) * ty, y + r * math.cos(phi) * tx,
                             r * math.sin(phi)))
    at = lambda i, j: i * TUBE_AROUND + j % TUBE_AROUND + 1
    for i in range(TUBE_ALONG):
        for j in range(TUBE_AROUND):
            faces.append((at(i, j), at(i + 1, j), at(i + 1, j + 1)))
            faces.append((at(i, j), at(i + 1, j + 1), at(i, j + 1)))
    return vertices, faces


def teapot():
    spout = tube([(0.6, 0.3), (1.2, 0.4), (1.25, 0.9), (1.55, 1.1)],
                 lambda t: 0.2 - 0.12 * t)
    handle = tube([(-0.7, 0.85), (-1.55, 1.0), (-1.55, 0.1), (-0.75, 0.25)],
                  lambda t: 0.075)
    return [("body", teapot_body()), ("spout", spout), ("handle", handle)]


def write_obj_parts(path, parts):
    with open(path, "w", newline="\n") as f:
        f.write("# teapot, written by make_examples.py\n")
        base = 0
        for name, (vertices, faces) in parts:
            f.write("o %s\n" % name)
            for v in vertices:
                f.write("v %.6f %.6f %.6f\n" % v)
            for face in faces:
                f.write("f %d %d %d\n" % tuple(base + k for k in face))
            base += len(vertices)


write_obj_parts(os.path.join(here, "teapot.obj"), teapot())
