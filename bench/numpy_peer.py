#!/usr/bin/python3
"""The whole run as a numpy user would write it: the peer the benchmark
times the tool against.

    numpy_peer.py OBJECT1 OBJECT2 OUTPUT FRAMES

Both objects are parsed at once (numpy.fromfile), every frame is
interpolated in one vectorised step in single precision and written with
one formatting call. The frame files have the tool's names and layout, but
not its arithmetic: in-between values can differ in their last bits, and
so in the fourth decimal now and then.
"""

import sys

import numpy as np

LAYOUT = "%7.4f %7.4f %7.4f\r\n" * 3 + "\r\n"


def main():
    if len(sys.argv) != 5:
        sys.stderr.write("usage: numpy_peer.py OBJECT1 OBJECT2 OUTPUT FRAMES\n")
        return 2
    a = np.fromfile(sys.argv[1], dtype=np.float32, sep=" ")
    b = np.fromfile(sys.argv[2], dtype=np.float32, sep=" ")
    count = int(sys.argv[4])
    # Pairs by position; the shorter object's side is the origin.
    triangles = max(1, -(-max(a.size, b.size) // 9))
    source = np.zeros(9 * triangles, dtype=np.float32)
    target = np.zeros(9 * triangles, dtype=np.float32)
    source[: a.size] = a
    target[: b.size] = b
    step = (target - source) / np.float32(max(count, 1))
    text = LAYOUT * triangles
    for k in range(count + 1):
        if k == 0:
            frame = source
        elif k == count:
            frame = target
        else:
            frame = source + step * np.float32(k)
        name = "%s%03d.raw" % (sys.argv[3][:6], k)
        with open(name, "w", newline="") as out:
            out.write(text % tuple(frame.tolist()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
