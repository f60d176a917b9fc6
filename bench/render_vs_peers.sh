#!/bin/sh
# Whole-process time to render a 4095-line FID data file (8190 values) to a
# PNG plot of a 440 x 300 frame: orlinde-batch --png against gnuplot
# (pngcairo) and matplotlib (Agg), each run several times.
#
#   bench/render_vs_peers.sh [PATH/TO/orlinde-batch] [RUNS]
#
# Uses hyperfine when it is installed, otherwise a timing loop.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
batch=${1:-$here/../build/orlinde-batch}
runs=${2:-10}
[ -x "$batch" ] || { echo "orlinde-batch not found: $batch" >&2; exit 2; }
batch=$(cd "$(dirname "$batch")" && pwd)/$(basename "$batch")
py=/usr/bin/python3
[ -x "$py" ] || py=python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A decaying complex FID with noise, two values a line, CR LF line ends; and
# the same 8190 values one a line for gnuplot.
"$py" - <<'EOF'
import math, random
random.seed(1)
with open("fid.dat", "w", newline="") as two, open("fid1.txt", "w") as one:
    for i in range(4095):
        t = i * 20e-6
        a = 20000 * math.exp(-t / 0.02)
        re = round(a * math.cos(2 * math.pi * 1200 * t) + random.gauss(0, 150))
        im = round(a * math.sin(2 * math.pi * 1200 * t) + random.gauss(0, 150))
        two.write("%d %d\r\n" % (re, im))
        one.write("%d\n%d\n" % (re, im))
EOF

cat > plot.gp <<'EOF'
set terminal pngcairo size 438,298 font "Times New Roman,9"
set output "gnuplot.png"
set xlabel "t / ms"
set ylabel "Intensity"
unset key
plot "fid1.txt" using ($0 * 0.02):1 with lines lc rgb "black" lw 1
EOF

cat > plot.py <<'EOF'
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
v = np.loadtxt("fid.dat").ravel()
fig, ax = plt.subplots(figsize=(4.38, 2.98), dpi=100)
ax.plot(np.arange(v.size) * 0.02, v, color="black", linewidth=0.5)
ax.set_xlabel("t / ms")
ax.set_ylabel("Intensity")
fig.savefig("matplotlib.png")
EOF

orlinde_cmd="'$batch' --dwell-us 20 --png 440x300 fid.dat"
gnuplot_cmd="gnuplot plot.gp"
mpl_cmd="MPLBACKEND=Agg '$py' plot.py"

# Mean wall time of a command in milliseconds (one warm-up run first).
mean_ms() {
    sh -c "$1" >/dev/null 2>&1 || { echo "failed: $1" >&2; exit 1; }
    if command -v hyperfine >/dev/null 2>&1; then
        hyperfine -N --runs "$runs" --export-json t.json "$1" >/dev/null 2>&1 ||
            hyperfine --runs "$runs" --export-json t.json "$1" >/dev/null 2>&1
        "$py" -c 'import json; print("%.1f" % (json.load(open("t.json"))["results"][0]["mean"] * 1000))'
        return
    fi
    start=$(date +%s%N)
    i=0
    while [ "$i" -lt "$runs" ]; do
        sh -c "$1" >/dev/null 2>&1
        i=$((i + 1))
    done
    end=$(date +%s%N)
    echo "$start $end $runs" | awk '{ printf "%.1f\n", ($2 - $1) / 1e6 / $3 }'
}

t_orl=$(mean_ms "$orlinde_cmd")
t_gp=$(mean_ms "$gnuplot_cmd")
t_mpl=$(mean_ms "$mpl_cmd")

echo "4095 lines (8190 values) to a 440 x 300 PNG, mean of $runs runs:"
printf '  %-22s %8s ms\n' "orlinde-batch --png" "$t_orl" "gnuplot (pngcairo)" "$t_gp" \
    "matplotlib (Agg)" "$t_mpl"
echo "$t_orl $t_gp $t_mpl" | awk '{
    printf "  orlinde / gnuplot    = %.2f  (goal: at most 0.50)\n", $1 / $2
    printf "  orlinde / matplotlib = %.2f\n", $1 / $3 }'
