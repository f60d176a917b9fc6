#!/usr/bin/env bash
# Wall and CPU time of `orlinde-batch --recursive` over 1000 generated text
# FIDs (2048 complex points each, in 20 folders) against a numpy script doing
# read, FFT, phase and CSV per set (bench/batch/numpy_recursive.py), both on
# the same number of cores (orlinde-batch -j N, numpy a multiprocessing pool
# of N). The runs alternate (orlinde-batch, numpy, orlinde-batch, ...) after
# one untimed round of each; prints the median wall time, CPU/wall, and the
# ratio of the medians. orlinde-batch does more per set than the numpy
# script: the ".1r", the shortest exact number texts, and the summary's
# analysis (noise, peaks).
# usage: bench/batch/recursive_vs_numpy.sh [BUILD_DIR] [RUNS] [JOBS]
#        (default build/, 5 runs, 2 cores). Skips without python3 and numpy.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
jobs=${3:-2}
if ! /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    echo "recursive_vs_numpy: skipped: python3 with numpy is not installed (apt-get install python3-numpy)"
    exit 0
fi
[ -x "$build/orlinde-batch" ] || cmake --build "$build" --target orlinde-batch >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree: 1000 sets of 2048 complex points, a line and a little noise.
/usr/bin/python3 - "$work/sets" <<'PY'
import math, os, random, sys
root = sys.argv[1]
random.seed(3)
rows = []
for k in range(2048):
    t = k * 1e-4
    a = math.exp(-t / 0.05)
    w = 2 * math.pi * 800 * t
    rows.append((a * math.cos(w), a * math.sin(w)))
for i in range(1000):
    d = os.path.join(root, f"g{i % 20:02d}", f"h{i % 3}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"s{i:04d}.dat"), "w") as f:
        f.write("".join(f"{re + random.gauss(0, 0.01):.6f} {im + random.gauss(0, 0.01):.6f}\n" for re, im in rows))
PY

# time_run OUT CMD...: runs CMD in an empty OUT, prints "wall user+sys".
time_run() {
    local out=$1
    shift
    rm -rf "$out" && mkdir "$out"
    /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err"; exit 1; }
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/t"
}
batch=("$build/orlinde-batch" --recursive --dwell-us 100 --pairs --ph0 30 --spectrum-csv -j "$jobs" --output-dir)
numpy=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 /usr/bin/python3
    "$root/bench/batch/numpy_recursive.py" "$jobs" 1e-4 30)
time_run "$work/a" "${batch[@]}" "$work/a" "$work/sets" >/dev/null
time_run "$work/b" "${numpy[@]}" "$work/b" "$work/sets" >/dev/null
: >"$work/batch.times"
: >"$work/numpy.times"
for _ in $(seq "$runs"); do
    time_run "$work/a" "${batch[@]}" "$work/a" "$work/sets" >>"$work/batch.times"
    time_run "$work/b" "${numpy[@]}" "$work/b" "$work/sets" >>"$work/numpy.times"
done
[ "$(sed 1d "$work/a/summary.csv" | wc -l)" -eq 1000 ] || { echo "orlinde-batch's summary lacks sets"; exit 1; }

# median FILE COLUMN
median() { cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bw=$(median "$work/batch.times" 1) bc=$(median "$work/batch.times" 2)
nw=$(median "$work/numpy.times" 1) nc=$(median "$work/numpy.times" 2)
echo "1000 data sets (2048 complex points each), $jobs cores, median of $runs interleaved runs:"
awk -v bw="$bw" -v bc="$bc" -v nw="$nw" -v nc="$nc" 'BEGIN {
    printf "  %-34s %8s %10s %9s\n", "", "wall s", "CPU s", "CPU/wall"
    printf "  %-34s %8.2f %10.2f %9.2f\n", "orlinde-batch --recursive", bw, bc, bc / bw
    printf "  %-34s %8.2f %10.2f %9.2f\n", "numpy (multiprocessing pool)", nw, nc, nc / nw
    printf "  wall ratio numpy / orlinde-batch: %.2f; CPU ratio: %.2f (above 1: orlinde-batch is faster)\n", nw / bw, nc / bc
}'
