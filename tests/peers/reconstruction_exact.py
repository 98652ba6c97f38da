#!/usr/bin/python3
"""Tomogram programs checked bit for bit against a plain re-computation of their arithmetic.

Small stacks of float64 views (no margins, so the converters pass the values through) are
reconstructed by tomocast_f64 and tomoforge with several worker counts; an independent and
deliberately naive filtered back projection in Python (the same FFT butterflies and products,
kernels, scale, angles, geometry and accumulation, one layer and one pixel at a time, float
accumulators rounded through struct) must give the same bits in every slice and the same
statistics lines. Covered: unselected views around the selected ones, views narrower and
shorter than the largest, a layer range, a power-of-two detector count, negative Dp and RA0,
more workers than layers and than slice rows, one selected view.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy
import tifffile

BIN = os.environ["SUITE_BIN_DIR"]
PI = 3.141592653589793
PI2 = 9.869604401089358
TWO_PI2 = 19.739208802178716


def to_float(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def ramp_chesler(n):
    if n == 0:
        return 0.07433940817883111
    if n in (1, -1):
        return 0.011839408178831112
    x = float(n)
    if n % 2:
        return -1.0 / ((TWO_PI2 * x) * x)
    return -(x * x + 1.0) / ((TWO_PI2 * (x * x - 1.0)) * (x * x - 1.0))


def hilbert_ramachandran(n):
    if n % 2 == 0:
        return 0.0
    return 1.0 / (float(n) * PI2)


def transform(x, E, n1, n2, inverse):
    bits = n2.bit_length() - 1
    for i in range(n2 - 2, 0, -1):
        j = int(format(i, "0%db" % bits)[::-1], 2)
        if j > i:
            x[i], x[j] = x[j], x[i]
    h = 1
    while h <= n1:
        for j in range(h):
            er, ei = E[j * (n2 // h)]
            wr, wi = er, (ei if inverse else -ei)
            for b in range(0, n2, 2 * h):
                ar, ai = x[b + j]
                cr, ci = x[b + j + h]
                tr, ti = wr * cr - wi * ci, cr * wi + ci * wr
                x[b + j + h] = (ar - tr, ai - ti)
                x[b + j] = (ar + tr, ai + ti)
        h *= 2


def reconstruct(views, nr, layer1, layer2, scale0, Or, RA0, kernel, acc):
    n1 = 1
    while n1 < nr:
        n1 *= 2
    n2 = 2 * n1
    E = [(math.cos((float(k) * PI) / float(n2)), math.sin((float(k) * PI) / float(n2)))
         for k in range(n2)]
    G = [(kernel(k - n1), 0.0) for k in range(n2)]
    transform(G, E, n1, n2, False)
    r = int(math.floor(min(Or, float(nr - 1) - Or)))
    N = 2 * r + 1
    nl = layer2 - layer1 + 1
    F = [[[0.0] * nl for x in range(N)] for y in range(N)]
    f4cbp = ((scale0 / n2) * PI) / len(views)
    for i, image in enumerate(views):
        Q = [[0.0] * nl for j in range(nr)]
        for l in range(nl):
            y = layer1 + l
            row = (list(image[y]) if y < len(image) else []) + [0.0] * nr
            w = [(0.0, 0.0)] * n1 + [(v, 0.0) for v in row[:nr]] + [(0.0, 0.0)] * (n1 - nr)
            transform(w, E, n1, n2, False)
            w = [(g[0] * v[0] - g[1] * v[1], v[0] * g[1] + v[1] * g[0]) for g, v in zip(G, w)]
            transform(w, E, n1, n2, True)
            for j in range(nr):
                Q[j][l] = w[j][0] * f4cbp
        Q.append(Q[0])
        theta = (float(i) * PI) / len(views) + (RA0 * PI) / 180.0
        s, c = math.sin(theta), math.cos(theta)
        for y in range(N):
            for x in range(N):
                if (x - r) ** 2 > r * r - (r - y) ** 2:
                    continue
                t = (float(x - r) * c + Or) + float(r - y) * s
                index = int(t)
                f = t - index
                for l in range(nl):
                    F[y][x][l] = acc(F[y][x][l] + (Q[index][l] * (1.0 - f) + Q[index + 1][l] * f))
    return N, F


def check_case(tmp, sizes, vlr, selected, nr, layers, Or, RA0, seed, worker_counts):
    rng = numpy.random.default_rng(seed)
    images = []
    for k, (w, h) in enumerate(sizes):
        image = rng.uniform(-1.0, 2.0, size=(h, w))
        images.append(image.tolist())
        tifffile.imwrite(os.path.join(tmp, "v%d.tif" % k), image, photometric="minisblack",
                         metadata=None)
    with open(os.path.join(tmp, "names.txt"), "w") as names:
        names.write("".join("v%d.tif\n" % k for k in range(len(sizes))))
    with open(os.path.join(tmp, "vlr.txt"), "w") as ranges:
        ranges.write(vlr)
    layer1, layer2 = layers
    failures = []
    programs = [("tomocast_f64", 1.0 / 0.8, ["0.8"], ramp_chesler, float, numpy.float64),
                ("tomoforge", -0.3 / 1.7, ["1.7", "-0.3"], hilbert_ramachandran, to_float,
                 numpy.float32)]
    for program, scale0, scale_args, kernel, acc, dtype in programs:
        N, F = reconstruct([images[v] for v in selected], nr, layer1, layer2, scale0, Or, RA0,
                           kernel, acc)
        expected_out = ""
        slices = []
        for l in range(layer2 - layer1 + 1):
            image = numpy.array([[F[y][x][l] for x in range(N)] for y in range(N)])
            slices.append(image.astype(dtype))
            expected_out += "%d\t%f\t%f\n" % (layer1 + l, image.min(), image.max())
        for workers in worker_counts:
            tag = "%s THREADS=%s Nr=%d" % (program, workers, nr)
            result = subprocess.run(
                [os.path.join(BIN, program), tmp + "/", os.path.join(tmp, "names.txt"),
                 os.path.join(tmp, "vlr.txt"), str(layer1), str(layer2)] + scale_args +
                [repr(Or), repr(RA0), os.path.join(tmp, "tg%d.tif")],
                capture_output=True, env=dict(os.environ, THREADS=workers))
            if result.returncode != 0:
                failures.append("%s failed: %s" % (tag, result.stderr.decode()))
                continue
            if result.stdout.decode() != expected_out:
                failures.append("%s statistics:\n%s\nexpected:\n%s" %
                                (tag, result.stdout.decode(), expected_out))
            for l, want in enumerate(slices):
                got = tifffile.imread(os.path.join(tmp, "tg%d.tif" % (layer1 + l)))
                if got.dtype != want.dtype or not numpy.array_equal(got, want):
                    failures.append("%s layer %d differs" % (tag, layer1 + l))
    return failures


def main():
    cases = [
        # view 0 unselected; view 2 narrower, view 3 shorter than the layer range
        ([(11, 4), (11, 4), (9, 4), (11, 2), (11, 4)], "1-4 0 0\n", [1, 2, 3, 4], 11,
         (1, 3), 4.7, 17.5, 5, ["1", "2", "7"]),
        # a power-of-two detector count, ten layers in groups, unselected views at both ends
        ([(16, 12)] * 9, "1-6 0 0\n", [1, 2, 3, 4, 5, 6], 16, (1, 10), 7.5, -33.0, 6,
         ["1", "3", "16"]),
        # rows long enough for the wide geometry and back-projection loops
        ([(40, 3)] * 7, "- 0 0\n", list(range(7)), 40, (0, 2), 21.3, 0.0, 7, ["1", "5"]),
        # one selected view between unselected ones, more workers than slice rows
        ([(9, 2)] * 3, "1 0 0\n", [1], 9, (0, 1), 4.0, 10.0, 8, ["1", "40"]),
    ]
    failures = []
    for case in cases:
        with tempfile.TemporaryDirectory() as tmp:
            failures += check_case(tmp, *case)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
