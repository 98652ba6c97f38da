#!/usr/bin/env bash
# Times phasecast_f64 against framepack on one stack of 100 views of 1024 x 1024 16-bit images.
#
# usage: bench/projection_phasecast.sh BIN_DIR [WORK_DIR]
# Both programs read the same stack; phasecast converts every view with margins of 16 columns
# (linear baseline on every row), block size 1 x 1, and writes float64 TIFFs; framepack writes
# the frame stack file. Prints both times and the ratio phasecast_f64 / framepack.
set -euo pipefail
bin=${1:?usage: $0 BIN_DIR [WORK_DIR]}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/projection-bench-XXXXXX")}
views=${VIEWS:-100}
size=${SIZE:-1024}
mkdir -p "$work/RI" "$work/XP"
trap 'rm -rf "$work/RI" "$work/XP" "$work/stack.bin"' EXIT

/usr/bin/python3 - "$work/RI" "$views" "$size" <<'PY'
import sys
import numpy as np
import tifffile
out, views, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(1)
x = np.arange(size) - size / 2
for v in range(views):
    # A flat field with a slope, an absorbing disc off the axis and photon noise.
    path = np.where(np.abs(x - 40 * np.cos(v)) < 300, 2 * np.sqrt(np.maximum(300**2 - (x - 40 * np.cos(v))**2, 0)), 0)
    row = 50000 * (1 + 0.1 * x / size) * np.exp(-0.001 * path)
    image = rng.poisson(np.broadcast_to(row, (size, size))).clip(1, 65535).astype(np.uint16)
    tifffile.imwrite(f"{out}/view{v:03d}.tif", image, photometric="minisblack", metadata=None)
PY
ls "$work/RI" > "$work/names.txt"
echo "- 16 16" > "$work/views.vlr"

# Outputs are removed before every run, so neither program pays for truncating old files.
hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$work/times.json" \
  --prepare "rm -rf $work/XP/* $work/stack.bin" \
  -n framepack "$bin/framepack $work/RI $work/names.txt $work/stack.bin" \
  -n phasecast_f64 "$bin/phasecast_f64 $work/RI $work/names.txt $work/views.vlr 1 1 $work/XP >/dev/null"

/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"framepack {r['framepack']:.3f} s, phasecast_f64 {r['phasecast_f64']:.3f} s, "
      f"ratio {r['phasecast_f64'] / r['framepack']:.2f} (limit 1.5)")
PY
