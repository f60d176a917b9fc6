#!/bin/sh
# orlinde-batch on spectrometer data sets: names, --output-dir, the spectrum
# CSV from high to low frequency, --dwell-us over the data set's own,
# --process, the spectrum pictures and the guards.
# usage: batch_spectrometer_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
. "$(dirname "$0")/batch_test_lib.sh"

# field N ROW: the N-th comma-separated field of a CSV row.
field() { echo "$2" | cut -d, -f"$1"; }

# above A B: A > B as numbers.
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }

bruker=$data/bruker/aspirin-1h/1
varian=$data/varian/1H.fid
jcamp=$data/jcamp/aspirin-1h.fid.dx
jeol=$data/jeol/fluorine.jdf

# Each data set in --output-dir under its own name, without --dwell-us; no
# ".1r" or ".png" for them (--png is asked for and not an error).
mkdir o
expect 0 env LC_ALL=C "$bin" --output-dir o --png 40x30 --csv --spectrum-csv --spectrum-svg 200x150 \
    --spectrum-png 200x150 --spectrum-pdf 200x150 "$bruker" "$varian" "$jcamp" "$jeol"
[ -s err ] && fail "spectrometer data printed: $(cat err)"
for name in aspirin-1h-1 1H aspirin-1h.fid fluorine; do
    for ext in csv spectrum.csv spectrum.svg spectrum.png spectrum.pdf; do
        [ -s "o/$name.$ext" ] || fail "o/$name.$ext not written: $(ls o)"
    done
done
[ "$(ls o | wc -l)" -eq 20 ] || fail "other files in o: $(ls o)"
grep -q '<svg' o/1H.spectrum.svg || fail "1H.spectrum.svg is no SVG"
grep -q 'ppm' o/1H.spectrum.svg || fail "1H.spectrum.svg has no ppm axis"
[ "$(head -c 4 o/1H.spectrum.png | tail -c 3)" = PNG ] || fail "1H.spectrum.png is no PNG"
[ "$(head -c 4 o/1H.spectrum.pdf)" = %PDF ] || fail "1H.spectrum.pdf is no PDF"

# The spectrum from the highest frequency down, with the ppm of each row:
# NAME FIRST-PPM-AT-LEAST (the carrier's shift plus half the width in ppm).
while read -r name ppm; do
    csv=o/$name.spectrum.csv
    [ "$(head -n 1 "$csv")" = 'f_Hz,ppm,re,im' ] || fail "$name: header '$(head -n 1 "$csv")'"
    first=$(sed -n 2p "$csv")
    last=$(tail -n 1 "$csv")
    above "$(field 1 "$first")" 0 && above 0 "$(field 1 "$last")" || fail "$name: rows not high to low: $first .. $last"
    above "$(field 2 "$first")" "$(field 2 "$last")" || fail "$name: ppm not high to low: $first .. $last"
    above "$(field 2 "$first")" "$ppm" || fail "$name: the first row's ppm is $(field 2 "$first")"
    above "$(field 2 "$(sed -n 3p "$csv")")" "$(field 2 "$first")" && fail "$name: second row above the first"
done <<EOF
aspirin-1h-1 14
1H 8
aspirin-1h.fid 14
fluorine 20
EOF

# Other names of the same data sets, beside them by default: the fid of a
# Bruker experiment, the folder holding it, a Varian folder's fid.
mkdir beside && cp -R "$data/bruker/aspirin-1h" "$varian" beside/ || exit 1
for path in beside/aspirin-1h/1 beside/aspirin-1h/1/fid beside/aspirin-1h beside/aspirin-1h/1/; do
    rm -f beside/aspirin-1h/aspirin-1h-1.spectrum.csv
    expect 0 "$bin" --spectrum-csv "$path"
    [ -f beside/aspirin-1h/aspirin-1h-1.spectrum.csv ] || fail "$path: not named aspirin-1h-1: $(ls -R beside)"
done
expect 0 "$bin" --spectrum-csv beside/1H.fid/fid
[ -f beside/1H.spectrum.csv ] || fail "1H.fid/fid: not named 1H: $(ls beside)"

# Two names of one data set write one output: the second is refused. An
# output over an input is refused too, and the input stays.
cp "$jeol" o/fluorine.spectrum.csv
expect 1 env LC_ALL=C "$bin" --output-dir o --spectrum-csv "$bruker" "$bruker/fid" "$jeol" o/fluorine.spectrum.csv
grep -qxF "$bruker/fid: not converted: its output o/aspirin-1h-1.spectrum.csv is written from $bruker in this run" err ||
    fail "a second writer of aspirin-1h-1 not refused: $(cat err)"
grep -qxF "$jeol: not converted: its output o/fluorine.spectrum.csv would overwrite the input file o/fluorine.spectrum.csv" err ||
    fail "an output over an input not refused: $(cat err)"
cmp -s "$jeol" o/fluorine.spectrum.csv || fail "an input was written over"
[ -s o/fluorine.spectrum.spectrum.csv ] || fail "the other data set was not written: $(ls o)"

# --dwell-us: still required for a text file (the usage error of old), a
# warning for a spectrometer data set whose own dwell time it replaces.
printf '1 0\r\n0 1\r\n-1 0\r\n0 -1\r\n' >ring.dat
expect 2 "$bin" --spectrum-csv "$jeol" ring.dat
[ "$(head -n 1 err)" = 'orlinde-batch: option --dwell-us is required' ] || fail "text without dwell: $(cat err)"
expect 0 env LC_ALL=C "$bin" --dwell-us 100 --output-dir o --spectrum-csv "$varian"
[ "$(wc -l <err)" -eq 1 ] && grep -q "^$varian: warning: --dwell-us 100 us replaces the data set's dwell time of " err ||
    fail "no dwell warning: $(cat err)"
