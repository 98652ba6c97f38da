#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each for a bounded time:
#   scripts/fuzz.sh [seconds]   the TIFF reader for that long (default 60), the others a quarter of it
# An input that makes a target fail is left in build/fuzz/artifacts/; kept as a file under
# fuzz/crashers/<target>/, it is replayed by the tests from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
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
rm -rf "$seeds" && mkdir -p "$seeds"/{tiff_reader,view_range_list,his_sequence,frame_stack,text_table}
fuzz/make_seeds.sh "$seeds/tiff_reader" "$out/tools/samplestack" >/dev/null
printf '0-$ 5 5\n2\n-3 1 1\n' > "$seeds/view_range_list/a"
printf '1,,4-7 0 0\n$ 2 2\n' > "$seeds/view_range_list/b"
# A HIS block of two 2 x 2 16-bit frames, the first with a 3-byte comment.
his_header() { printf 'IM'; printf "\\x$1\\x00\\x02\\x00\\x02\\x00"; printf '\x00%.0s' 1 2 3 4; printf '\x02\x00'; printf "\\x$2\\x00\\x00\\x00\\x00\\x00"; printf '\x00%.0s' $(seq 1 44); }
{ his_header 03 02; printf 'abc'; printf '\x01\x00\x02\x00\xff\xff\x04\x00'; his_header 00 00; printf '\x05\x00\x06\x00\x07\x00\x08\x00'; } > "$seeds/his_sequence/a"
{ printf '2\t2\t2\n'; head -c 64 /dev/urandom; } > "$seeds/frame_stack/a"
printf '3 2\n1 2 3\n4 5e-3 -6\n' > "$seeds/text_table/a"
printf '2 1 2\n0 1\r\n2 3\n' > "$seeds/text_table/b"
mkdir -p "$seeds"/{camera_scan,camera_log,camera_image}
printf 'output.log\nd.img\nq0.img\nq1.img\nQ5.IMG\nnotes.txt\n' > "$seeds/camera_scan/a"
printf 'OUTPUT.LOG\nDark.img\nq2.img\n/\nOUTPUT.LOG\nDark.img\nq3.img\nq2.img\n' > "$seeds/camera_scan/b"
printf 'No. Position Time Type\n1 0 0 0\n2 10 5 1\n3 5.5 7 1 extra\n\n4 1e3 -2 0\n' > "$seeds/camera_log/a"
# Area 1 1 2 2, then a 4 x 3 camera image with a 5-byte comment.
{ printf '\x01\x00\x01\x00\x02\x00\x02\x00IM\x05\x00\x04\x00\x03\x00'; printf '\x00%.0s' 1 2 3 4; printf '\x02\x00'; printf '\x00%.0s' $(seq 1 50); printf 'hello'; head -c 24 /dev/urandom; } > "$seeds/camera_image/a"
mkdir -p "$out/artifacts"
status=0
for target in tiff_reader view_range_list his_sequence frame_stack text_table camera_scan camera_log camera_image; do
  time=$seconds
  [ "$target" = tiff_reader ] || time=$(( (seconds + 3) / 4 ))
  # Whole programs end a failed run without freeing what they hold, as the process would end.
  leaks=1
  case $target in his_sequence|frame_stack|text_table) leaks=0 ;; esac
  corpus=$out/corpus/$target
  mkdir -p "$corpus"
  # Sizes that a header asks for and memory cannot give are refused by the programs with their
  # own message: let large allocations fail instead of counting them as faults.
  if ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=512 \
      "$out/fuzz/${target}_fuzz" "$corpus" "$seeds/$target" "fuzz/crashers/$target" -max_total_time="$time" \
      -rss_limit_mb=4096 -malloc_limit_mb=4096 -detect_leaks=$leaks -artifact_prefix="$out/artifacts/$target-" -print_final_stats=1 \
      2> "$out/$target.log"; then
    echo "$target: $(grep -m1 -E '^stat::number_of_executed_units' "$out/$target.log" | awk '{print $2}') runs," \
         "$(grep -E 'cov: [0-9]+' -o "$out/$target.log" | tail -n 1), no failure"
  else
    tail -n 30 "$out/$target.log"
    echo "$target: fuzzing found a fault, see $out/artifacts/"
    status=1
  fi
done
exit $status
