#!/usr/bin/env bash
# Builds the suite and runs the main job: a phantom RI stack reconstructed by tomocast_f64 into sample-out/TG/.
# Needs only CMake and g++: the test libraries are not used. SUITE_BUILD_DIR names a build tree
# that already holds the programs (then nothing is built); SUITE_DEMO_OUT the output directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${SUITE_BUILD_DIR:-}"
if [ -z "$build" ]; then
  build=build/release
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)" --target tomocast_f64 phantom >/dev/null
fi
out="${SUITE_DEMO_OUT:-sample-out}"
rm -rf "$out"
mkdir -p "$out/RI" "$out/TG"
# 360 views over half a turn of 256 detectors and 8 rows, with 8 open-beam columns each side;
# the name file and the view range list are written beside the stack: RI.names.txt, RI.vlr.txt.
"$build/tools/phantom" RI "$out/RI" 256 8 360
# Dr 1 (detector interval), Or 127.5 (rotation axis between detectors 127 and 128), RA0 0.
command=(env THREADS="$(nproc)" "$build/bin/tomocast_f64" "$out/RI/" "$out/RI.names.txt"
         "$out/RI.vlr.txt" 1 127.5 0 "$out/TG/tg%03d.tif")
echo "reconstructing with this command (paste it in the repository's directory to run it again):"
printf '  '
printf '%q ' "${command[@]}"
echo
echo "layer	minimum	maximum"
"${command[@]}"
echo "slices: $out/TG/ ($(ls "$out/TG" | grep -c tif) float64 TIFF images of 255 x 255)"
