#!/bin/sh
# orlinde-batch --processing FILE against data sets of other kinds and other
# editors: its [Data] (text data only) is not applied to a spectrometer's data
# set, with a warning; its line broadening is checked against the spectral
# width of each data set, naming the file and line; a byte-order mark is
# passed over; a file of more integral regions than a processing file holds
# is refused at its line under an address-space limit, one at the bound read.
# usage: batch_procfile_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data [SANITIZED]
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
sanitized=${3:-OFF}
. "$(dirname "$0")/batch_test_lib.sh"

cp -R "$data/bruker/aspirin-1h" aspirin
# A text FID of 256 complex points.
awk 'BEGIN { for (k = 0; k < 256; k++) printf "%.9f %.9f\n", exp(-k / 50) * cos(k * 0.3), exp(-k / 50) * sin(k * 0.3) }' >t.dat

# [Data] for text data: the Bruker set keeps its 4789 Hz at 300.13 MHz and
# its complex points (the frequency as the window's field holds it); the
# outputs are those of the file without [Data].
printf '[Data]\nmhz = 400\ndwell seconds = 1e-4\npairs = no\n[Processing]\nlb = 1\n' >data.ini
printf '[Processing]\nlb = 1\n' >nodata.ini
mkdir with without
expect 0 "$bin" --processing data.ini --spectrum-csv --output-dir with aspirin/1
[ "$(cat err)" = "aspirin/1: warning: the processing file data.ini gives dwell seconds = 1e-04 (line 3), mhz = 400 (line 2), pairs = no (line 4), for text data: not applied, the Bruker FID data set gives its own" ] ||
    fail "the [Data] warning reads: $(cat err)"
expect 0 "$bin" --processing nodata.ini --spectrum-csv --output-dir without aspirin/1
cmp -s with/aspirin-1.spectrum.csv without/aspirin-1.spectrum.csv || fail "[Data] changed the Bruker spectrum"
mkdir tree
cp -R aspirin tree/aspirin
expect 0 "$bin" --recursive --processing data.ini tree
grep -q '^tree/aspirin/1,Bruker FID,1H,300.1323,8192,' tree/summary.csv || fail "summary: $(cat tree/summary.csv)"

# The line broadening against each data set's own spectral width, naming
# the processing file and its line.
printf '[Data]\ndwell seconds = 1e-4\n[Processing]\nlb = 20000\n' >lbtext.ini
expect 2 env LC_ALL=C "$bin" --processing lbtext.ini --spectrum-csv t.dat
[ "$(head -n 1 err)" = "orlinde-batch: --processing: lbtext.ini, line 4: lb = 20000 Hz is outside -10000 to 10000 Hz, the spectral width of the text data (dwell seconds = 0.0001)" ] ||
    fail "text lb message: $(cat err)"
printf '[Processing]\nlb = 5000\n' >lbset.ini
expect 1 "$bin" --processing lbset.ini --spectrum-csv --output-dir with aspirin/1
[ "$(cat err)" = "aspirin/1: lbset.ini, line 2: lb = 5000 Hz is outside -4789.27 to 4789.27 Hz, the spectral width of the data set" ] ||
    fail "data set lb message: $(cat err)"

# A byte-order mark before the first line.
printf '\357\273\277[Processing]\nlb = 1\n' >bom.ini
expect 0 "$bin" --processing bom.ini --spectrum-csv --output-dir without aspirin/1
cmp -s with/aspirin-1.spectrum.csv without/aspirin-1.spectrum.csv || fail "the file with a mark gave other values"

# At most 1000 integral regions, each over the whole spectrum; one more is
# refused at its line without reading on, under a limit of address space.
awk -v n=1000 'BEGIN { print "[Integrals]"; for (i = 0; i < n; i++) print "region = 14:-4" }' >bound.ini
awk 'BEGIN { print "[Integrals]"; for (i = 0; i < 250000; i++) print "region = 14:-4" }' >over.ini
limited() {
    if [ "$sanitized" = ON ]; then "$@"; else (ulimit -v 1500000 && "$@"); fi
}
expect 0 limited "$bin" --processing bound.ini --integrals-csv --output-dir with aspirin/1
[ "$(wc -l <with/aspirin-1.integrals.csv)" -eq 1001 ] || fail "bound.ini gave $(wc -l <with/aspirin-1.integrals.csv) lines"
expect 2 limited "$bin" --processing over.ini --integrals-csv --output-dir with aspirin/1
[ "$(head -n 1 err)" = "orlinde-batch: --processing: over.ini, line 1002: more than 1000 [Integrals] regions; a processing file holds at most 1000" ] ||
    fail "over.ini: $(cat err)"

[ "$fails" -eq 0 ] || exit 1
echo "all orlinde-batch processing file cases passed"
