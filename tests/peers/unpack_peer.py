#!/usr/bin/python3
"""Cross-check of frameunpack and gridtiff: inputs made by numpy, outputs read by tifffile."""
import os
import subprocess
import sys
import tempfile

import numpy as np
import tifffile

BIN = os.environ["SUITE_BIN_DIR"]


def run(args, stdin=b""):
    r = subprocess.run([os.path.join(BIN, args[0])] + args[1:], input=stdin, capture_output=True)
    assert r.returncode == 0, (args, r.stderr)
    return r.stdout


def check_tiff(path, frame):
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        data = page.asarray()
        assert data.dtype == np.float32, data.dtype
        assert np.array_equal(data, frame.astype(np.float32), equal_nan=True), path
        want = "%f\t%f" % (frame.min(), frame.max())
        assert page.description == want, (page.description, want)


def main():
    rng = np.random.default_rng(8)
    with tempfile.TemporaryDirectory() as d:
        # A stack of 4 frames of 7 x 5 doubles, written as the frame stack writers do.
        stack = rng.normal(size=(4, 5, 7)) * 1000
        path = os.path.join(d, "s.bin")
        with open(path, "wb") as f:
            f.write(b"7\t5\t4\n")
            f.write(stack.astype("<f8").tobytes())
        out = run(["frameunpack", path, "1,3", os.path.join(d, "u%02d.tif")]).decode()
        lines = ["%d\t%f\t%f" % (k, stack[k].min(), stack[k].max()) for k in (1, 3)]
        assert out.splitlines() == lines, (out, lines)
        for k in (1, 3):
            check_tiff(os.path.join(d, "u%02d.tif" % k), stack[k])
        assert not os.path.exists(os.path.join(d, "u00.tif"))

        # The same frames from a text table in numpy's own number format.
        table = os.path.join(d, "t.txt")
        with open(table, "w") as f:
            f.write("7 5 2\n")
            np.savetxt(f, stack[[1, 3]].reshape(-1, 7))
        out = run(["gridtiff", table, os.path.join(d, "g%d.tif")]).decode()
        both = stack[[1, 3]]
        assert out == "%f\t%f\n" % (both.min(), both.max()), out
        for k, frame in enumerate(both):
            check_tiff(os.path.join(d, "g%d.tif" % k), frame)
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
