#!/usr/bin/python3
"""Cross-check of the TIFF reader: images written by tifffile and rewritten by libtiff's tiffcp
(byte orders, strip layouts, fill order, PackBits, LZW with and without the predictor) must be
packed by framepack into exactly the values tifffile reads from the uncompressed original."""
import os
import subprocess
import sys
import tempfile

import numpy as np
import tifffile

BIN = os.environ["SUITE_BIN_DIR"]
rng = np.random.default_rng(7)


def frames(path):
    with open(path, "rb") as f:
        header = f.readline().split()
        data = np.frombuffer(f.read(), dtype="<f8")
    w, h, n = (int(x) for x in header)
    return data.reshape(n, h, w)


def images():
    shape = (37, 53)
    yield "u8", rng.integers(0, 256, shape, dtype=np.uint8)
    yield "u16", rng.integers(0, 65536, shape, dtype=np.uint16)
    yield "u32", rng.integers(0, 2**32, shape, dtype=np.uint32)
    yield "f32", rng.standard_normal(shape).astype(np.float32)
    yield "f64", rng.standard_normal(shape)
    yield "smooth16", (np.add.outer(np.arange(37), np.arange(53)) * 300).astype(np.uint16)
    yield "bilevel", rng.integers(0, 2, shape).astype(bool)


VARIANTS = [
    [], ["-B"], ["-L"], ["-r", "1"], ["-r", "5"], ["-f", "lsb2msb"],
    ["-c", "packbits"], ["-c", "packbits", "-f", "lsb2msb", "-r", "3"],
    ["-c", "lzw"], ["-c", "lzw", "-B", "-r", "4"], ["-c", "lzw", "-f", "lsb2msb"],
    ["-c", "lzw:2"], ["-c", "lzw:2", "-B", "-r", "2"],
]

failures = 0
checked = 0
with tempfile.TemporaryDirectory() as tmp:
    for name, data in images():
        original = os.path.join(tmp, name + ".tif")
        if data.dtype == bool:
            tifffile.imwrite(original, data, photometric="minisblack", bitspersample=1)
        else:
            tifffile.imwrite(original, data, photometric="minisblack")
        expect = tifffile.imread(original).astype(np.float64)
        for variant in VARIANTS:
            if "lzw:2" in variant and data.dtype.kind == "f":
                continue  # the horizontal predictor applies to integer samples only
            if data.dtype == bool and ("lzw:2" in variant):
                continue
            out_dir = os.path.join(tmp, "v")
            os.makedirs(out_dir, exist_ok=True)
            converted = os.path.join(out_dir, "x.tif")
            subprocess.run(["tiffcp", *variant, original, converted], check=True)
            packed = os.path.join(tmp, "x.bin")
            run = subprocess.run([os.path.join(BIN, "framepack"), out_dir, "-x.tif", packed],
                                 capture_output=True, text=True)
            checked += 1
            if run.returncode != 0 or run.stderr:
                print(f"{name} {variant}: exit {run.returncode}, stderr {run.stderr!r}")
                failures += 1
                continue
            got = frames(packed)[0]
            if got.shape != expect.shape or not np.array_equal(got, expect):
                print(f"{name} {variant}: values differ")
                failures += 1

print(f"{checked - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
