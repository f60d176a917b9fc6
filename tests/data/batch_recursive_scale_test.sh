#!/bin/sh
# orlinde-batch --recursive over 1000 small data sets (900 text files in 30
# folders, 100 copies of a Bruker experiment): it finishes, and the summary
# lists every set once, in the order of the paths, each ok. No timing.
# usage: batch_recursive_scale_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
. "$(dirname "$0")/batch_test_lib.sh"

awk 'BEGIN { for (k = 0; k < 64; k++) { t = k * 1e-4; a = exp(-t / 0.002); w = 2 * 3.141592653589793 * 800 * t;
    printf "%.6f %.6f\n", a * cos(w), a * sin(w) } }' >one.txt
mkdir sets
i=0
while [ $i -lt 900 ]; do
    d=sets/text/f$((i % 30))
    [ -d "$d" ] || mkdir -p "$d"
    cp one.txt "$d/s$i.dat"
    i=$((i + 1))
done
i=0
while [ $i -lt 100 ]; do
    mkdir -p "sets/bruker/b$i"
    cp -R "$data/bruker/aspirin-1h/1" "sets/bruker/b$i/1"
    i=$((i + 1))
done

mkdir res
expect 0 "$bin" --recursive --dwell-us 100 --pairs --output-dir res sets
[ -s err ] && fail "the run printed: $(head -5 err)"
[ "$(head -1 res/summary.csv)" = "dataset,format,nucleus,mhz,points,reference_ppm,peaks,integrals,status" ] ||
    fail "the summary's header: $(head -1 res/summary.csv)"
# Every set once, in the order of the paths (byte order).
{ find sets -name '*.dat'; find sets/bruker -mindepth 2 -maxdepth 2 -name 1; } | LC_ALL=C sort >want
sed 1d res/summary.csv | cut -d, -f1 >got
[ "$(wc -l <got)" -eq 1000 ] || fail "the summary has $(wc -l <got) rows, not 1000"
cmp -s got want || fail "the summary's data sets are not those found, in order: $(diff got want | head -5)"
[ "$(sed 1d res/summary.csv | grep -c ',ok$')" -eq 1000 ] || fail "not every set is ok: $(grep -v ',ok$' res/summary.csv | head -3)"
[ "$(grep -c ',two-column text,,,64,' res/summary.csv)" -eq 900 ] || fail "the text rows"
[ "$(grep -c ',Bruker FID,1H,300.132250975,8192,' res/summary.csv)" -eq 100 ] || fail "the Bruker rows"
# Outputs of their own: 900 text files of 900 names get 900 ".1r".
[ "$(ls res | grep -c '\.1r$')" -eq 900 ] || fail "$(ls res | grep -c '\.1r$') .1r files, not 900"

[ "$fails" -eq 0 ] || exit 1
echo "all batch --recursive scale tests passed"
