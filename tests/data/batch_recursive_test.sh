#!/bin/sh
# orlinde-batch --recursive DIR: the data sets found in a tree of nested
# folders and two formats and more (what is no data left out quietly, a 2D
# experiment and a damaged file listed with the reason), the summary's rows,
# unique output names, --output-dir, --processing, the usage errors, and a
# run stopped by SIGTERM that leaves no partial summary and no temporary file.
# usage: batch_recursive_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data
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

# fid N FILE: a FID of N complex points, one line at +800 Hz at 100 us.
fid() {
    awk -v n="$1" 'BEGIN { for (k = 0; k < n; k++) { t = k * 1e-4; a = exp(-t / 0.02); w = 2 * 3.141592653589793 * 800 * t;
        printf "%.6f %.6f\n", a * cos(w), a * sin(w) } }' >"$2"
}

mkdir -p tree/lab/2024/aspirin tree/lab/2025/deep/er tree/other tree/empty
cp -R "$data/bruker/aspirin-1h/1" tree/lab/2024/aspirin/1
cp "$data/jcamp/aspirin-1h.fid.dx" tree/lab/2025/
fid 256 tree/lab/2025/deep/er/run.txt
fid 256 tree/other/run.txt
fid 128 tree/other/b.dat
cp -R "$data/bruker/refused/cosy-2d" tree/other/cosy
printf 'not JCAMP at all\n' >tree/other/broken.jdx
printf 'notes of the run, no numbers\n' >tree/other/notes.txt
printf '# About\n' >tree/lab/README.md
printf 'a,b\n1,2\n' >tree/other/table.csv

# The usage errors.
printf '1 2\n' >plain.txt
while IFS='|' read -r opts problem; do
    # shellcheck disable=SC2086
    expect 2 env LC_ALL=C "$bin" $opts
    usage_error "$problem"
done <<'EOF2'
--recursive --dwell-us 100|--recursive: no folder given
--recursive --dwell-us 100 plain.txt|--recursive: 'plain.txt' is not a folder
--recursive --dwell-us 100 tree/empty|--recursive: no data set found under tree/empty
--recursive tree/other|option --dwell-us is required for the text data files found, such as tree/other/b.dat
EOF2

