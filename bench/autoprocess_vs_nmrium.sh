#!/usr/bin/env bash
# Automatic processing of the real 1D data sets (tests/data/bruker/*-1h,
# caryophyllene-13c/11, and /work/shared/data/caryophyllene-oxide/{10,11,12}
# when present) by `orlinde-batch --process auto --spectrum-csv --peaks-csv`
# against NMRium's processing libraries (npm nmr-load-save and
# nmr-processing, called by bench/autoprocess_nmrium.mjs in node: read, FFT,
# automatic phase, automatic baseline, peak picking), both pinned to one core
# and timed interleaved (bench/common/interleave.py). Prints, as Markdown:
# the CPU time per data set of both and the ratio; then per side a quality
# table (phase and baseline method, correlation with the instrument's
# pdata/1/1r, baseline RMS outside lines, peaks matched with peaklist.xml
# and peaks where the 1r has no line) — see bench/autoprocess_vs_nmrium.py.
#
# NMRium's packages are installed with npm into a scratch folder outside the
# project, ${ORL_PEERS:-$HOME/.cache/orlinde-peers}/nmrium, at the versions
# below (ORL_NMRIUM_PACKAGES overrides them); nothing of theirs is copied into
# the project. Without node, npm or the network the run is skipped (exit 0).
#
# usage: bench/autoprocess_vs_nmrium.sh [BUILD_DIR] [ROUNDS] [--extra]
#   (default build/, 5 rounds, 0 for the quality tables alone; --extra adds
#   the JEOL and Varian sets)
#   ORL_BATCH_ARGS="--baseline als" passes options to orlinde-batch;
#   ORL_NMRIUM_LB=1 gives NMRium the 1 Hz line broadening it uses on opening;
#   ORL_NMRIUM_BASELINE=airpls|none its other baseline, or none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
extra=()
[ "${3:-}" = "--extra" ] && extra=(--extra)
packages=${ORL_NMRIUM_PACKAGES:-"nmr-load-save@3.6.0 nmr-processing@22.22.1 filelist-utils@1.11.3"}
scratch=${ORL_PEERS:-$HOME/.cache/orlinde-peers}/nmrium

skip() { echo "autoprocess_vs_nmrium: skipped: $*"; exit 0; }
command -v node >/dev/null 2>&1 || skip "node is not installed (apt-get install nodejs npm)"
command -v npm >/dev/null 2>&1 || skip "npm is not installed (apt-get install npm)"
case "$scratch/" in "$root"/*) skip "the scratch folder $scratch is inside the project; set ORL_PEERS elsewhere" ;; esac

mkdir -p "$scratch"
if [ ! -f "$scratch/package.json" ]; then
    echo '{"name":"orlinde-peers-nmrium","private":true,"type":"module"}' >"$scratch/package.json"
fi
want=$(echo "$packages" | tr ' ' '\n' | sort | tr '\n' ' ')
if [ "$(cat "$scratch/.installed" 2>/dev/null)" != "$want" ]; then
    echo "Installing into $scratch: $packages"
    # shellcheck disable=SC2086
    if ! (cd "$scratch" && timeout 600 npm install --no-audit --no-fund --loglevel=error $packages \
        </dev/null >"$scratch/npm.log" 2>&1); then
        skip "npm could not install $packages (no network? see $scratch/npm.log)"
    fi
    echo "$want" >"$scratch/.installed"
fi
cp "$root/bench/autoprocess_nmrium.mjs" "$scratch/autoprocess_nmrium.mjs"

# Built first, so that no compiler runs while anything is timed.
cmake --build "$build" -j4 --target orlinde-batch >/dev/null
exec /usr/bin/python3 "$root/bench/autoprocess_vs_nmrium.py" "$build/orlinde-batch" "$scratch" "$rounds" "${extra[@]}"
