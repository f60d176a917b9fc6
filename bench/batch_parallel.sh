#!/usr/bin/env bash
# Whole-run time to draw many FID data files (4095 lines of two numbers, CR LF,
# as the main window opens them) as plots of 800 x 600 pixels:
#
#   A  orlinde-batch --dwell-us 20 --png 800x600, one file after the other (-j 1)
#   B  the same on every core (-j $(nproc))
#   C  gnuplot, pngcairo: one gnuplot process drawing all the files
#   D  matplotlib, Agg: one Python process (/usr/bin/python3) drawing all
#   E  with ORL_BASELINE=/path/to/orlinde-batch: that build, run as it is
#      (no -j), to compare with an earlier build
#
# The runs are interleaved (A, B, C, D, [E], A, B, ...), so that a busy moment
# of the machine falls on all alike; each run is one process (or one
# orlinde-batch) over all the files. Prints the median and the range
# (min..max) of the wall-clock time and the median CPU time (user + system)
# of each, and the ratios of the medians.
#
# orlinde-batch also writes each file's ".1r" (it always does) and makes
# every output durable (fsync of the file and its folder); the peers only
# write their PNGs. gnuplot reads a copy of each file with one value a line
# (the same values, in the same order), which it can plot as one trace.
#
# usage: bench/batch_parallel.sh [BUILD_DIR] [RUNS] [FILES]
#        (default build/, 5 runs, 1000 files)
# Installs gnuplot-nox and python3-matplotlib when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
count=${3:-1000}
. "$root/scripts/deps.sh"
orl_install_missing gnuplot-nox python3-numpy python3-matplotlib
cmake --build "$build" --target orlinde-batch >/dev/null
batch=$build/orlinde-batch
baseline=${ORL_BASELINE:-}
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
    echo "ORL_BASELINE is not an executable: $baseline" >&2
    exit 2
fi
py=/usr/bin/python3
cores=$(nproc)
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir data one out-a out-b out-c out-d out-e

# Decaying complex FIDs with noise, each with its own frequency and decay:
# NNNN.dat (two values a line, CR LF) and one/NNNN.txt (one value a line).
"$py" - "$count" <<'EOF'
import math, random, sys
n = int(sys.argv[1])
random.seed(1)
for k in range(n):
    f = 300 + 7 * k
    tau = 0.005 + 0.00003 * k
    with open("data/%04d.dat" % k, "w", newline="") as two, open("one/%04d.txt" % k, "w") as one:
        for i in range(4095):
            t = i * 20e-6
            a = 20000 * math.exp(-t / tau)
            re = round(a * math.cos(2 * math.pi * f * t) + random.gauss(0, 150))
            im = round(a * math.sin(2 * math.pi * f * t) + random.gauss(0, 150))
            two.write("%d %d\r\n" % (re, im))
            one.write("%d\n%d\n" % (re, im))
