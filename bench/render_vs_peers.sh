#!/bin/sh
# Whole-process time to render a 4095-line FID data file (8190 values) to a
# PNG plot of a 440 x 300 frame: orlinde-batch --png against gnuplot
# (pngcairo) and matplotlib (Agg), in interleaved rounds (one run of each a
# round); medians, IQR and min..max of the wall clock and of the CPU time
# (user + system) per tool, and the ratios of medians.
#
#   bench/render_vs_peers.sh [PATH/TO/orlinde-batch] [RUNS]   (15 runs)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
batch=${1:-$here/../build/orlinde-batch}
runs=${2:-15}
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

# Each side a command without a shell (interleave.py splits it as a shell
# would); the environment of matplotlib set through env(1).
orlinde_cmd="'$batch' --dwell-us 20 --png 440x300 fid.dat"
gnuplot_cmd="gnuplot plot.gp"
mpl_cmd="env MPLBACKEND=Agg '$py' plot.py"

for c in "$orlinde_cmd" "$gnuplot_cmd" "$mpl_cmd"; do  # a check that each one works
    sh -c "$c" >/dev/null 2>&1 || { echo "failed: $c" >&2; exit 1; }
done

# Interleaved rounds (orlinde, gnuplot, matplotlib, orlinde, ...), one warm-up
# round first, so that a busy moment of the machine falls on all three alike.
"$py" "$here/common/interleave.py" --runs "$runs" --warmup 1 \
    --title "4095 lines (8190 values) to a 440 x 300 PNG, whole process, $runs interleaved rounds:" \
    "orlinde-batch --png=$orlinde_cmd" "gnuplot (pngcairo)=$gnuplot_cmd" "matplotlib (Agg)=$mpl_cmd"
echo "  goal: gnuplot / orlinde-batch at least 2 (orlinde-batch in at most half the time of gnuplot)"
