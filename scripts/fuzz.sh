#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each for a bounded time:
#   scripts/fuzz.sh [seconds]          every target for its share of that time (default 60)
#   scripts/fuzz.sh --keep [seconds]   the same, then keeps what the runs found in the
#                                      regression folders (see below)
# An input that makes a target fail is left in build/fuzz/artifacts/; kept as a file under
# fuzz/crashers/<target>/, it is replayed by the tests from then on. Each regression folder
# holds the inputs that found faults (fault-*), the inputs the unit tests build (unit-*) and a
# set of corpus inputs that covers the target's paths (libFuzzer -merge=1, named by hash);
# --keep adds to the last two. A replay of an empty folder fails.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=0
if [ "${1:-}" = --keep ]; then keep=1; shift; fi
seconds=${1:-60}

# One line per target: name, share of the time (seconds / share), leak check, options.
targets='
tiff_reader      1  1  -dict=fuzz/tiff_reader.dict
view_range_list  1  1
name_list        1  1
output_name      1  1
command_numbers  1  1
his_sequence     1  1
frame_stack      1  1
text_table       1  1
camera_scan      1  1
camera_log       1  1
camera_image     1  1
'

missing=()
for p in clang libclang-rt-14-dev libtiff-tools; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
out=build/fuzz
seeds=$out/seeds
rm -rf "$seeds" && mkdir -p "$seeds"
while read -r target _; do [ -n "$target" ] && mkdir -p "$seeds/$target"; done <<< "$targets"

# Seeds, one block per target.
fuzz/make_seeds.sh "$seeds/tiff_reader" "$out/tools/samplestack" >/dev/null
# View range lists: the first byte is the number of views.
printf '\x0c0-$ 5 5\n2\n-3 1 1\n' > "$seeds/view_range_list/a"
printf '\x051,,4-7 0 0\n$ 2 2\n' > "$seeds/view_range_list/b"
# Name lists: the first byte chooses the form (see fuzz/name_list_fuzz.cpp).
printf '\x00a.tif\n\n  b.tif trailing\nc.tif' > "$seeds/name_list/file"
printf '\x02a.tif b.tif  c!.tif' > "$seeds/name_list/inline"
printf '\x03-n\ns10.tif\ns9.tif\n.\n..\na.tif\ns-1.tif' > "$seeds/name_list/listing"
printf '\x07-rn\nx1.tif\ny1.tif\nb' > "$seeds/name_list/listing_rn"
# Output names: four bytes of the number, then the format.
printf '\x05\x00\x00\x00f%%03d.tif' > "$seeds/output_name/a"
printf '\x05\x00\x00\x00x%%-+ #0120.10X%%%%' > "$seeds/output_name/b"
# Command-line numbers: the SDD text, a zero byte, the Dp text.
printf ' +2147483648x\0-1e-9' > "$seeds/command_numbers/a"
printf '0x1.8p-3\0nan' > "$seeds/command_numbers/b"
printf '\t-Infinity' > "$seeds/command_numbers/c"
# A HIS block of two 2 x 2 16-bit frames, the first with a 3-byte comment.
his_header() { printf 'IM'; printf "\\x$1\\x00\\x02\\x00\\x02\\x00"; printf '\x00%.0s' 1 2 3 4; printf '\x02\x00'; printf "\\x$2\\x00\\x00\\x00\\x00\\x00"; printf '\x00%.0s' $(seq 1 44); }
{ his_header 03 02; printf 'abc'; printf '\x01\x00\x02\x00\xff\xff\x04\x00'; his_header 00 00; printf '\x05\x00\x06\x00\x07\x00\x08\x00'; } > "$seeds/his_sequence/a"
{ printf '2\t2\t2\n'; printf '\x00\x00\x00\x00\x00\x00\xf0\x3f%.0s' $(seq 1 8); } > "$seeds/frame_stack/a"
printf '3 2\n1 2 3\n4 5e-3 -6\n' > "$seeds/text_table/a"
printf '2 1 2\n0 1\r\n2 3\n' > "$seeds/text_table/b"
# Camera directories: names one per line ("/" ends a pass); log lines; an area (x1 y1 x2 y2 as
# 16-bit words) followed by a camera image.
printf 'output.log\nd.img\nq0.img\nq1.img\nQ5.IMG\nnotes.txt\n' > "$seeds/camera_scan/a"
printf 'OUTPUT.LOG\nDark.img\nq2.img\n/\nOUTPUT.LOG\nDark.img\nq3.img\nq2.img\n' > "$seeds/camera_scan/b"
printf 'No. Position Time Type\n1 0 0 0\n2 10 5 1\n3 5.5 7 1 extra\n\n4 1e3 -2 0\n' > "$seeds/camera_log/a"
# Area 1 1 2 2, then a 4 x 3 camera image with a 5-byte comment.
{ printf '\x01\x00\x01\x00\x02\x00\x02\x00IM\x05\x00\x04\x00\x03\x00'; printf '\x00%.0s' 1 2 3 4; printf '\x02\x00'; printf '\x00%.0s' $(seq 1 50); printf 'hello'; printf '\x10\x01%.0s' $(seq 1 12); } > "$seeds/camera_image/a"