EOF
ls data/*.dat >files.txt

{
    echo 'set terminal pngcairo size 800,600 font "Times New Roman,9"'
    echo 'set xlabel "t / ms"'
    echo 'set ylabel "Intensity"'
    echo 'unset key'
    while read -r f; do
        name=$(basename "$f" .dat)
        echo "set output \"out-c/$name.png\""
        echo "plot \"one/$name.txt\" using (\$0 * 0.02):1 with lines lc rgb \"black\" lw 1"
    done <files.txt
} >plot.gp

cat >plot.py <<'EOF'
import os, sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
out = sys.argv[1]
fig, ax = plt.subplots(figsize=(8, 6), dpi=100)
(line,) = ax.plot([], [], color="black", linewidth=0.5)
ax.set_xlabel("t / ms")
ax.set_ylabel("Intensity")
with open(sys.argv[2]) as names:
    for path in names.read().split():
        v = np.loadtxt(path).ravel()
        line.set_data(np.arange(v.size) * 0.02, v)
        ax.relim()
        ax.autoscale_view()
        fig.savefig(os.path.join(out, os.path.basename(path)[:-4] + ".png"))
EOF

# The runs, by letter: their labels and commands.
letters=(a b c d)
label_a="orlinde-batch -j 1"
label_b="orlinde-batch -j $cores"
label_c="gnuplot (pngcairo)"
label_d="matplotlib (Agg)"
label_e="baseline (no -j)"
run_a() { xargs -a files.txt "$batch" -j 1 --dwell-us 20 --png 800x600 --output-dir out-a; }
run_b() { xargs -a files.txt "$batch" -j "$cores" --dwell-us 20 --png 800x600 --output-dir out-b; }
run_c() { gnuplot plot.gp; }
run_d() { "$py" plot.py out-d files.txt; }
run_e() { xargs -a files.txt "$baseline" --dwell-us 20 --png 800x600 --output-dir out-e; }
[ -n "$baseline" ] && letters+=(e)

# xargs must give all the names to one orlinde-batch: it would split a list
# longer than the system's argument limit into several runs.
[ "$(xargs -a files.txt echo | wc -l)" -eq 1 ] || { echo "too many files for one command line" >&2; exit 2; }

# timed LETTER: one run; appends "LETTER WALL CPU" (seconds) to times.txt.
timed() {
    local TIMEFORMAT='%R %U %S' t
    t=$({ time "run_$1" >/dev/null 2>&1; } 2>&1) || { echo "failed: run_$1" >&2; exit 1; }
    awk -v k="$1" -v t="$t" 'BEGIN { split(t, p, " "); printf "%s %.3f %.3f\n", k, p[1], p[2] + p[3] }' >>times.txt
}

echo "$count files of 4095 lines, 800 x 600 PNG, $runs interleaved rounds, $cores cores" \
    "(load now: $(cut -d' ' -f1-3 /proc/loadavg))"
# One untimed run of each: libraries, fonts and outputs in place.
for k in "${letters[@]}"; do "run_$k" >/dev/null 2>warmup.err || { echo "failed: run_$k: $(cat warmup.err)" >&2; exit 1; }; done
[ "$(ls out-a | grep -c '\.png$')" -eq "$count" ] && [ "$(ls out-c | wc -l)" -eq "$count" ] &&
    [ "$(ls out-d | wc -l)" -eq "$count" ] || { echo "a run did not write every PNG" >&2; exit 1; }
: >times.txt
for ((i = 0; i < runs; i++)); do
    for k in "${letters[@]}"; do timed "$k"; done
done

# spread: median, min and max of the numbers on standard input.
spread() {
    sort -n | awk '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.2f %.2f %.2f", m, v[1], v[NR] }'
}
# stats LETTER: median, min and max of the wall time, median CPU time.
stats() {
    local cpu
    cpu=$(awk -v k="$1" '$1 == k { print $3 }' times.txt | spread)
    echo "$(awk -v k="$1" '$1 == k { print $2 }' times.txt | spread) ${cpu%% *}"
}
declare -A median
printf '  %-24s %10s %18s %10s %12s\n' "" "wall, s" "min..max" "CPU, s" "ms/file"
for k in "${letters[@]}"; do
    read -r m lo hi cpu <<<"$(stats "$k")"
    median[$k]=$m
    label_var=label_$k
    printf '  %-24s %10s %18s %10s %12s\n' "${!label_var}" "$m" "$lo..$hi" "$cpu" \
        "$(awk -v m="$m" -v n="$count" 'BEGIN { printf "%.1f", m * 1000 / n }')"
done
ratio() {  # ratio TEXT A B: A's median over B's
    awk -v a="${median[$2]}" -v b="${median[$3]}" -v t="$1" 'BEGIN { printf "  %-38s %.2f\n", t, a / b }'
}
echo "ratios of the median wall times:"
ratio "orlinde -j $cores / orlinde -j 1" b a
ratio "orlinde -j $cores / gnuplot" b c
ratio "orlinde -j $cores / matplotlib" b d
ratio "orlinde -j 1 / gnuplot" a c
ratio "orlinde -j 1 / matplotlib" a d
if [ -n "$baseline" ]; then
    ratio "orlinde -j 1 / baseline" a e
    ratio "orlinde -j $cores / baseline" b e
fi
