#!/usr/bin/env bash
# CPU time of `orlinde-batch --spectrum-csv` on the bundled spectrometer data
# sets (Bruker, Varian, JCAMP-DX, JEOL) against a numpy script doing the same
# work (read, offset, zero fill x2, FFT, delay and phase, CSV from high to
# low) in one Python process: like for like, its arrays made once and
# reused from one data set to the next as orlinde-batch does, and the naive
# numpy (new arrays each step) beside it. The runs alternate (A, B, C, A, B,
# C, ...); each run is one process over all data sets. Prints the median, IQR
# and min..max of the CPU time (user + system) per data set, and the ratios
# of the medians.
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
mkdir "$work/a" "$work/b" "$work/c"
# numpy without the OpenBLAS tunings that slow it down here.
peer_env=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE)
export QT_QPA_PLATFORM=offscreen

# Interleaved rounds (orlinde-batch, numpy, numpy naive, orlinde-batch, ...)
# after one untimed round (caches and page faults of the first start); CPU
# time per data set.
s=$(printf "'%s' " "${sets[@]}")
"${peer_env[@]}" /usr/bin/python3 "$root/bench/common/interleave.py" --cpu --per "$n" --runs "$runs" --warmup 1 \
    --title "per data set over $n data sets, whole process, $runs interleaved runs:" \
    "orlinde-batch --spectrum-csv='$build/orlinde-batch' --output-dir '$work/a' --spectrum-csv $s" \
    "numpy like for like (arrays reused)=/usr/bin/python3 '$root/bench/batch/numpy_spectra.py' '$work/b' $s" \
    "numpy naive (new arrays each step)=/usr/bin/python3 '$root/bench/batch/numpy_spectra.py' --naive '$work/c' $s"
echo "  (ratios above 1: orlinde-batch uses less CPU)"
