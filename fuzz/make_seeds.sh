#!/usr/bin/env bash
# Writes a seed corpus for the TIFF reader fuzz target: the sample stack in several layouts
# and compressions (libtiff's tiffcp), cut down to small images.
set -euo pipefail
out=$1
samplestack=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$samplestack" "$tmp"
src="$tmp/view00.tif"
i=0
for opts in "" "-B" "-r 1" "-c packbits" "-c lzw" "-c lzw:2" "-f lsb2msb" "-c lzw -B -r 2" "-c packbits -f lsb2msb"; do
  # shellcheck disable=SC2086
  tiffcp $opts "$src" "$out/seed$i.tif" 2>/dev/null && i=$((i + 1))
done
echo "$i seeds in $out"
