#!/usr/bin/env bash
# Builds the suite and runs the main job on the built-in sample stack; results land in sample-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
out=sample-out
rm -rf "$out"
mkdir -p "$out/RI"
build/release/tools/samplestack "$out/RI"
echo "sample stack: $out/RI ($(ls "$out/RI" | grep -c tif) views)"
build/release/bin/framepack "$out/RI" "$out/RI/names.txt" "$out/stack.bin"
echo "frame stack file: $out/stack.bin, header: $(head -n 1 "$out/stack.bin" | tr '\t' ' ')"
