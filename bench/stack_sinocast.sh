#!/bin/sh
# sinocast_f32 against framepack on 360 views of 512 x 512 16-bit images, all layers: hyperfine
# times them side by side (framepack once only reading the stack, its frames going to
# /dev/null, and once writing its frame stack file next to the sinograms), then GNU time gives
# each program's peak resident size. Every timed run starts after a sync, so that no run waits
# for the write-back of the one before.
# usage: bench/stack_sinocast.sh [build directory] [work directory]
set -eu
build=${1:-build/bench}
work=${2:-$(mktemp -d)}
bin=$build/bin
mkdir -p "$work/RI" "$work/SG"
[ -f "$work/RI/names.txt" ] || "$build/bench/stack_genstack" "$work/RI" 360 512 512
printf '0-$ 16 16\n' > "$work/vlr.txt"

sino="$bin/sinocast_f32 $work/RI $work/RI/names.txt $work/vlr.txt $work/SG/sg%03d.tif"
pack="$bin/framepack $work/RI $work/RI/names.txt /dev/null"
packfile="$bin/framepack $work/RI $work/RI/names.txt $work/SG/frames.bin"
hyperfine --warmup 1 --runs 5 --prepare sync --output=null --export-json "$work/times.json" \
  -n framepack "$pack" -n framepack_file "$packfile" -n sinocast_f32 "$sino"

rm -f "$work/SG/frames.bin"
/usr/bin/python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
pack, sino = runs["framepack"]["mean"], runs["sinocast_f32"]["mean"]
packfile = runs["framepack_file"]["mean"]
print("framepack %.3f s (to a file %.3f s), sinocast_f32 %.3f s" % (pack, packfile, sino))
print("ratio %.2f against reading only, %.2f against writing the file (limit 1.5)"
      % (sino / pack, sino / packfile))
PY

for name in framepack sinocast_f32; do
  if [ $name = framepack ]; then cmd=$pack; else cmd=$sino; fi
  /usr/bin/time -f "$name peak resident size %M KiB" $cmd > /dev/null
done
