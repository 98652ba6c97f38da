#!/usr/bin/python3
"""Sinograms and the SP image checked against the converted views, read back independently.

A 16-bit RI stack and a 16-bit RR stack (different view sizes, margins) are written with
tifffile; phasecast_bin and gradforge_bin give the converted views as frame stack files, read
with numpy; the sinograms of sinocast_f32, sinocast_u16 and sinoforge_f64 and the SP image of
planecast, read with tifffile and Pillow, must hold the same rows.
"""
import os
import subprocess
import sys
import tempfile

import numpy
import PIL.Image
import tifffile

BIN = os.environ["SUITE_BIN_DIR"]


def run(args, cwd):
    result = subprocess.run([os.path.join(BIN, args[0])] + args[1:], cwd=cwd,
                            capture_output=True)
    if result.returncode != 0:
        sys.exit("%s failed: %s" % (args[0], result.stderr.decode()))
    return result.stdout.decode()


def frames(path):
    data = open(path, "rb").read()
    end = data.index(b"\n")
    width, height, count = map(int, data[:end].split(b"\t"))
    values = numpy.frombuffer(data[end + 1:], dtype="<f8")
    assert values.size == width * height * count, path
    return values.reshape(count, height, width)


def check(condition, message):
    if not condition:
        sys.exit(message)


def stats_line(number, image):
    return "%d\t%f\t%f" % (number, image.min(), image.max())


def main():
    rng = numpy.random.default_rng(7)
    sizes = [(24, 10), (24, 10), (20, 8), (24, 10), (17, 10), (24, 10)]  # (width, height)
    with tempfile.TemporaryDirectory() as tmp:
        for stack in ("RI", "RR"):
            os.mkdir(os.path.join(tmp, stack))
            for k, (w, h) in enumerate(sizes):
                image = rng.integers(20000, 60000, size=(h, w), dtype=numpy.uint16)
                tifffile.imwrite(os.path.join(tmp, stack, "v%d.tif" % k), image,
                                 photometric="minisblack", metadata=None)
        with open(os.path.join(tmp, "names.txt"), "w") as names:
            names.write("".join("v%d.tif\n" % k for k in range(len(sizes))))
        with open(os.path.join(tmp, "vlr.txt"), "w") as vlr:
            vlr.write("0-$ 3 2\n0\n")  # views 1 to 5
        common = ["names.txt", "vlr.txt"]

        run(["phasecast_bin", "RI"] + common + ["xp.bin"], tmp)
        xp = frames(os.path.join(tmp, "xp.bin"))
        check(xp.shape == (5, 10, 24), "frame stack of %s" % (xp.shape,))

        # sinocast_f32: layer y holds row y of every converted view, in float32.
        out = run(["sinocast_f32", "RI"] + common + ["sg%03d.tif"], tmp).splitlines()
        check(len(out) == 10, "sinocast_f32 printed %d lines" % len(out))
        for y in range(10):
            expected = xp[:, y, :]
            sg = tifffile.imread(os.path.join(tmp, "sg%03d.tif" % y))
            check(sg.dtype == numpy.float32 and sg.shape == (5, 24), "sg%03d shape" % y)
            check(numpy.array_equal(sg, expected.astype(numpy.float32)), "sg%03d values" % y)
            check(out[y] == stats_line(y, expected), "line %r" % out[y])

        # sinocast_u16 with layers 2 to 8: codes between the layer's minimum and maximum.
        out = run(["sinocast_u16", "RI"] + common + ["2", "8", "u%d.tif"], tmp).splitlines()
        check(len(out) == 7, "sinocast_u16 printed %d lines" % len(out))
        for y in range(2, 9):
            with tifffile.TiffFile(os.path.join(tmp, "u%d.tif" % y)) as tif:
                page = tif.pages[0]
                codes = page.asarray()
                low, high = map(float, page.description.split("\t"))
            check(codes.dtype == numpy.uint16 and codes.shape == (5, 24), "u%d shape" % y)
            expected = xp[:, y, :]
            check(out[y - 2] == stats_line(y, expected), "line %r" % out[y - 2])
            check(abs(low - expected.min()) < 1e-6 and abs(high - expected.max()) < 1e-6,
                  "u%d description" % y)
            step = (expected.max() - expected.min()) / 65535
            wanted = numpy.floor((expected - expected.min()) / step + 0.5)
            check(numpy.abs(codes - wanted).max() <= 1, "u%d codes" % y)

        # sinoforge_f64 without Dr: the DPC rows of gradforge_bin with the same factor, exactly.
        run(["gradforge_bin", "RR"] + common + ["1.5", "-0.003", "dpc.bin"], tmp)
        dpc = frames(os.path.join(tmp, "dpc.bin"))
        out = run(["sinoforge_f64", "RR"] + common + ["3", "7", "1.5", "-0.003", "d%d.tif"],
                  tmp).splitlines()
        for y in range(3, 8):
            sg = tifffile.imread(os.path.join(tmp, "d%d.tif" % y))
            check(sg.dtype == numpy.float64, "d%d type" % y)
            check(numpy.array_equal(sg, dpc[:, y, :]), "d%d values" % y)
            check(out[y - 3] == stats_line(y, dpc[:, y, :]), "line %r" % out[y - 3])

        # planecast: column k is Dr times the row sums of view k, one LZW 8-bit image.
        out = run(["planecast", "RI"] + common + ["0.25", "sp.tif"], tmp).splitlines()
        sums = xp.sum(axis=2).T * 0.25  # rows: image rows, columns: views
        check(len(out) == 10, "planecast printed %d lines" % len(out))
        for y, line in enumerate(out):
            number, mean, deviation = line.split("\t")
            check(int(number) == y, "line %r" % line)
            check(abs(float(mean) - sums[y].mean()) < 1e-5, "mean %r" % line)
            check(abs(float(deviation) - sums[y].std()) < 1e-5, "deviation %r" % line)
        with tifffile.TiffFile(os.path.join(tmp, "sp.tif")) as tif:
            page = tif.pages[0]
            check(page.compression == 5 and page.dtype == numpy.uint8, "sp.tif form")
        with PIL.Image.open(os.path.join(tmp, "sp.tif")) as image:  # Pillow decodes the LZW strips
            codes = numpy.array(image)
        check(codes.shape == (10, 5), "sp.tif shape %s" % (codes.shape,))
        step = (sums.max() - sums.min()) / 255
        wanted = numpy.floor((sums - sums.min()) / step + 0.5)
        check(numpy.abs(codes - wanted).max() <= 1, "sp.tif codes")
    print("sinograms and SP image agree with the converted views")


main()
