"""Peer check of the camera programs: outputs read with tifffile against numpy's own XP and XT."""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import tifffile

BIN = os.environ["SUITE_BIN_DIR"]
W, H = 37, 23
rng = np.random.default_rng(11)


def img(path, pixels, comment=b""):
    header = bytearray(64)
    header[0:2] = b"IM"
    struct.pack_into("<HHH", header, 2, len(comment), W, H)
    struct.pack_into("<H", header, 12, 2)
    with open(path, "wb") as f:
        f.write(bytes(header) + comment + pixels.astype("<u2").tobytes())


def main():
    with tempfile.TemporaryDirectory() as d:
        dark = rng.integers(90, 110, (H, W))
        i0 = {0: (3.0, rng.integers(2000, 3000, (H, W))),
              1: (8.0, rng.integers(2000, 3000, (H, W))),
              2: (9.5, rng.integers(2000, 3000, (H, W)))}
        # I images: (first log value, second log value, pixels); some pixels at or below dark.
        ii = {3: (5.0, 40.0, rng.integers(60, 2500, (H, W))),
              4: (12.0, 20.0, rng.integers(60, 2500, (H, W))),
              5: (-1.0, 30.0, rng.integers(60, 2500, (H, W)))}
        img(os.path.join(d, "d.img"), dark, b"dark frame")
        log = "HiPic log\n"
        for n, (a, px) in i0.items():
            img(os.path.join(d, "q%d.img" % n), px)
            log += "%d %r 0 0\n" % (n, a)
        for n, (a, b, px) in ii.items():
            img(os.path.join(d, "q%d.img" % n), px)
            log += "%d %r %r 1 sample\n" % (n, a, b)
        with open(os.path.join(d, "output.log"), "w") as f:
            f.write(log)

        firsts = [v[0] for v in i0.values()]
        refs = [v[1].astype(float) for v in i0.values()]
        order = sorted(ii, key=lambda n: ii[n][1])
        failures = 0
        for program, transmission in (("camtrans_f64", True), ("camphase_u16", False)):
            out = subprocess.run([os.path.join(BIN, program), d, os.path.join(d, program + "_%d.tif")],
                                 capture_output=True, text=True)
            if out.returncode != 0:
                print(program, "failed:", out.stderr)
                return 1
            lines = out.stdout.splitlines()
            for j, n in enumerate(order):
                a, b, px = ii[n]
                i = 1 if a >= firsts[1] else 0
                t = (a - firsts[i]) / (firsts[i + 1] - firsts[i])
                r = (t * refs[i + 1] + (1 - t) * refs[i]) - dark
                s = px - dark.astype(float)
                good = (r > 0) & (s > 0)
                with np.errstate(divide="ignore", invalid="ignore"):
                    want = np.where(good, s / r if transmission else np.log(r / s), 0.0)
                got = tifffile.imread(os.path.join(d, "%s_%d.tif" % (program, j))).astype(float)
                desc = tifffile.TiffFile(os.path.join(d, "%s_%d.tif" % (program, j))).pages[0].description
                lo, hi = (float(v) for v in desc.split("\t"))
                if transmission:
                    ok = np.array_equal(got, want)
                else:
                    step = (hi - lo) / 65535
                    ok = np.abs(got * step + lo - want).max() <= step / 2 + 2e-6
                fields = lines[j].split("\t")
                ok = ok and int(fields[0]) == j and float(fields[1]) == b
                ok = ok and abs(float(fields[2]) - want.min()) <= 1e-6 and abs(float(fields[3]) - want.max()) <= 1e-6
                if not ok:
                    print(program, "output", j, "differs from numpy")
                    failures += 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
