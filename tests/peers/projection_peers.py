"""Cross-check of phasecast, gradforge, gradsum and phasediff against tifffile and a plain Python model.

Stacks are written with tifffile (little- and big-endian, integer and float samples), the
programs run on them, and their TIFF files are decoded by tifffile (by Pillow for the LZW
8-bit form) and compared with the conversion computed here in Python floats.
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import tifffile
from PIL import Image

BIN = os.environ["SUITE_BIN_DIR"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(program, *args, stdin=None):
    r = subprocess.run([os.path.join(BIN, program), *args], input=stdin, capture_output=True)
    if r.returncode != 0:
        raise SystemExit(f"{program} failed: {r.stderr.decode()}")
    return r.stdout.decode()


# --- the model: margin baseline, XP and DPC rules, block averaging, row integration ---

def margin_mean(values):
    s = 0.0
    for v in values:
        if v > 0:
            s = s + v
    return s / len(values) if values else math.nan


def convert_row(row, left, right, rule):
    """rule(v, b, linear) -> converted value."""
    w = len(row)
    if (left & 0xFFFFFFFF) + (right & 0xFFFFFFFF) >= w:
        b = margin_mean(row)
        return [rule(v, b, False) for v in row] if b > 0 else [0.0] * w
    mL = margin_mean(row[:left]) if left else math.nan
    mR = margin_mean(row[w - right:]) if right else math.nan
    if mL > 0 and mR > 0:
        xL = (left - 1) * 0.5
        xR = w - (right + 1) * 0.5
        d = xR - xL
        qL, qR = mL / d, mR / d
        b, s = xR * qL - xL * qR, qR - qL
        out = []
        for v in row:
            out.append(rule(v, b, True))
            b = b + s
        return out
    if mL > 0 or mR > 0:
        b = mL if mL > 0 else mR
        return [rule(v, b, False) for v in row]
    return [0.0] * w


def xp(v, b, linear):
    return math.log(b / v) if (b > 0 or not linear) and v > 0 else 0.0


def dpc(factor):
    return lambda v, b, linear: (v - b) * factor if (b > 0 or not linear) and v > 0 else 0.0


def block_average(rows, bx, by):
    h, w = len(rows), len(rows[0])
    out = []
    for y0 in range(0, h, by):
        line = []
        for x0 in range(0, w, bx):
            s = 0.0
            for y in range(y0, min(y0 + by, h)):
                for x in range(x0, min(x0 + bx, w)):
                    s = s + rows[y][x]
            line.append(s / (float(min(x0 + bx, w) - x0) * float(min(y0 + by, h) - y0)))
        out.append(line)
    return out


def integrate(g):
    w = len(g)
    P = [0.0] * w
    if w >= 2:
        P[w - 2] = -g[w - 1]
        for k in range(w - 4, -1, -2):
            P[k] = P[k + 2] - g[k + 1]
    start = 2 if w % 2 else 3
    if w % 2 == 0:
        P[1] = g[0]
    for k in range(start, w, 2):
        P[k] = P[k - 2] + g[k - 1]
    return P


def difference(x, d):
    w = len(x)
    return [((x[k + 1] if k < w - 1 else 0.0) - (x[k - 1] if k > 0 else 0.0)) / d for k in range(w)]


def stat_line(number, rows):
    lo = hi = rows[0][0]
    for row in rows:
        for v in row:
            if lo > v:
                lo = v
            elif v > hi:
                hi = v
    return "%d\t%f\t%f\n" % (number, lo, hi), lo, hi


# --- checks of the files the programs wrote ---

FORMS = {"u8": (np.uint8, 5, 255.0), "u16": (np.uint16, 1, 65535.0),
         "f32": (np.float32, 1, None), "f64": (np.float64, 1, None)}


def check_file(path, want, form, lo, hi):
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        dtype, compression, top = FORMS[form]
        check(page.dtype == dtype, f"{path}: dtype {page.dtype}, expected {dtype}")
        check(int(page.compression) == compression, f"{path}: compression {page.compression}")
        check(t.byteorder == "<", f"{path}: not little-endian")
        check(page.description == "%f\t%f" % (lo, hi), f"{path}: description {page.description!r}")
        lzw = int(page.compression) == 5
        data = None if lzw else page.asarray().astype(np.float64)
    if lzw:  # tifffile needs imagecodecs for LZW; Pillow decodes it with libtiff
        with Image.open(path) as im:
            data = np.array(im).astype(np.float64)
    want = np.array(want, dtype=np.float64)
    check(data.shape == want.shape, f"{path}: shape {data.shape}, expected {want.shape}")
    if data.shape != want.shape:
        return
    if form == "f64":
        same = (data == want) | (np.isnan(data) & np.isnan(want))
        check(same.all(), f"{path}: values differ\n{data}\n{want}")
    elif form == "f32":
        check((data == want.astype(np.float32)).all(), f"{path}: float32 values differ")
    else:
        step = (hi - lo) / top if hi > lo else 1.0
        codes = np.floor((want - lo) / step + 0.5)
        check((data == codes).all(), f"{path}: codes differ\n{data}\n{codes}")


def main():
    rng = np.random.default_rng(5)
    with tempfile.TemporaryDirectory() as tmp:
        ri = os.path.join(tmp, "RI")
        os.makedirs(os.path.join(ri, "sub"))
        views = {
            "v0.tif": (rng.integers(1, 60000, (7, 13)).astype(np.uint16), "<"),
            "sub/v1.tif": (rng.uniform(-5, 900, (6, 10)).astype(np.float32), ">"),
            "v2.tif": (rng.integers(0, 255, (5, 9)).astype(np.uint8), "<"),
            "v3.tif": (rng.integers(1, 4000, (4, 20)).astype(np.uint16), ">"),
        }
        for name, (data, order) in views.items():
            tifffile.imwrite(os.path.join(ri, name), data, byteorder=order, photometric="minisblack", metadata=None)
        names = os.path.join(tmp, "names.txt")
        with open(names, "w") as f:
            f.write("\n".join(views) + "\n")
        vlr = "0-$ 3 2\n1 2 0\n2 -1 4\n3 0 0\n"
        rows = {n: [[float(v) for v in r] for r in d] for n, (d, _) in views.items()}
        margins = {"v0.tif": (3, 2), "sub/v1.tif": (2, 0), "v2.tif": (-1, 4), "v3.tif": (0, 0)}

        for program, rule_of, args, bx, by in (
                ("phasecast", lambda: xp, [], 3, 2),
                ("gradforge", lambda: dpc(-0.75 / 1.5), ["1.5", "-0.75"], 2, 3)):
            forms = ("u16", "f64") if program == "phasecast" else ("u8", "f64")
            for form in forms:
                out = os.path.join(tmp, f"{program}_{form}")
                os.makedirs(os.path.join(out, "sub"))
                got = run(f"{program}_{form}", ri, names, "-", str(bx), str(by), *args, out,
                          stdin=vlr.encode())
                expected_out = ""
                for i, name in enumerate(views):
                    left, right = margins[name]
                    conv = [r[:] for r in rows[name]]
                    if (left, right) != (0, 0):
                        conv = [convert_row(r, left, right, rule_of()) for r in conv]
                    elif program == "gradforge":
                        conv = [[v * (-0.75 / 1.5) for v in r] for r in conv]
                    avg = block_average(conv, bx, by)
                    line, lo, hi = stat_line(i, avg)
                    expected_out += line
                    check_file(os.path.join(out, name), avg, form, lo, hi)
                check(got == expected_out, f"{program}_{form} lines:\n{got}expected:\n{expected_out}")

        # Row programs on float64 input, both directions, every form.
        xpdir = os.path.join(tmp, "XP")
        os.makedirs(xpdir)
        images = {"e.tif": rng.normal(0, 3, (3, 12)), "o.tif": rng.normal(0, 3, (2, 7))}
        for name, data in images.items():
            tifffile.imwrite(os.path.join(xpdir, name), data, photometric="minisblack", metadata=None)
        for program, op in (("phasediff", lambda r: difference(r, 0.4 + 0.4)),
                            ("gradsum", lambda r: [p * (0.4 + 0.4) for p in integrate(r)])):
            for form in FORMS:
                out = os.path.join(tmp, f"{program}_{form}")
                os.makedirs(out)
                got = run(f"{program}_{form}", xpdir, "-e.tif o.tif", "0.4", out)
                expected_out = ""
                for i, (name, data) in enumerate(images.items()):
                    want = [op([float(v) for v in r]) for r in data]
                    line, lo, hi = stat_line(i, want)
                    expected_out += line
                    check_file(os.path.join(out, name), want, form, lo, hi)
                check(got == expected_out, f"{program}_{form} lines:\n{got}expected:\n{expected_out}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