# A spectral width of 1/(100 us): from just below 5000 Hz down to -5000 Hz.
[ "$(field 1 "$(tail -n 1 o/1H.spectrum.csv)")" = -5000 ] || fail "dwell not replaced: $(tail -n 1 o/1H.spectrum.csv)"

# A text file keeps its order and columns (no frequency known), in
# --output-dir under today's name, its ".1r" the same as beside it.
mkdir t
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --pairs --spectrum-csv ring.dat
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --pairs --spectrum-csv --output-dir t ring.dat
cmp -s ring.1r t/ring.1r && cmp -s ring.spectrum.csv t/ring.spectrum.csv || fail "text outputs differ in t"
[ "$(sed -n 1,2p t/ring.spectrum.csv | tr '\n' ' ')" = 'f_Hz,re,im -2000,0,0 ' ] ||
    fail "text spectrum starts '$(sed -n 1,2p t/ring.spectrum.csv)'"
[ "$(ls t)" = "$(printf 'ring.1r\nring.spectrum.csv')" ] || fail "t holds: $(ls t)"

# --process: zero filling x2 by default, --zf overrides it; stored fails the
# data set that records no processing (a Bruker folder without pdata), and
# only that one.
while read -r opts rows; do
    # shellcheck disable=SC2086
    expect 0 "$bin" --output-dir o --spectrum-csv $opts "$jeol"
    [ "$(($(wc -l <o/fluorine.spectrum.csv) - 1))" -eq "$rows" ] || fail "$opts: $(wc -l <o/fluorine.spectrum.csv) lines"
done <<EOF
--process=auto 65536
--zf=1 32768
--zf=4 131072
EOF
mkdir bare && cp -R "$bruker" bare/10 && rm -rf bare/10/pdata || exit 1
expect 1 env LC_ALL=C "$bin" --dwell-us 250 --process stored --spectrum-csv bare/10 ring.dat
[ "$(cat err)" = "bare/10: warning: --dwell-us 250 us replaces the data set's dwell time of 208.8 us
bare/10: --process stored: the Bruker FID data set records no processing of its own (--process auto finds one)" ] ||
    fail "stored without a record: $(cat err)"
[ -e bare/bare-10.spectrum.csv ] && fail "a data set without stored processing was written"
[ -f ring.spectrum.csv ] || fail "the text file was not written"
# What the reader read past is told as a warning; the run does not fail.
mkdir stopped && cp -R "$bruker" stopped/10 && head -c 30000 "$bruker/fid" >stopped/10/fid || exit 1
expect 0 "$bin" --spectrum-csv stopped/10
[ "$(cat err)" = "stopped/10: warning: The fid file holds 3750 of 8192 points (a stopped acquisition?); only those are read." ] ||
    fail "no warning for a stopped acquisition: $(cat err)"
[ -f stopped/stopped-10.spectrum.csv ] || fail "the stopped acquisition was not written"
expect 2 "$bin" --process=both "$jeol"
[ "$(head -n 1 err)" = "orlinde-batch: --process: 'both' is not auto or stored" ] || fail "bad --process: $(cat err)"
expect 2 "$bin" --output-dir nowhere "$jeol"
[ "$(head -n 1 err)" = "orlinde-batch: --output-dir: 'nowhere' is not a folder" ] || fail "bad --output-dir: $(cat err)"

# Data sets and text files converted one after the other and four at a
# time: the same warnings and reports in the same order, the same status,
# the same bytes in every output (the PDF, which records when it was made,
# is left out).
for jobs in 1 4; do
    rm -rf mix && mkdir mix
    expect 1 env LC_ALL=C "$bin" -j "$jobs" --dwell-us 150 --output-dir mix --csv --spectrum-csv \
        --spectrum-svg 120x90 --spectrum-png 120x90 --process stored "$bruker" ring.dat stopped/10 "$varian" \
        bare/10 "$jcamp" "$jeol" "$bruker/fid"
    mv mix "mix-$jobs" && mv out "mix-$jobs.out" && mv err "mix-$jobs.err"
done
cmp -s mix-1.out mix-4.out || fail "mixed data sets: stdout differs: $(cat mix-4.out)"
cmp -s mix-1.err mix-4.err || fail "mixed data sets: stderr differs: $(diff mix-1.err mix-4.err)"
diff -r mix-1 mix-4 >/dev/null || fail "mixed data sets: outputs differ: $(diff -rq mix-1 mix-4)"
# Warnings before the report of their data set, data sets in the order given.
[ "$(cut -d: -f1,2 mix-1.err | sed "s|^$data/||" | tr '\n' ' ')" = \
    "bruker/aspirin-1h/1: warning stopped/10: warning stopped/10: warning varian/1H.fid: warning \
bare/10: warning bare/10: --process stored jcamp/aspirin-1h.fid.dx: warning jeol/fluorine.jdf: warning \
jeol/fluorine.jdf: --process stored bruker/aspirin-1h/1/fid: not converted " ] || fail "mixed data sets: messages: $(cat mix-1.err)"

[ "$fails" -eq 0 ] || exit 1
echo "all orlinde-batch spectrometer checks passed"
