#!/bin/sh
# orlinde-batch --processing FILE: its usage errors (a bad file names its
# line; the options it replaces are refused), the same outputs as the options
# that say the same, its integral regions and peak settings for
# --integrals-csv and --peaks-csv, its referencing and baseline in the
# spectrum CSV.
# usage: batch_processing_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
. "$(dirname "$0")/batch_test_lib.sh"

usage_hint='usage: orlinde-batch --dwell-us TEXT [options] FILE...
Try '"'orlinde-batch --help'"' for more information.'
usage_error() {
    [ "$(cat err)" = "orlinde-batch: $1
$usage_hint" ] || fail "usage error '$1' printed: $(cat err)"
}

# A FID of two lines (+1000 Hz and -1500 Hz at 100 us dwell, 2048 complex
# points) and a little noise, pairs of numbers.
awk 'function noise() { return 0.02 * (rand() + rand() + rand() - 1.5) }
    BEGIN { srand(7); for (k = 0; k < 2048; k++) { t = k * 1e-4; a = exp(-t / 0.05); w = 2 * 3.141592653589793 * t;
    printf "%.9f %.9f\n", a * (cos(1000 * w) + 0.5 * cos(-1500 * w)) + noise(),
        a * (sin(1000 * w) + 0.5 * sin(-1500 * w)) + noise() } }' >two.dat

printf '[Processing]\nlb = fast\n' >bad.ini
printf '[Processing]\nlb = 2\n' >plain.ini
printf '[Data]\ndwell seconds = 0.0001\nmhz = 400\n' >data.ini
printf '[Procesing]\n' >section.ini

# Usage errors: OPTIONS and the problem they print.
while IFS='|' read -r opts problem; do
    # shellcheck disable=SC2086
    expect 2 env LC_ALL=C "$bin" $opts two.dat
    usage_error "$problem"
done <<'EOF2'
--processing bad.ini --spectrum-csv --dwell-us 100|--processing: bad.ini, line 2: 'lb = fast': 'fast' is not a number
--processing section.ini --dwell-us 100|--processing: section.ini, line 1: there is no section [Procesing]
--processing missing.ini --dwell-us 100|--processing: missing.ini: the file does not exist
--processing=plain.ini --lb 3 --dwell-us 100|--processing: --lb cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing plain.ini --dwell-us 100 --zf 2|--processing: --zf cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--ph0 10 --processing plain.ini --dwell-us 100|--processing: --ph0 cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing plain.ini --dwell-us 100 --ph1 10|--processing: --ph1 cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing plain.ini --dwell-us 100 --process stored|--processing: --process cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing plain.ini --dwell-us 100 --peaks-csv --baseline als|--processing: --baseline cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing plain.ini --dwell-us 100 --integrals-csv --integrals 1:2|--processing: --integrals cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing plain.ini --dwell-us 100 --mhz 400 --spectrum-csv --reference 1@1|--processing: --reference cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing plain.ini --dwell-us 100 --peaks-csv --peaks-threshold 3|--processing: --peaks-threshold cannot be given with it: the processing file plain.ini sets the processing, the phase and the analysis
--processing data.ini --dwell-us 100 --spectrum-csv|--dwell-us: the processing file data.ini gives the dwell time already
--processing data.ini --mhz 300 --spectrum-csv|--mhz: the processing file data.ini gives the spectrometer frequency already
--processing plain.ini --dwell-us 100 --integrals-csv|--integrals-csv: the processing file plain.ini has no integral regions ([Integrals] region = FROM:TO)
--processing plain.ini --spectrum-csv|option --dwell-us is required
EOF2

# A processing file and the options that say the same give the same bytes:
# the dwell time and frequency of its [Data], its processing and phase, its
# integral regions for --integrals-csv, its peak settings for --peaks-csv.
cat >same.ini <<'EOF2'
[Data]
pairs = yes
dwell seconds = 0.0001
mhz = 400
[Processing]
lb = 2
zero fill = 4
ph0 = 12.5
ph1 = -3
[Integrals]
region = 2.7:2.3
region = -3.5:-4
[Peaks]
pick = yes
threshold sigmas = 50
EOF2
mkdir a b
expect 0 "$bin" --processing same.ini --output-dir a --spectrum-csv --integrals-csv --peaks-csv -j1 two.dat
expect 0 "$bin" --dwell-us 100 --pairs --mhz 400 --lb 2 --zf 4 --ph0 12.5 --ph1 -3 --integrals 2.7:2.3,-3.5:-4 \
    --peaks-threshold 50 --output-dir b --spectrum-csv --integrals-csv --peaks-csv -j1 two.dat
for f in two.1r two.spectrum.csv two.integrals.csv two.peaks.csv; do
    [ -s "a/$f" ] || fail "--processing wrote no a/$f"
    cmp -s "a/$f" "b/$f" || fail "--processing gave another $f than the options that say the same"
done
[ "$(sed 1d a/two.integrals.csv | wc -l)" -eq 2 ] || fail "two integral regions: $(cat a/two.integrals.csv)"
[ "$(sed 1d a/two.peaks.csv | wc -l)" -eq 2 ] || fail "two peaks: $(cat a/two.peaks.csv)"
# Its peaks are picked for --peaks-csv also when the file does not pick them.
sed 's/pick = yes/pick = no/' same.ini >nopick.ini
mkdir c
expect 0 "$bin" --processing nopick.ini --output-dir c --peaks-csv -j1 two.dat
cmp -s a/two.peaks.csv c/two.peaks.csv || fail "pick = no gave other peaks for --peaks-csv: $(cat c/two.peaks.csv)"

# Its referencing moves the ppm column (the carrier, at f = 0, reads 1.5 ppm);
# its baseline (a polynomial of order 0 over two regions free of lines) is
# taken off the real part: the same rows as without it, less one constant.
cat >ref.ini <<'EOF2'
[Data]
dwell seconds = 0.0001
mhz = 400
[Reference]
carrier ppm = 1.5
[Baseline]
method = polynomial
order = 0
automatic regions = no
region = 12:10
region = -8:-10
subtract = yes
EOF2
sed '/^\[Baseline\]/,$d' ref.ini >nobase.ini
mkdir d g
expect 0 "$bin" --processing ref.ini --output-dir d --spectrum-csv -j1 two.dat
expect 0 "$bin" --processing nobase.ini --output-dir g --spectrum-csv -j1 two.dat
[ "$(grep '^0,' d/two.spectrum.csv | cut -d, -f2)" = 1.5 ] || fail "the carrier's row: $(grep '^0,' d/two.spectrum.csv)"
paste -d, d/two.spectrum.csv g/two.spectrum.csv | awk -F, 'NR == 1 { next }
    { if ($1 != $5 || $2 != $6 || $4 != $8) bad = 1; d = $7 - $3; if (NR == 2) c = d;
      e = d - c; if (e < 0) e = -e; if (e > 1e-9 * (1 + (c < 0 ? -c : c))) bad = 1 }
    END { exit !(NR > 100 && !bad && c != 0) }' || fail "the baseline was not taken off the real part as one constant"

# A data set gets the file's processing and phase, no automatic phase: the
# phase given leaves its spectrum other than --process auto's.
printf '[Processing]\ndc offset = yes\ngroup delay = yes\nzero fill = 2\nph0 = 40\n' >bruker.ini
mkdir e f
expect 0 "$bin" --processing bruker.ini --output-dir e --spectrum-csv "$data/bruker/aspirin-1h/1"
expect 0 "$bin" --output-dir f --spectrum-csv "$data/bruker/aspirin-1h/1"
[ "$(head -1 e/aspirin-1h-1.spectrum.csv)" = "f_Hz,ppm,re,im" ] || fail "the data set's spectrum CSV header"
[ "$(wc -l <e/aspirin-1h-1.spectrum.csv)" -eq "$(wc -l <f/aspirin-1h-1.spectrum.csv)" ] ||
    fail "zero fill 2 of the file and of --process auto gave other sizes"
cmp -s e/aspirin-1h-1.spectrum.csv f/aspirin-1h-1.spectrum.csv && fail "ph0 = 40 gave the automatic phase"

[ "$fails" -eq 0 ] || exit 1
echo "all batch --processing tests passed"
