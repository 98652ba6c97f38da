#!/usr/bin/env bash
# Installs the Debian packages the build and the tests use, when any is missing.
set -euo pipefail
packages=(cmake g++ libgtest-dev libbenchmark-dev libtiff-tools libtiff-dev python3 python3-numpy
          python3-tifffile python3-pil giflib-tools clang libclang-rt-14-dev parallel)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