mkdir -p "$out/artifacts"
status=0
while read -r target share leaks options; do
  [ -n "$target" ] || continue
  time=$(( (seconds + share - 1) / share ))
  corpus=$out/corpus/$target
  mkdir -p "$corpus"
  # Sizes that a header asks for and memory cannot give are refused by the programs with their
  # own message: let large allocations fail instead of counting them as faults.
  # shellcheck disable=SC2086
  if ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=512 \
      "$out/fuzz/${target}_fuzz" "$corpus" "$seeds/$target" "fuzz/crashers/$target" $options -max_total_time="$time" \
      -rss_limit_mb=4096 -malloc_limit_mb=4096 -timeout=10 -detect_leaks="$leaks" -artifact_prefix="$out/artifacts/$target-" \
      -print_final_stats=1 2> "$out/$target.log"; then
    echo "$target: $(grep -m1 -E '^stat::number_of_executed_units' "$out/$target.log" | awk '{print $2}') runs," \
         "$(grep -m1 -E '^stat::average_exec_per_sec' "$out/$target.log" | awk '{print $2}')/s," \
         "$(grep -E 'cov: [0-9]+ ft: [0-9]+' -o "$out/$target.log" | tail -n 1), no failure"
  else
    tail -n 30 "$out/$target.log"
    echo "$target: fuzzing found a fault, see $out/artifacts/"
    status=1
  fi
done <<< "$targets"
[ $status -eq 0 ] && [ $keep -eq 1 ] || exit $status

# Keep: the inputs the unit tests build (the tests write them when SUITE_FUZZ_INPUTS is set),
# then the corpus inputs that add coverage beyond what the folders already hold.
cmake --preset release >/dev/null && cmake --build --preset release -j"$(nproc)" >/dev/null
inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
while read -r target _; do [ -n "$target" ] && mkdir -p "$inputs/$target"; done <<< "$targets"
SUITE_FUZZ_INPUTS=$inputs ctest --preset release -j8 >/dev/null || true
while read -r target share leaks options; do
  [ -n "$target" ] || continue
  mkdir -p "fuzz/crashers/$target"
  cp -n "$inputs/$target"/unit-* "fuzz/crashers/$target/" 2>/dev/null || true
  # shellcheck disable=SC2086
  ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=512 \
    "$out/fuzz/${target}_fuzz" -merge=1 "fuzz/crashers/$target" "$out/corpus/$target" $options \
    -rss_limit_mb=4096 -malloc_limit_mb=4096 -timeout=10 -detect_leaks="$leaks" 2> "$out/$target.merge.log" >/dev/null
  echo "$target: $(find "fuzz/crashers/$target" -type f ! -name .keep | wc -l) inputs kept"
done <<< "$targets"
