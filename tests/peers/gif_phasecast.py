"""phasecast_gif against a numpy model of block means and grey codes, its GIF read back by Pillow."""
import os
import subprocess
import sys
import tempfile

import numpy as np
import tifffile
from PIL import GifImagePlugin, Image

GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY

PROGRAM = os.path.join(os.environ["SUITE_BIN_DIR"], "phasecast_gif")
BX, BY = 3, 2
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def block_means(image):
    h, w = image.shape
    nby, nbx = -(-h // BY), -(-w // BX)
    out = np.empty((nby, nbx))
    for j in range(nby):
        for k in range(nbx):
            block = image[j * BY:(j + 1) * BY, k * BX:(k + 1) * BX]
            out[j, k] = block.sum() / (float(block.shape[1]) * float(block.shape[0]))
    return out


def codes(means, lo, hi):
    if lo >= hi:
        scale = 1.0
    else:
        scale = 255.0 / (hi - lo)
    offset = 0.5 - scale * lo
    c = np.trunc(means * scale + offset)
    c = np.where(means < lo, 0, np.where(means > hi, 255, c))
    return c.astype(np.uint8)


def frames(path):
    out = []
    with Image.open(path) as im:
        for i in range(im.n_frames):
            im.seek(i)
            out.append(np.array(im))
    return out


def main():
    rng = np.random.default_rng(7)
    sizes = [(40, 31), (17, 64), (5, 5), (64, 9), (1, 1)]
    with tempfile.TemporaryDirectory() as tmp:
        os.mkdir(os.path.join(tmp, "RI"))
        images = []
        for i, (w, h) in enumerate(sizes):
            image = rng.integers(0, 1000, (h, w)).astype(np.float64)  # block sums stay exact
            images.append(image)
            tifffile.imwrite(os.path.join(tmp, "RI", f"p{i}.tif"), image)
        with open(os.path.join(tmp, "names.txt"), "w") as f:
            f.write("".join(f"p{i}.tif\n" for i in range(len(sizes))))
        with open(os.path.join(tmp, "vlr.txt"), "w") as f:
            f.write("0-$ 0 0\n3\n")  # views 0, 1, 2 and 4
        selected = [0, 1, 2, 4]
        base = [PROGRAM, os.path.join(tmp, "RI"), os.path.join(tmp, "names.txt"), os.path.join(tmp, "vlr.txt"),
                str(BX), str(BY)]
        means = {i: block_means(images[i]) for i in selected}

        stats = subprocess.run(base, capture_output=True, text=True, check=True).stdout
        expected = "".join("%d\t%f\t%f\n" % (i, means[i].min(), means[i].max()) for i in selected)
        check(stats == expected, "statistics lines differ")

        for form, extra, grey in (("own", [], None), ("fixed", ["300", "700.5"], (300.0, 700.5))):
            gif = os.path.join(tmp, form + ".gif")
            subprocess.run(base + extra + [gif], check=True)
            with Image.open(gif) as im:
                check(im.size == (-(-64 // BX), -(-64 // BY)), f"{form}: screen {im.size}")
            decoded = frames(gif)
            check(len(decoded) == len(selected), f"{form}: {len(decoded)} images")
            for i, frame in zip(selected, decoded):
                m = means[i]
                lo, hi = grey if grey else (m.min(), m.max())
                got = frame[:m.shape[0], :m.shape[1]]
                check(np.array_equal(got, codes(m, lo, hi)), f"{form}: view {i} codes differ")
    if failures:
        sys.exit(1)
    print("phasecast_gif agrees with the model")


main()
