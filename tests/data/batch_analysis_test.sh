#!/bin/sh
# orlinde-batch's analysis: --peaks-csv, --integrals-csv with --integrals,
# --baseline, --reference, --mhz, --peaks-threshold; their usage errors and
# per-file failures, the spectrum CSV they change, a Bruker data set's peaks
# and integrals against the instrument's own lists.
# usage: batch_analysis_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
. "$(dirname "$0")/batch_test_lib.sh"

# near A B TOL: |A - B| <= TOL.
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
# column N FILE: the N-th field of every row after the header.
column() { sed 1d "$2" | cut -d, -f"$1"; }

usage_hint='usage: orlinde-batch --dwell-us TEXT [options] FILE...
Try '"'orlinde-batch --help'"' for more information.'
usage_error() {
    [ "$(cat err)" = "orlinde-batch: $1
$usage_hint" ] || fail "usage error '$1' printed: $(cat err)"
}

# A FID of one line at +1000 Hz (100 us dwell, 2048 complex points,
# decaying over 0.05 s) and a little noise, pairs of numbers.
awk 'function noise() { return 0.02 * (rand() + rand() + rand() - 1.5) }
    BEGIN { srand(7); for (k = 0; k < 2048; k++) { t = k * 1e-4; a = exp(-t / 0.05); w = 2 * 3.141592653589793 * 1000 * t;
    printf "%.9f %.9f\r\n", a * cos(w) + noise(), a * sin(w) + noise() } }' >line.dat

# Usage errors: OPTIONS and the problem they print.
while IFS='|' read -r opts problem; do
    # shellcheck disable=SC2086
    expect 2 env LC_ALL=C "$bin" --dwell-us 100 --pairs $opts line.dat
    usage_error "$problem"
done <<'EOF'
--baseline poly:7|--baseline: 'poly:7' is not poly:N (N from 0 to 6), als or auto
--baseline poly:|--baseline: 'poly:' is not poly:N (N from 0 to 6), als or auto
--baseline=cubic|--baseline: 'cubic' is not poly:N (N from 0 to 6), als or auto
--reference 7.26|--reference: '7.26' is not VALUE@WHERE (the line nearest WHERE ppm is to read VALUE ppm) or auto
--reference x@7.3|--reference: 'x@7.3' is not VALUE@WHERE (the line nearest WHERE ppm is to read VALUE ppm) or auto
--reference=7.26@|--reference: '7.26@' is not VALUE@WHERE (the line nearest WHERE ppm is to read VALUE ppm) or auto
--mhz 0|--mhz: '0' is not a spectrometer frequency above 0 MHz
--mhz=-400|--mhz: '-400' is not a spectrometer frequency above 0 MHz
--mhz 4OO|--mhz: '4OO' is not a spectrometer frequency above 0 MHz
--peaks-csv --peaks-threshold 0|--peaks-threshold: '0' is not a number of noise sigmas above 0
--peaks-csv --peaks-threshold=x|--peaks-threshold: 'x' is not a number of noise sigmas above 0
--peaks-threshold 3|--peaks-threshold: the threshold is used with --peaks-csv or --marks only
--marks --peaks-csv|--marks: the marks are drawn on --spectrum-svg, --spectrum-png or --spectrum-pdf only
--integrals-csv --integrals 7.5:x|--integrals: '7.5:x' is not a range FROM:TO of two numbers
--integrals-csv --integrals=3:3|--integrals: '3:3' is a range of no width
--integrals-csv --integrals 1:2,|--integrals: an empty range in '1:2,'; ranges are written FROM:TO[,FROM:TO...]
--integrals-csv|--integrals-csv needs the regions of --integrals FROM:TO[,FROM:TO...]
--integrals 1:2|--integrals: its regions are written with --integrals-csv or drawn with --marks only
--peaks-csv --baseline=|--baseline: '' is not poly:N (N from 0 to 6), als or auto
EOF

# A text file without a frequency: the peak in Hz, the ppm column empty
# (at 50 noise sigmas: the noise's ripples on the line's flanks stand above
# the default 5.5);
# the integral regions in Hz of the f_Hz axis. The line's area over +-200 Hz
# is about twice that over one side of it.
expect 0 env LC_ALL=C "$bin" --dwell-us 100 --pairs --zf 4 --peaks-csv --peaks-threshold 50 --integrals-csv --integrals 800:1200,1000:1200 line.dat
[ -s err ] && fail "line.dat printed: $(cat err)"
[ "$(head -n 1 line.peaks.csv)" = 'ppm,Hz,height,width_Hz' ] || fail "peaks header: $(head -n 1 line.peaks.csv)"
[ "$(sed 1d line.peaks.csv | wc -l)" -eq 1 ] || fail "line.dat: not one peak: $(cat line.peaks.csv)"
[ -z "$(column 1 line.peaks.csv)" ] || fail "a ppm without a frequency: $(cat line.peaks.csv)"
near "$(column 2 line.peaks.csv)" 1000 0.5 || fail "the line is not at 1000 Hz: $(cat line.peaks.csv)"
# Width at half height 1 / (pi T2) = 6.4 Hz, on bins of 1.2 Hz.
near "$(column 4 line.peaks.csv)" 6.366 0.4 || fail "the line's width: $(cat line.peaks.csv)"
[ "$(head -n 1 line.integrals.csv)" = 'from,to,value,normalised' ] || fail "integrals header: $(head -n 1 line.integrals.csv)"
[ "$(sed -n 2p line.integrals.csv | cut -d, -f1,2,4)" = '800,1200,1' ] || fail "first integral: $(cat line.integrals.csv)"
near "$(sed -n 3p line.integrals.csv | cut -d, -f4)" 0.5 0.02 || fail "half the line: $(cat line.integrals.csv)"
[ ! -e line.spectrum.csv ] || fail "a spectrum CSV not asked for"

# With --mhz the same line has its shift (the carrier at 0 ppm) and the
# regions are in ppm; --reference moves it to the value asked for.
# The same region in ppm has its area in ppm: the area in Hz / 400.
hzArea=$(sed -n 2p line.integrals.csv | cut -d, -f3)
expect 0 env LC_ALL=C "$bin" --dwell-us 100 --pairs --zf 4 --mhz 400 --peaks-csv --peaks-threshold 50 --integrals-csv --integrals 2:3 line.dat
near "$(column 1 line.peaks.csv)" 2.5 0.002 || fail "--mhz 400: the ppm of 1000 Hz: $(cat line.peaks.csv)"
near "$(sed -n 2p line.integrals.csv | cut -d, -f3)" "$(awk -v a="$hzArea" 'BEGIN { printf "%.17g", a / 400 }')" \
    "$(awk -v a="$hzArea" 'BEGIN { printf "%.17g", a / 400 * 1e-9 }')" || fail "--mhz 400: integrals: $(cat line.integrals.csv)"
expect 0 env LC_ALL=C "$bin" --dwell-us 100 --pairs --zf 4 --mhz 400 --reference 7.26@2.52 --peaks-csv --peaks-threshold 50 line.dat
near "$(column 1 line.peaks.csv)" 7.26 1e-12 || fail "--reference: the line reads $(column 1 line.peaks.csv)"
near "$(column 2 line.peaks.csv)" 1000 0.5 || fail "--reference moved the Hz: $(cat line.peaks.csv)"

# --reference needs a frequency and a line: the file fails, the others go on.
cp line.peaks.csv kept.csv
expect 1 env LC_ALL=C "$bin" --dwell-us 100 --pairs --reference 7.26@2.5 --peaks-csv --spectrum-csv line.dat
[ "$(cat err)" = "line.dat: could not make line.spectrum.csv: --reference: the spectrometer frequency is not known \
(give --mhz MHZ for a text file); skipped: line.peaks.csv" ] || fail "--reference without a frequency: $(cat err)"
cmp -s line.peaks.csv kept.csv || fail "a skipped output was written"
[ -f line.1r ] || fail "the .1r was not written"
expect 1 env LC_ALL=C "$bin" --dwell-us 100 --pairs --mhz 400 --reference 0@1.5 --peaks-csv line.dat
[ "$(cat err)" = "line.dat: could not make line.peaks.csv: --reference: no line within 0.0976562 ppm of 1.5 ppm \
stands out of the noise by 5 sigmas" ] ||
    fail "--reference away from the line: $(cat err)"

# The spectrum CSV: without the new options as before; with --reference
# the same rows but the ppm column moved by one amount; with --baseline the
# real part changed, the rest as it was.
bruker=$data/bruker/aspirin-1h/1
mkdir plain ref base
expect 0 "$bin" --output-dir plain --spectrum-csv "$bruker"
expect 0 "$bin" --output-dir ref --spectrum-csv --reference 7.30@7.26 "$bruker"
expect 0 "$bin" --output-dir base --spectrum-csv --baseline poly:2 "$bruker"
for f in 1 3 4; do
    [ "$(cut -d, -f$f plain/aspirin-1h-1.spectrum.csv | cksum)" = "$(cut -d, -f$f ref/aspirin-1h-1.spectrum.csv | cksum)" ] ||
        fail "--reference changed column $f of the spectrum CSV"
done
paste -d, plain/aspirin-1h-1.spectrum.csv ref/aspirin-1h-1.spectrum.csv | sed 1d |
    awk -F, 'NR == 1 { d = $6 - $2 } { e = $6 - $2 - d; if (e < 0) e = -e; if (e > 1e-9) bad++ }
             END { exit !(bad == 0 && d > 0.001 && d < 0.06) }' ||
    fail "--reference did not move the ppm column by one amount"
for f in 1 2 4; do
    [ "$(cut -d, -f$f plain/aspirin-1h-1.spectrum.csv | cksum)" = "$(cut -d, -f$f base/aspirin-1h-1.spectrum.csv | cksum)" ] ||
        fail "--baseline changed column $f of the spectrum CSV"
done
[ "$(cut -d, -f3 plain/aspirin-1h-1.spectrum.csv | cksum)" = "$(cut -d, -f3 base/aspirin-1h-1.spectrum.csv | cksum)" ] &&
    fail "--baseline did not change the real part"

# The Bruker data set with its stored processing: every peak of its
# peaklist.xml is one of ours within 0.001 ppm, and its integrals over the
# instrument's regions, the first set to its listed value, agree within 1 %.
lists=$bruker/pdata/1
regions=$(awk 'NF == 4 && $1 ~ /^[0-9]+$/ { printf "%s%s:%s", s, $2, $3; s = "," }' "$lists/integrals.txt")
mkdir b
expect 0 "$bin" --output-dir b --process stored --baseline poly:3 --peaks-csv --integrals-csv --integrals "$regions" "$bruker"
[ -s err ] && fail "the Bruker data set printed: $(cat err)"
grep -o '<Peak1D F1="[-0-9.]*"' "$lists/peaklist.xml" | cut -d'"' -f2 >listed
[ "$(wc -l <listed)" -eq 23 ] || fail "peaklist.xml read as $(wc -l <listed) peaks"
column 1 b/aspirin-1h-1.peaks.csv >ours
awk 'NR == FNR { ours[NR] = $1; n = NR; next }
     { best = 1; for (i = 1; i <= n; i++) { d = ours[i] - $1; if (d < 0) d = -d; if (d < best) best = d }
       if (best > 0.001) { print $1 " " best; bad++ } }
     END { exit bad > 0 }' ours listed >missed || fail "listed peaks without one of ours: $(cat missed)"
awk 'NF == 4 && $1 ~ /^[0-9]+$/ { print $4 }' "$lists/integrals.txt" >listed-int
column 4 b/aspirin-1h-1.integrals.csv | paste -d' ' - listed-int |
    awk 'NR == 1 { first = $2 } { r = $1 * first / $2 - 1; if (r < 0) r = -r; if (r > 0.01) { print; bad++ } }
         END { exit bad > 0 || NR != 5 }' >off || fail "integrals off by more than 1 %: $(cat off)"

# One file after the other and four at a time: the same bytes and messages.
printf '1 0\r\n0 1\r\n-1 0\r\n0 -1\r\n' >ring.dat
naphtoic=$data/bruker/naphtoic-acid-1h/1
for jobs in 1 4; do
    mkdir o
    expect 1 env LC_ALL=C "$bin" -j "$jobs" --dwell-us 100 --pairs --output-dir o --peaks-csv --spectrum-csv \
        --integrals-csv --integrals 7.5:7.0,2.4:2.2 --baseline als --reference 7.26@7.27 "$bruker" line.dat \
        "$naphtoic" ring.dat
    mv o "j$jobs" && mv err "j$jobs.err"
done
diff -r j1 j4 >/dev/null || fail "-j 4 wrote other outputs: $(diff -rq j1 j4)"
cmp -s j1.err j4.err || fail "-j 4 printed otherwise: $(diff j1.err j4.err)"
# The text files have no frequency to reference with; the data sets do.
[ "$(cut -d: -f1,2 j1.err | tr '\n' ' ')" = "$bruker: warning line.dat: could not make o/line.spectrum.csv \
$naphtoic: warning ring.dat: could not make o/ring.spectrum.csv " ] || fail "-j: messages: $(cat j1.err)"
[ -s j1/aspirin-1h-1.peaks.csv ] && [ -s j1/naphtoic-acid-1h-1.integrals.csv ] || fail "-j: outputs missing: $(ls j1)"

# The guard covers the new outputs: one over an input is refused.
cp line.dat line.peaks.csv
expect 1 env LC_ALL=C "$bin" --dwell-us 100 --pairs --peaks-csv line.dat line.peaks.csv
grep -qxF "line.dat: not converted: its output line.peaks.csv would overwrite the input file line.peaks.csv" err ||
    fail "a peaks CSV over an input not refused: $(cat err)"

# --marks: the spectrum pictures show the peaks and integrals. The SVG
# holds its labels as text: a peak of the instrument's list (8.2452 ppm) and
# the first integral, normalised to 1.
mkdir m
expect 0 env LC_ALL=C "$bin" --process stored --output-dir m --spectrum-svg 900x500 --marks --peaks-threshold 1500 \
    --integrals 8.379:8.001,7.598:7.468 "$bruker"
grep -qE '>8\.245[0-9]<' m/aspirin-1h-1.spectrum.svg || fail "--marks: no label of the line at 8.2452 ppm in the SVG"
grep -qF '>1.00<' m/aspirin-1h-1.spectrum.svg || fail "--marks: no normalised integral in the SVG"
mv m/aspirin-1h-1.spectrum.svg marked.svg
expect 0 env LC_ALL=C "$bin" --process stored --output-dir m --spectrum-svg 900x500 "$bruker"
grep -qE '>8\.245[0-9]<' m/aspirin-1h-1.spectrum.svg && fail "without --marks the SVG has peak labels"

# --process stored replays the instrument's baseline correction (its procs
# gives ABSG 5 over ABSF1..ABSF2): the real part over an empty stretch at
# the spectrum's low end sits within 0.1 % of the tallest line of zero (it
# is 0.43 % there before the correction), and a --baseline of the options'
# own replaces it.
cyclosporin=$data/bruker/cyclosporin-1h/1
mkdir st stb
expect 0 "$bin" --output-dir st --process stored --spectrum-csv "$cyclosporin"
expect 0 "$bin" --output-dir stb --process stored --baseline poly:0 --spectrum-csv "$cyclosporin"
awk -F, 'NR > 1 { if ($3 > top) top = $3; if ($2 > -0.9 && $2 < -0.7) { s += $3; n++ } }
         END { m = s / n; if (m < 0) m = -m; exit !(n > 100 && m < 0.001 * top) }' st/cyclosporin-1h-1.spectrum.csv ||
    fail "--process stored: the baseline correction was not replayed"
[ "$(cut -d, -f3 st/cyclosporin-1h-1.spectrum.csv | cksum)" = "$(cut -d, -f3 stb/cyclosporin-1h-1.spectrum.csv | cksum)" ] &&
    fail "--baseline poly:0 did not replace the stored baseline correction"

expect 0 "$bin" --help
for opt in --peaks-csv --integrals-csv --integrals --baseline --reference --mhz --peaks-threshold --marks; do
    grep -q -- "$opt" out || fail "--help does not tell of $opt"
done

[ "$fails" -eq 0 ] || exit 1
echo "all orlinde-batch analysis checks passed"
