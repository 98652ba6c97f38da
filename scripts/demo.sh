#!/usr/bin/env bash
# Builds the suite and runs the main job: a phantom RI stack reconstructed by tomocast_f64 into sample-out/TG/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
out=sample-out
rm -rf "$out"
mkdir -p "$out/RI" "$out/TG"
# 360 views over half a turn of 256 detectors and 8 rows, with 8 open-beam columns each side.
build/release/tools/phantom RI "$out/RI" 256 8 360
echo "reconstructing: tomocast_f64 $out/RI/ names.txt vlr.txt Dr 1 Or 127.5 RA0 0 -> $out/TG/"
echo "layer	minimum	maximum"
THREADS="$(nproc)" build/release/bin/tomocast_f64 "$out/RI/" "$out/RI/names.txt" "$out/RI/vlr.txt" \
  1 127.5 0 "$out/TG/tg%03d.tif"
echo "slices: $out/TG/ ($(ls "$out/TG" | grep -c tif) float64 TIFF images of 255 x 255)"
