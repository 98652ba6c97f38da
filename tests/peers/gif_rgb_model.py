"""RGB GIF images against a plain model of the colour table: first appearance up to 256 colours,
the octant box reduction above, compared entry by entry and pixel by pixel as Pillow decodes them."""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

TOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def model(pixels):
    """Colour table (256 x 3) and the index of every pixel."""
    flat = [tuple(int(v) for v in p) for p in pixels.reshape(-1, 3)]
    counts, lists = {}, []
    for c in flat:
        if c not in counts:
            counts[c] = 0
            lists.append(list(c))
        counts[c] += 1
    index, table = {}, [[0, 0, 0] for _ in range(256)]
    if len(lists) <= 256:
        for k, c in enumerate(lists):
            table[k] = list(c)
            index[tuple(c)] = k
        return table, [index[c] for c in flat]

    boxes = [None] * 256  # (count, first, end, edge, corner)

    def partition(p, first, end, threshold):
        bound = first
        while bound < end and lists[bound][p] < threshold:
            bound += 1
        for i in range(bound + 1, end):
            if lists[i][p] < threshold:
                lists[i], lists[bound] = lists[bound], lists[i]
                bound += 1
        return bound

    def add(first, end, h, corner):
        if first == end:
            return
        k = boxes.index(None)
        count = sum(counts[tuple(lists[i])] for i in range(first, end))
        boxes[k] = (count, first, end, 0 if end - first == 1 else h, corner)

    def split(first, end, corner, h):
        t = [corner[p] + h for p in range(3)]
        rm = partition(0, first, end, t[0])
        for ri, (r0, r1) in enumerate(((first, rm), (rm, end))):
            gm = partition(1, r0, r1, t[1])
            for gi, (g0, g1) in enumerate(((r0, gm), (gm, r1))):
                bm = partition(2, g0, g1, t[2])
                rc = t[0] if ri else corner[0]
                gc = t[1] if gi else corner[1]
                add(g0, bm, h, (rc, gc, corner[2]))
                add(bm, g1, h, (rc, gc, t[2]))

    split(0, len(lists), (0, 0, 0), 128)
    while sum(b is not None for b in boxes) <= 249:
        best = None
        for k, b in enumerate(boxes):
            if b is not None and b[3] >= 2 and (best is None or b[0] > boxes[best][0]):
                best = k
        count, first, end, edge, corner = boxes[best]
        boxes[best] = None
        split(first, end, corner, edge // 2)

    k = 0
    for b in boxes:
        if b is None:
            continue
        count, first, end, _, _ = b
        sums = [0.0, 0.0, 0.0]
        for i in range(first, end):
            weight = counts[tuple(lists[i])] / float(count)
            for p in range(3):
                sums[p] += lists[i][p] * weight
        table[k] = [int(s + 0.5) for s in sums]
        for i in range(first, end):
            index[tuple(lists[i])] = k
        k += 1
    return table, [index[c] for c in flat]


def main():
    rng = np.random.default_rng(99)
    lattice = np.array([[32 * r + 5, 32 * g + 17, 32 * b + 30]
                        for r in range(8) for g in range(8) for b in range(8)])
    # Uneven populations: a few heavy colours in one corner, many light ones elsewhere.
    heavy = np.repeat(np.array([[0, 0, 0], [64, 0, 0], [0, 64, 64], [10, 10, 10]]), 400, axis=0)
    light = rng.integers(128, 256, (2400, 3))
    cases = {
        "lattice": rng.permutation(lattice).reshape(16, 32, 3),
        "random": rng.integers(0, 256, (120, 160, 3)),
        "crowded": rng.integers(96, 104, (100, 100, 3)),
        "skewed": rng.permutation(np.concatenate([heavy, light])).reshape(40, 100, 3),
        "few": rng.integers(0, 256, (200, 3))[rng.integers(0, 200, (30, 70))],
        "gradient": np.stack(np.meshgrid(np.arange(200), np.arange(150), indexing="xy")
                             + [np.full((150, 200), 7)], axis=-1) % 256,
    }
    with tempfile.TemporaryDirectory() as tmp:
        for name, pixels in cases.items():
            h, w, _ = pixels.shape
            raw, gif = os.path.join(tmp, name + ".raw"), os.path.join(tmp, name + ".gif")
            pixels.astype(np.uint8).tofile(raw)
            subprocess.run([TOOL, gif, str(w), str(h), "rgb", str(w), str(h), raw], check=True)
            with Image.open(gif) as im:
                indices = np.array(im).reshape(-1)
                palette = np.array(im.getpalette()[:768]).reshape(256, 3)
            table, expected = model(pixels)
            check(np.array_equal(palette, np.array(table)), f"{name}: colour tables differ")
            check(np.array_equal(indices, np.array(expected)), f"{name}: indices differ")
    if failures:
        sys.exit(1)
    print("RGB images agree with the model")


main()