# Into a folder of outputs, two at a time: the sets in the order of their
# paths, the summary beside the outputs.
mkdir res
expect 0 "$bin" --recursive --dwell-us 100 --spectrum-csv --output-dir res -j2 tree
[ "$(cat err)" = "tree/other/broken.jdx: skipped: invalid numeric input (入力値が数値ではありません)
tree/other/cosy: skipped: a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read" ] ||
    fail "the skip list: $(cat err)"
# The data set, format, nucleus, points and status of each row.
cut -d, -f1,2,3,5 res/summary.csv >got
printf '%s\n' "dataset,format,nucleus,points" "tree/lab/2024/aspirin/1,Bruker FID,1H,8192" \
    "tree/lab/2025/aspirin-1h.fid.dx,JCAMP-DX,1H,8192" "tree/lab/2025/deep/er/run.txt,two-column text,,512" \
    "tree/other/b.dat,two-column text,,256" "tree/other/broken.jdx,,," "tree/other/cosy,,," \
    "tree/other/run.txt,two-column text,,512" >want
cmp -s got want || fail "the summary's rows: $(cat res/summary.csv)"
awk -F, 'NR > 1 && $1 !~ /broken|cosy/ && $NF != "ok" { bad = 1 } END { exit bad }' res/summary.csv ||
    fail "a data set read is not ok: $(cat res/summary.csv)"
grep -q '^tree/other/cosy,,,,,,,,"skipped: a 2D or pseudo-2D experiment (ser, acqu2s); only 1D FIDs are read"$' \
    res/summary.csv || fail "the 2D experiment's row: $(grep cosy res/summary.csv)"
# The Bruker set's frequency and carrier; a text file's none.
grep -q '^tree/lab/2024/aspirin/1,Bruker FID,1H,300.132250975,8192,7.499999999937631,[0-9][0-9]*,,ok$' res/summary.csv ||
    fail "the Bruker row: $(grep aspirin/1 res/summary.csv)"
# Two files named run get outputs of their own.
(cd res && ls) >names
printf '%s\n' aspirin-1.spectrum.csv aspirin-1h.fid.spectrum.csv b.1r b.spectrum.csv run-2.1r run-2.spectrum.csv \
    run.1r run.spectrum.csv summary.csv >want
cmp -s names want || fail "the outputs: $(cat names)"
cmp -s res/run.spectrum.csv res/run-2.spectrum.csv || fail "the two run.txt, alike, gave other spectra"

# Not on a terminal: no progress on standard error (above), nothing on
# standard output.
[ -s out ] && fail "--recursive printed on standard output: $(cat out)"

# On a terminal (script(1) gives one), the count of sets done, each on the
# same line; the report lines on lines of their own.
if command -v script >/dev/null 2>&1; then
    mkdir tty
    script -qec "'$bin' --recursive --dwell-us 100 --output-dir tty -j1 tree" /dev/null >tty.out 2>&1
    grep -q "$(printf '\r7/7 data sets\r')" tty.out || fail "no count of the sets done on a terminal: $(od -c tty.out | head)"
    grep -q "$(printf '\r\033\\[Ktree/other/cosy: skipped: ')" tty.out || fail "the count not cleared before a report"
fi

# Beside the data sets, the summary in DIR; a processing file's integral
# regions in the summary (normalised, the first 1).
cp -R tree tree2
printf '[Integrals]\nregion = 8.2:7.9\nregion = 2.5:2.1\n' >int.ini
expect 0 "$bin" --recursive --processing int.ini --dwell-us 100 --integrals-csv tree2/lab
[ -f tree2/lab/summary.csv ] || fail "no summary in the folder given"
[ -f tree2/lab/2024/aspirin/aspirin-1.integrals.csv ] || fail "no integrals beside the Bruker set"
[ -f tree2/lab/2025/deep/er/run.integrals.csv ] || fail "no integrals beside the text file"
grep -q '^tree2/lab/2024/aspirin/1,Bruker FID,1H,300.1323,8192,7.499999999937631,[0-9]*,1;-\{0,1\}[0-9.e-]*,ok$' \
    tree2/lab/summary.csv || fail "the Bruker row with integrals: $(cat tree2/lab/summary.csv)"
[ ! -f tree2/other/summary.csv ] || fail "a summary outside the folder given"

# Stopped by SIGTERM while it runs: the outputs written are whole, there is
# no summary or a whole one (when the run had got to its end), and no
# temporary file.
mkdir -p many stop
i=0
while [ $i -lt 300 ]; do
    mkdir -p "many/d$((i % 7))"
    fid 2048 "many/d$((i % 7))/s$i.txt"
    i=$((i + 1))
done
"$bin" --recursive --dwell-us 100 --spectrum-csv --output-dir stop -j2 many >/dev/null 2>stop.err &
pid=$!
while [ "$(ls stop | wc -l)" -lt 4 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done
kill -TERM $pid 2>/dev/null
wait $pid
if [ -f stop/summary.csv ]; then
    [ "$(sed 1d stop/summary.csv | wc -l)" -eq 300 ] || fail "a partial summary after SIGTERM"
fi
ls -a stop | grep -v -e '^\.\{1,2\}$' -e '\.1r$' -e '\.spectrum\.csv$' -e '^summary\.csv$' >left
[ -s left ] && fail "SIGTERM left files: $(cat left)"
mkdir whole
expect 0 "$bin" --dwell-us 100 --spectrum-csv --output-dir whole many/d0/s0.txt
for f in stop/*.spectrum.csv; do
    [ -f "$f" ] || continue
    cmp -s "$f" whole/s0.spectrum.csv || fail "SIGTERM left a partial $f"
done

[ "$fails" -eq 0 ] || exit 1
echo "all batch --recursive tests passed"
