#!/usr/bin/python3
"""Cross-checks of the four TIFF output forms with independent readers: libtiff's tiffinfo -D
and tiffcp must read every file without error or warning, and tifffile (or Pillow, for LZW)
must decode the samples the form defines from random images of several sizes."""
import os
import subprocess
import sys
import tempfile

import numpy as np
import tifffile
from PIL import Image

TOOLS = sys.argv[1]
FORMS = ["f32", "f64", "u16", "u8"]
# One strip, several strips, one row per strip (rows over 8192 bytes: 16-bit from width 4097,
# 8-bit from 8193), odd sizes.
SIZES = [(1, 1), (7, 5), (1000, 9), (2048, 6), (4097, 3), (5000, 2), (9000, 2), (3, 3000), (333, 77)]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args):
    p = subprocess.run(args, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def expected(form, values):
    """The samples the form stores for values with their own range scan as bounds."""
    lo, hi = float(values.min()), float(values.max())
    if form == "f64":
        return values
    if form == "f32":
        return values.astype(np.float32)
    top = 65535 if form == "u16" else 255
    step = 1.0 if lo >= hi else (hi - lo) / top
    codes = np.floor((values - lo) / step + 0.5)
    return codes.astype(np.uint16 if form == "u16" else np.uint8)


def main():
    rng = np.random.default_rng(20261221)
    with tempfile.TemporaryDirectory() as tmp:
        for width, height in SIZES:
            values = rng.normal(0.0, 1000.0, (height, width))
            if width * height > 1:
                values[0, 0] = 0.0
            raw = os.path.join(tmp, "in.raw")
            with open(raw, "wb") as f:
                f.write(b"%d %d\n" % (width, height))
                f.write(values.astype("<f8").tobytes())
            for form in FORMS:
                name = "%s %dx%d" % (form, width, height)
                path = os.path.join(tmp, "%s.tif" % form)
                rc, _, err = run([os.path.join(TOOLS, "output_store_" + form), raw, path])
                check(rc == 0 and err == "", name + ": store: " + err)

                rc, out, err = run(["tiffinfo", "-D", path])
                check(rc == 0 and err == "" and "Warning" not in out and "Error" not in out,
                      name + ": tiffinfo -D: " + err)
                copy = os.path.join(tmp, "copy.tif")
                rc, out, err = run(["tiffcp", "-c", "none", path, copy])
                check(rc == 0 and err == "" and out == "", name + ": tiffcp: " + err)

                want = expected(form, values)
                with tifffile.TiffFile(copy if form == "u8" else path) as t:
                    page = t.pages[0]
                    got = page.asarray()
                    desc = page.tags["ImageDescription"].value
                    lo, hi = values.min(), values.max()
                    check(desc == "%f\t%f" % (lo, hi), name + ": description " + repr(desc))
                    if form[0] == "f":
                        check(page.tags["SMinSampleValue"].value == want.min()
                              and page.tags["SMaxSampleValue"].value == want.max(),
                              name + ": SMinSampleValue/SMaxSampleValue")
                check(got.dtype == want.dtype and got.shape == want.shape
                      and np.array_equal(got, want), name + ": tifffile samples")
                if form == "u8":
                    with Image.open(path) as im:
                        check(np.array_equal(np.asarray(im), want), name + ": Pillow samples")
    if failures:
        print("%d failures" % len(failures))
        sys.exit(1)
    print("all peers agree")


main()
