#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs one for a bounded time:
#   scripts/fuzz.sh [seconds]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
for p in clang libclang-rt-14-dev libtiff-tools; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] && apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev libtiff-tools >/dev/null
    break
  fi
done
build=build/fuzz
mkdir -p "$build"
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target samplestack >/dev/null
sources=(imageio/error.cpp imageio/rif_f.cpp imageio/rif_r.cpp)
clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  fuzz/tiff_reader_fuzz.cpp "${sources[@]}" -o "$build/tiff_reader_fuzz"
corpus=$build/corpus/tiff_reader
fuzz/make_seeds.sh "$corpus" build/release/tools/samplestack >/dev/null
mkdir -p "$build/artifacts"
# Warnings of the reader go to standard error for every input: keep the log readable.
"$build/tiff_reader_fuzz" "$corpus" fuzz/crashers/tiff_reader -max_total_time="$seconds" \
  -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" -print_final_stats=1 2> "$build/fuzz.log" || {
  tail -n 40 "$build/fuzz.log"
  echo "fuzzing found a fault: see $build/artifacts/"
  exit 1
}
grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE|cov:' "$build/fuzz.log" | tail -n 3
