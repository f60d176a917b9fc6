#!/usr/bin/env bash
# CPU time of `orlinde-batch --spectrum-csv` on the bundled spectrometer data
# sets (Bruker, Varian, JCAMP-DX, JEOL) against a numpy script doing the same
# work (read, offset, zero fill x2, FFT, delay and phase, CSV from high to
# low) in one Python process. The two runs alternate (A, B, A, B, ...); each
# run is one process over all data sets. Prints the medians and the spread
# (min..max) of the CPU time (user + system) per data set, and the ratio.
# usage: bench/batch_vs_numpy.sh [BUILD_DIR] [RUNS]   (default build/, 9 runs)
# Installs python3-numpy when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-9}
. "$root/scripts/deps.sh"
orl_install_missing python3-numpy
cmake --build "$build" --target orlinde-batch >/dev/null
data=$root/tests/data
sets=("$data/bruker/aspirin-1h/1" "$data/varian/1H.fid" "$data/jcamp/aspirin-1h.fid.dx" "$data/jeol/fluorine.jdf")
n=${#sets[@]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/a" "$work/b"
# numpy without the OpenBLAS tunings that slow it down here.
peer_env=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE)
export QT_QPA_PLATFORM=offscreen

# cpu CMD...: the CPU seconds (user + system) of CMD and its children.
cpu() {
    local TIMEFORMAT='%U %S' t
    t=$({ time "$@" >/dev/null 2>&1; } 2>&1) || { echo "failed: $*" >&2; exit 1; }
    awk -v t="$t" 'BEGIN { split(t, p, " "); printf "%.4f\n", p[1] + p[2] }'
}

: >"$work/a.times"
: >"$work/b.times"
# One run of each first, untimed: caches and page faults of the first start.
"$build/orlinde-batch" --output-dir "$work/a" --spectrum-csv "${sets[@]}" >/dev/null
"${peer_env[@]}" /usr/bin/python3 "$root/bench/batch/numpy_spectra.py" "$work/b" "${sets[@]}"
for ((i = 0; i < runs; i++)); do
    cpu "$build/orlinde-batch" --output-dir "$work/a" --spectrum-csv "${sets[@]}" >>"$work/a.times"
    cpu "${peer_env[@]}" /usr/bin/python3 "$root/bench/batch/numpy_spectra.py" "$work/b" "${sets[@]}" >>"$work/b.times"
done

# stats FILE: "median min max" in ms per data set.
stats() {
    sort -g "$1" | awk -v n="$n" '{ v[NR] = $1 * 1000 / n }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
              printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}
read -r am amin amax < <(stats "$work/a.times")
read -r bm bmin bmax < <(stats "$work/b.times")
echo "CPU time per data set over $n data sets, $runs interleaved runs each:"
printf '  orlinde-batch --spectrum-csv  median %7.1f ms  (%.1f .. %.1f)\n' "$am" "$amin" "$amax"
printf '  numpy, one Python process     median %7.1f ms  (%.1f .. %.1f)\n' "$bm" "$bmin" "$bmax"
awk -v a="$am" -v b="$bm" 'BEGIN { printf "  ratio numpy / orlinde-batch: %.2f (above 1: orlinde-batch uses less CPU)\n", b / a }'
