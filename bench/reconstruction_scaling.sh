#!/usr/bin/env bash
# Whole runs of tomocast_u16 at 1, 2, 4, 8 and all cores: the reference job and a slab of a real-size stack, with peak memory.
# Reference job: 720 phantom views of 1023 x 64, all 64 layers, 1023 x 1023 slices. Slab job:
# 240 views of 2048 x 2048 float32, layers 1000-1063, 2047 x 2047 slices (the stack takes
# 3.8 GB and a few minutes to make, once). Also times reading the slab stack's files (cat,
# from the page cache). Given a second build's bin directory (for example one of an earlier
# commit), times its tomocast_u16 in the same run, as the baseline of the ratios.
# Usage: [RUNS=2] [WARMUP=1] bench/reconstruction_scaling.sh [work directory] [baseline bin directory]
set -euo pipefail
cd "$(dirname "$0")/.."
work="${1:-build/bench/bench/tomo}"
base="${2:-}"
bin=build/bench/bin
cores=$(nproc)
mkdir -p "$work/stack" "$work/tg" "$work/slab" "$work/slabtg"
[ -f "$work/stack.names.txt" ] || build/bench/tools/phantom RI "$work/stack" 1023 64 720 >/dev/null
[ -f "$work/slab.names.txt" ] || build/bench/tools/phantom RI "$work/slab" 2048 2048 240 >/dev/null

ref() { echo "$1/tomocast_u16 $work/stack/ $work/stack.names.txt $work/stack.vlr.txt 1 511 0 $work/tg/tg%02d.tif"; }
slab() { echo "$1/tomocast_u16 $work/slab/ $work/slab.names.txt $work/slab.vlr.txt 1000 1063 1 1023.5 0 $work/slabtg/tg%04d.tif"; }

args=(-n "read slab files" "cat $work/slab/*.tif")
for t in 1 2 4 8 "$cores"; do
  args+=(-n "reference THREADS=$t" "THREADS=$t $(ref "$bin")")
  [ -z "$base" ] || args+=(-n "reference baseline THREADS=$t" "THREADS=$t $(ref "$base")")
  args+=(-n "slab THREADS=$t" "THREADS=$t $(slab "$bin")")
  [ -z "$base" ] || args+=(-n "slab baseline THREADS=$t" "THREADS=$t $(slab "$base")")
done
hyperfine --warmup "${WARMUP:-1}" --runs "${RUNS:-2}" --output=null --export-json "$work/scaling.json" "${args[@]}"

/usr/bin/python3 - "$work/scaling.json" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name, r in runs.items():
    spread = (max(r["times"]) - min(r["times"])) / r["mean"] * 100
    line = "%-34s %8.2f s (spread %.0f%%)" % (name, r["mean"], spread)
    base = name.replace(" THREADS", " baseline THREADS")
    if base != name and base in runs:
        line += "   %.2f x the baseline" % (runs[base]["mean"] / r["mean"])
    print(line)
PY

for job in ref slab; do
  THREADS=$cores /usr/bin/time -f "$job peak resident size %M KiB" $($job "$bin") >/dev/null
  [ -z "$base" ] || THREADS=$cores /usr/bin/time -f "$job baseline peak resident size %M KiB" $($job "$base") >/dev/null
done
