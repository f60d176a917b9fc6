#!/usr/bin/env bash
# The inspect window's speed against the tools its users would pick instead:
#   - time-view redraw at 1920 x 1080, 65,536 and 1,048,576 complex points,
#     against matplotlib (Agg) redrawing the same two lines;
#   - the spectrum chain for 65,536 points (offset, 2 Hz line broadening, zero
#     fill to 131,072, FFT, phase) against numpy doing the same;
#   - one phase-slider step (re-phase 131,072 bins and repaint), goal < 8 ms.
# usage: bench/inspect_vs_peers.sh [BUILD_DIR]   (default build/, built with
# benchmarks on). Installs python3-numpy and python3-matplotlib when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
. "$root/scripts/deps.sh"
orl_install_missing python3-numpy python3-matplotlib
cmake --build "$build" -j"$(nproc)" --target bench_viewer bench_dsp >/dev/null
export QT_QPA_PLATFORM=offscreen
# Current numpy is slowed by these OpenBLAS tunings; the peers run without them.
peer_env=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE)

median() { # benchmark-binary filter -> "name median_ms" lines
    "$1" --benchmark_filter="$2" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null |
        awk -F, '/_median"?,/ { n=$1; gsub(/"/, "", n); sub(/_median$/, "", n);
                                t=$3; u=$5; gsub(/"/, "", u);
                                if (u=="us") t/=1000; else if (u=="ns") t/=1e6;
                                printf "%s %.3f\n", n, t }'
}

echo "== Orlinde (medians, ms)"
ours=$(median "$build/bench_viewer" '.*'; median "$build/bench_dsp" 'BM_SpectrumChain')
echo "$ours"
echo "== peers"
mpl=$("${peer_env[@]}" /usr/bin/python3 "$root/bench/viewer/matplotlib_redraw.py" 65536 1048576)
echo "$mpl"
np_us=$("${peer_env[@]}" /usr/bin/python3 "$root/bench/dsp/numpy_chain.py" | sed -n 's/.*median \([0-9.]*\) us.*/\1/p')
echo "numpy chain median_us=$np_us"

echo "== ratios (peer / Orlinde; above 1: Orlinde faster)"
get() { echo "$ours" | awk -v k="$1" '$1==k {print $2}'; }
for n in 65536 1048576; do
    o=$(get "BM_TimeViewRedraw/$n")
    m=$(echo "$mpl" | sed -n "s/.*points=$n median_ms=//p")
    awk -v o="$o" -v m="$m" -v n="$n" 'BEGIN { printf "redraw %7d points: %.2f ms vs matplotlib %.1f ms, %.0fx\n", n, o, m, m/o }'
done
o=$(get BM_SpectrumChain)
awk -v o="$o" -v p="$np_us" 'BEGIN { printf "spectrum chain: %.2f ms vs numpy %.2f ms, %.1fx\n", o, p/1000, (p/1000)/o }'
echo "phase-slider step: $(get BM_PhaseSliderStep) ms (goal < 8 ms)"
