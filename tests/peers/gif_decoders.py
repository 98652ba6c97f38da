"""GIF writer against independent decoders: Pillow and giflib's gif2rgb must give back every index."""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import GifImagePlugin, Image

GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY

TOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def write(tmp, name, screen, images):
    """images: list of ("gray", array h x w) or ("rgb", array h x w x 3)."""
    args = [TOOL, os.path.join(tmp, name), str(screen[0]), str(screen[1])]
    for i, (kind, pixels) in enumerate(images):
        raw = os.path.join(tmp, f"{name}.{i}.raw")
        pixels.astype(np.uint8).tofile(raw)
        args += [kind, str(pixels.shape[1]), str(pixels.shape[0]), raw]
    subprocess.run(args, check=True)
    return os.path.join(tmp, name)


def pillow_frames(path):
    """Each frame's indices and its palette, as Pillow decodes them."""
    frames = []
    with Image.open(path) as im:
        for i in range(im.n_frames):
            im.seek(i)
            # Pillow gives a grey-ramp table as mode L: the grey level is then the index.
            check(im.mode in ("P", "L"), f"{path} frame {i}: mode {im.mode}")
            if im.mode == "L":
                table = np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, axis=1)
            else:
                table = np.array(im.getpalette()[:768], dtype=np.uint8).reshape(256, 3)
            frames.append((np.array(im), table))
    return frames


def gif2rgb(tmp, path, width, height):
    out = os.path.join(tmp, "out.rgb")
    subprocess.run(["gif2rgb", "-1", "-o", out, path], check=True)
    return np.fromfile(out, dtype=np.uint8).reshape(height, width, 3)


def main():
    rng = np.random.default_rng(2024)
    with tempfile.TemporaryDirectory() as tmp:
        # Grey images: the grey table maps index i to (i, i, i), so gif2rgb's red is the index.
        grey_cases = {
            "random": rng.integers(0, 256, (500, 700)),    # fills the string table many times
            "four": rng.integers(0, 4, (613, 389)),         # long strings, widths up to 12 bits
            "constant": np.full((181, 181), 77),
            "single": np.array([[201]]),
            "ramp": np.tile(np.arange(256), (40, 3)),
        }
        for name, pixels in grey_cases.items():
            h, w = pixels.shape
            path = write(tmp, name + ".gif", (w, h), [("gray", pixels)])
            frames = pillow_frames(path)
            check(len(frames) == 1, f"{name}: {len(frames)} frames")
            check(np.array_equal(frames[0][0], pixels), f"{name}: Pillow indices differ")
            rgb = gif2rgb(tmp, path, w, h)
            check(np.array_equal(rgb[:, :, 0], pixels) and np.array_equal(rgb[:, :, 2], pixels),
                  f"{name}: gif2rgb colours differ")

        # Several images of their own sizes in the top-left corner of one screen.
        images = [rng.integers(0, 256, (300, 400)), rng.integers(0, 16, (120, 50)), np.full((7, 3), 5)]
        path = write(tmp, "stack.gif", (400, 300), [("gray", p) for p in images])
        frames = pillow_frames(path)
        check(len(frames) == 3, f"stack: {len(frames)} frames")
        for i, (pixels, (decoded, _)) in enumerate(zip(images, frames)):
            h, w = pixels.shape
            check(np.array_equal(decoded[:h, :w], pixels), f"stack: frame {i} indices differ")

        # RGB images: up to 256 colours come back exactly; more are reduced to 250..256 table
        # colours, each the rounded mean of the pixels that take it.
        palette = rng.integers(0, 256, (256, 3))
        exact = palette[rng.integers(0, 256, (90, 110))]
        many = rng.integers(0, 256, (200, 300, 3))
        for name, pixels in (("rgb-exact", exact), ("rgb-many", many)):
            h, w, _ = pixels.shape
            path = write(tmp, name + ".gif", (w, h), [("rgb", pixels)])
            (indices, table), = pillow_frames(path)
            rgb = gif2rgb(tmp, path, w, h)
            check(np.array_equal(table[indices], rgb), f"{name}: Pillow and gif2rgb differ")
            if name == "rgb-exact":
                check(np.array_equal(rgb, pixels), f"{name}: colours not kept")
            else:
                used = np.unique(indices)
                check(250 <= len(used) <= 256 and used[-1] == len(used) - 1, f"{name}: {len(used)} colours")
                for k in used:
                    mean = pixels[indices == k].mean(axis=0)
                    check(np.all(np.abs(table[k] - mean) <= 0.5 + 1e-9), f"{name}: entry {k} is no mean")
    if failures:
        sys.exit(1)
    print("all decoders agree")


main()
