#!/usr/bin/env bash
# Installs what the tests need, builds the release, sanitizer and clang builds, and runs every
# test in each. SUITE_STRICT=ON in the environment builds them with the strict warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-test-deps.sh
jobs=$(nproc)
for preset in release asan clang; do
  cmake --preset "$preset" -DSUITE_STRICT="${SUITE_STRICT:-OFF}" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
