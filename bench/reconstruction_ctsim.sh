#!/usr/bin/env bash
# Times a tomocast_u16 run of the reference job side by side with ctsim's pjrec (same sizes, same threads).
# The job: 720 views over half a turn, 1023 detectors, 1023 x 1023 slices; tomocast_u16 makes
# all 64 layers in one run, pjrec one slice per run. pjrec is timed with the same number of
# OpenMP threads, and also as that many single-threaded runs at once (one slice each), which
# is how it fills the machine best. Needs the bench preset built, ctsim and hyperfine.
# Usage: bench/reconstruction_ctsim.sh [threads] [work directory]   (default: all cores, build/bench/bench/tomo)
set -euo pipefail
cd "$(dirname "$0")/.."
threads="${1:-$(nproc)}"
build=build/bench
work="${2:-$build/bench/tomo}"
mkdir -p "$work/stack" "$work/tg" "$work/ctsim"
[ -f "$work/stack.names.txt" ] || "$build/tools/phantom" RI "$work/stack" 1023 64 720 >/dev/null
[ -f "$work/ctsim/view.pj" ] || phm2pj "$work/ctsim/view.pj" 1023 720 --phantom shepp-logan >/dev/null
hyperfine --runs 2 --export-json "$work/times.json" \
  -n "tomocast_u16 (64 slices, THREADS=$threads)" \
  "THREADS=$threads $build/bin/tomocast_u16 $work/stack/ $work/stack.names.txt $work/stack.vlr.txt 1 511 0 $work/tg/tg%02d.tif" \
  -n "pjrec fft (1 slice, OMP_NUM_THREADS=$threads)" \
  "OMP_NUM_THREADS=$threads pjrec $work/ctsim/view.pj $work/ctsim/slice.if 1023 1023 --filter-method fft" \
  -n "pjrec fft ($threads slices, $threads single-threaded runs at once)" \
  "seq $threads | xargs -P $threads -I{} env OMP_NUM_THREADS=1 pjrec $work/ctsim/view.pj $work/ctsim/slice{}.if 1023 1023 --filter-method fft"
/usr/bin/python3 - "$work/times.json" "$threads" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
threads = int(sys.argv[2])
slices = [64, 1, threads]
per = [r["mean"] / n for r, n in zip(runs, slices)]
for r, n, p in zip(runs, slices, per):
    print(f"{r['command']}: {r['mean']:.2f} s, {p:.3f} s per slice, {1 / p:.2f} slices/s")
print(f"tomocast_u16 per-slice throughput: {per[1] / per[0]:.1f} x pjrec with {threads} threads, "
      f"{per[2] / per[0]:.1f} x {threads} pjrec runs at once")
PY
