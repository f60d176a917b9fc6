#!/usr/bin/env bash
# The inspect window's speed against the tools its users would pick instead,
# each comparison run interleaved (see inspect_vs_peers.py):
#   - time-view redraw at 1920 x 1080, 65,536 and 1,048,576 complex points,
#     against matplotlib (Agg) drawing the same picture (min/max per pixel
#     column, vertical lines, no antialiasing) and, beside it, matplotlib's
#     naive line plot of every vertex, antialiased;
#   - the spectrum chain for 65,536 points (offset, 2 Hz line broadening, zero
#     fill to 131,072, FFT, phase) against numpy doing the same with its
#     arrays reused, and the naive numpy beside it;
#   - one phase-slider step (re-phase 131,072 bins and repaint), goal < 8 ms.
# Medians, IQR and min..max of wall clock and CPU time per side; ratios of
# medians.
# usage: bench/inspect_vs_peers.sh [BUILD_DIR] [ROUNDS]   (default build/,
# built with benchmarks on; 15 rounds). Installs python3-numpy and
# python3-matplotlib when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-15}
. "$root/scripts/deps.sh"
orl_install_missing python3-numpy python3-matplotlib
# Built first, in full, so that no compiler runs while anything is timed.
cmake --build "$build" -j"$(nproc)" --target bench_viewer bench_dsp >/dev/null
exec /usr/bin/python3 "$root/bench/inspect_vs_peers.py" "$build" "$rounds"
