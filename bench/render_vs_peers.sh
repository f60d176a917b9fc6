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

for c in "$orlinde_cmd" "$gnuplot_cmd" "$mpl_cmd"; do  # warm-up, and a check
    sh -c "$c" >/dev/null 2>&1 || { echo "failed: $c" >&2; exit 1; }
done

if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --runs "$runs" --export-json t.json "$orlinde_cmd" "$gnuplot_cmd" "$mpl_cmd" \
        >/dev/null 2>&1
    set -- $("$py" -c 'import json
r = json.load(open("t.json"))["results"]
print(" ".join("%.1f %.1f" % (x["median"] * 1000, x["mean"] * 1000) for x in r))')
    how="hyperfine, $runs runs each"
else
    # Interleaved rounds, so that a busy moment of the machine falls on all
    # three alike; medians and means in milliseconds.
    : >times.txt
    i=0
    while [ "$i" -lt "$runs" ]; do
        for k in 1 2 3; do
            case $k in 1) c=$orlinde_cmd ;; 2) c=$gnuplot_cmd ;; 3) c=$mpl_cmd ;; esac
            start=$(date +%s%N)
            sh -c "$c" >/dev/null 2>&1
            end=$(date +%s%N)
            echo "$k $(( (end - start) / 1000 ))" >>times.txt
        done
        i=$((i + 1))
    done
    stats() {  # median and mean of tool $1, in ms
        awk -v k="$1" '$1 == k { print $2 }' times.txt | sort -n | awk '
            { v[NR] = $1; s += $1 }
            END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                  printf "%.1f %.1f", m / 1000, s / NR / 1000 }'
    }
    set -- $(stats 1) $(stats 2) $(stats 3)
    how="$runs interleaved rounds"
fi

echo "4095 lines (8190 values) to a 440 x 300 PNG, whole process ($how):"
printf '  %-22s median %8s ms   mean %8s ms\n' "orlinde-batch --png" "$1" "$2" \
    "gnuplot (pngcairo)" "$3" "$4" "matplotlib (Agg)" "$5" "$6"
echo "$1 $3 $5" | awk '{
    printf "  orlinde / gnuplot    = %.2f  (medians; goal: at most 0.50)\n", $1 / $2
    printf "  orlinde / matplotlib = %.2f\n", $1 / $3 }'
