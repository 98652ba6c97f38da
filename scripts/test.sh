#!/usr/bin/env bash
# Installs what the tests need, builds the release, sanitizer and clang builds, and runs every
# test in each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-test-deps.sh
jobs=$(nproc)
for preset in release asan clang; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
