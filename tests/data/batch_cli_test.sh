#!/bin/sh
# Exit statuses and messages of orlinde-batch.
# usage: batch_cli_test.sh PATH-TO-orlinde-batch
set -u
bin=$1
. "$(dirname "$0")/batch_test_lib.sh"

printf '1 2\r\n3 4\r\n' >good.dat
printf '5 6\r\n7 x\r\n' >bad.dat
printf '1 2\r\n' >old.dat
printf 'kept\r\n' >bad.1r

# All files converted.
expect 0 env LC_ALL=C "$bin" --dwell-us 20 good.dat
[ -s err ] && fail "success printed: $(cat err)"
line2=$(printf ' 2.00000000000000E-0005  2.00000000000000E+0000\r\n')
[ "$(sed -n 2p good.1r)" = "$line2" ] || fail "good.1r line 2 is '$(sed -n 2p good.1r)'"
[ "$(wc -c <good.1r)" -eq 196 ] || fail "good.1r has $(wc -c <good.1r) bytes"

# A failing file is reported as FILE: message and the others still run.
rm -f good.1r
expect 1 env LC_ALL=C "$bin" --dwell-us=4.0 bad.dat missing.dat good.dat
grep -qx 'bad.dat: invalid numeric input (入力値が数値ではありません)' err || fail "no message for bad.dat: $(cat err)"
grep -qx 'missing.dat: file not found (ﾌｧｲﾙが見つかりません)' err || fail "no message for missing.dat: $(cat err)"
[ "$(wc -l <err)" -eq 2 ] || fail "unexpected messages: $(cat err)"
[ -f good.1r ] || fail "good.1r not written after a failing file"
[ "$(cat bad.1r)" = "$(printf 'kept\r')" ] || fail "bad.1r changed by a failed load"

# Usage errors: the problem, one usage line and where to find more; the
# whole help only on --help.
usage_hint='usage: orlinde-batch --dwell-us TEXT [options] FILE...
Try '"'orlinde-batch --help'"' for more information.'
# usage_error PROBLEM: err holds exactly the problem and the usage hint.
usage_error() {
    [ "$(cat err)" = "orlinde-batch: $1
$usage_hint" ] || fail "usage error '$1' printed: $(cat err)"
    [ -s out ] && fail "usage error '$1' printed on stdout: $(cat out)"
}
expect 2 "$bin" good.dat
usage_error 'option --dwell-us is required'
expect 2 "$bin" --dwell-us 20
usage_error 'no data file given'
expect 2 "$bin" --dwell-us 20 --frobnicate good.dat
usage_error 'unknown option --frobnicate'
expect 2 "$bin" --dwell-us
usage_error 'option --dwell-us needs a value'
expect 2 env LC_ALL=C "$bin" --dwell-us 2x0 good.dat
usage_error "--dwell-us: '2x0' is not a valid floating point value ('2x0' は浮動小数点数ではありません)"
# A value quoted in the problem stays on its line.
expect 2 env LC_ALL=C "$bin" --dwell-us 20 --png "$(printf '4\nx4')" good.dat
usage_error "--png: '4\\nx4' is not a frame size WxH (3 to 16384 each)"
expect 0 "$bin" --help
grep -q '^usage: orlinde-batch' out || fail "--help printed no usage"
grep -q -- '--spectrum-csv' out || fail "--help printed no options"
grep -q -- '-j, --jobs N' out || fail "--help does not tell of -j"
grep -q -- '%u' out && fail "--help shows a placeholder: $(grep -- '%u' out)"
# The number of files converted at a time: 1 to 1024, in any of the forms.
for bad in '-j 0' '-j x' '-j -1' '--jobs 1025' '--jobs=' '-j 01'; do
    # shellcheck disable=SC2086
    expect 2 env LC_ALL=C "$bin" --dwell-us 20 $bad good.dat
    name=${bad%%[ =]*}
    value=${bad#"$name"}
    value=${value#[ =]}
    usage_error "$name: '$value' is not a number of jobs from 1 to 1024"
done
expect 2 env LC_ALL=C "$bin" --dwell-us 20 good.dat -j
usage_error 'option -j needs a value'
for ok in '-j 1' '-j3' '--jobs 1024' '--jobs=2'; do
    # shellcheck disable=SC2086
    expect 0 env LC_ALL=C "$bin" --dwell-us 20 $ok good.dat
done

# A name starting with "-" after "--" is a file.
printf '1 2\r\n' >./-neg.dat
expect 0 env LC_ALL=C "$bin" --dwell-us 1 -- -neg.dat
[ -f ./-neg.1r ] || fail "-neg.1r not written"

# sums: checksums of all files in the current directory, one line each.
sums() { find . -maxdepth 1 -type f ! -name out ! -name err -exec cksum {} + | sort; }

# A folder holding the outputs of an earlier run, converted again with all
# its files ("run*": out and err lie beside them): no input is written over,
# every file is refused, the status says so.
mkdir again && cd again || exit 1
printf '1 2\r\n3 4\r\n' >run1.dat
printf '5 6\r\n7 8\r\n' >run2.txt
expect 0 env LC_ALL=C "$bin" --dwell-us 20 --png 50x50 run1.dat run2.txt
before=$(sums)
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --png 50x50 run*
[ "$(sums)" = "$before" ] || fail "an input changed under '*'"
[ "$(grep -c ': not converted: its output .* would overwrite the input file ' err)" -eq 6 ] ||
    fail "not every file refused under '*': $(cat err)"
grep -qx 'run1.dat: not converted: its output run1.1r would overwrite the input file run1.1r' err ||
    fail "no refusal for run1.dat: $(cat err)"
# Without --png only the ".1r" counts: the PNG files are read (and fail) as data.
expect 1 env LC_ALL=C "$bin" --dwell-us 20 run1.dat run1.1r
[ "$(sums)" = "$before" ] || fail "an input changed without --png"
[ "$(wc -l <err)" -eq 2 ] || fail "expected two refusals: $(cat err)"
cd .. || exit 1

# Two data files with one output: the first writes it, the second is refused.
mkdir twice && cd twice || exit 1
printf '1 2\r\n3 4\r\n' >run1.dat
printf '5 6\r\n7 8\r\n' >run1.txt
expect 1 env LC_ALL=C "$bin" --dwell-us 20 run1.dat run1.txt
grep -qx 'run1.txt: not converted: its output run1.1r is written from run1.dat in this run' err ||
    fail "second writer of run1.1r not refused: $(cat err)"
[ "$(wc -l <err)" -eq 1 ] || fail "unexpected messages: $(cat err)"
grep -q '1.00000000000000E+0000' run1.1r || fail "run1.1r is not run1.dat's output"
# The same file given twice, and outputs reached through other names (a
# hard link to an input): identity, not the name's text. A symbolic link at
# an output's name is never written through, to an input or elsewhere.
expect 1 env LC_ALL=C "$bin" --dwell-us 20 run1.dat ./run1.dat
grep -qx './run1.dat: not converted: its output ./run1.1r is written from run1.dat in this run' err ||
    fail "a file given twice not refused: $(cat err)"
printf '9 8\r\n7 6\r\n' >sym.dat
cp sym.dat hard.dat
ln -s run1.dat sym.1r
ln run1.txt hard.1r
before=$(sums)
expect 1 env LC_ALL=C "$bin" --dwell-us 20 sym.dat hard.dat run1.dat run1.txt
[ "$(sums)" = "$before" ] || fail "an input changed through a link"
grep -qx 'sym.dat: sym.1r: is a symbolic link; not written through it' err ||
    fail "symbolic link to an input not refused: $(cat err)"
grep -qx 'hard.dat: not converted: its output hard.1r would overwrite the input file run1.txt' err ||
    fail "hard link to an input not refused: $(cat err)"
cd .. || exit 1

# File names after "--" are files, never options of the drawing library.
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --png 50x50 -- -platform xcb
grep -qx -- '-platform: file not found (ﾌｧｲﾙが見つかりません)' err || fail "-platform not reported: $(cat err)"
grep -qx 'xcb: file not found (ﾌｧｲﾙが見つかりません)' err || fail "xcb not reported: $(cat err)"
[ "$(wc -l <err)" -eq 2 ] || fail "unexpected messages: $(cat err)"

# One report line per file: control characters and backslashes are escaped.
nl='
'
tab='	'
expect 1 env LC_ALL=C "$bin" --dwell-us 20 "new${nl}line.dat" "tab${tab}back\\slash.dat"
[ "$(wc -l <err)" -eq 2 ] || fail "a file name split its report line: $(cat err)"
grep -qxF 'new\nline.dat: file not found (ﾌｧｲﾙが見つかりません)' err || fail "newline not escaped: $(cat err)"
grep -qxF 'tab\tback\\slash.dat: file not found (ﾌｧｲﾙが見つかりません)' err ||
    fail "tab or backslash not escaped: $(cat err)"

# A deleted current directory: the file error has its role, not the standard
# library's text.
mkdir gone
(cd gone && rmdir ../gone && exec env LC_ALL=C "$bin" --dwell-us 20 run.dat) >out 2>err
got=$?
[ "$got" -eq 1 ] || fail "deleted directory: exit $got"
[ "$(cat err)" = 'run.dat: file not found (ﾌｧｲﾙが見つかりません)' ] || fail "deleted directory: $(cat err)"

# The complex outputs: points and spectrum as CSV, the time view as SVG; the
# ".1r" and the ".png" stay those of a run without them.
mkdir cplx plain
printf '1 0\r\n0 1\r\n-1 0\r\n0 -1\r\n' >cplx/ring.dat
cp cplx/ring.dat plain/ring.dat
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --png 60x40 plain/ring.dat
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --png 60x40 --pairs --csv --spectrum-csv --svg 80x60 \
    --lb 2 --zf 2 --ph0 90 --ph1=-10 cplx/ring.dat
[ -s err ] && fail "complex outputs printed: $(cat err)"
cmp -s plain/ring.1r cplx/ring.1r || fail "the complex options changed the .1r"
cmp -s plain/ring.png cplx/ring.png || fail "the complex options changed the .png"
[ "$(sed -n 1,3p cplx/ring.csv | tr '\n' ' ')" = "t_s,re,im 0,1,0 0.00025,0,1 " ] ||
    fail "ring.csv starts '$(sed -n 1,3p cplx/ring.csv)'"
[ "$(head -n 1 cplx/ring.spectrum.csv)" = "f_Hz,re,im" ] || fail "no spectrum header"
# 4 points zero filled to 8 (times 2): 8 rows after the header.
[ "$(wc -l <cplx/ring.spectrum.csv)" -eq 9 ] || fail "spectrum rows: $(wc -l <cplx/ring.spectrum.csv)"
grep -q '<svg' cplx/ring.svg || fail "ring.svg is no SVG"
# Its fonts fall back on a generic family, as the inspect window's SVGs do.
grep -q "font-family=\"[^\"]*sans-serif\"" cplx/ring.svg || fail "ring.svg names no generic font family"
# Without --pairs every value is a real point: 8 rows after the header.
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --csv plain/ring.dat
[ "$(wc -l <plain/ring.csv)" -eq 9 ] || fail "as loaded: $(wc -l <plain/ring.csv) lines"
# The new outputs are outputs like the others: never over an input.
cp plain/ring.dat plain/ring.csv
expect 1 env LC_ALL=C "$bin" --dwell-us 250 --csv plain/ring.dat plain/ring.csv
grep -q 'would overwrite the input file' err || fail "a CSV input was not protected: $(cat err)"
expect 2 env LC_ALL=C "$bin" --dwell-us 250 --zf 3 plain/ring.dat
grep -q "is not 1, 2, 4, 8 or 16" err || fail "--zf 3: $(cat err)"
expect 2 env LC_ALL=C "$bin" --dwell-us 250 --zf 32 plain/ring.dat
# 4 points zero filled to 64 (times 16): 64 rows after the header.
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --pairs --spectrum-csv --zf 16 cplx/ring.dat
[ "$(wc -l <cplx/ring.spectrum.csv)" -eq 65 ] || fail "--zf 16 rows: $(wc -l <cplx/ring.spectrum.csv)"
expect 2 env LC_ALL=C "$bin" --dwell-us 250 --lb nan plain/ring.dat


# The complex outputs read each file again as the inspect window does: any
# number of lines, any line ends. A file too long for the main window still
# gets them; its ".1r" and ".png" are named as skipped and left as they were.
mkdir reader && cd reader || exit 1
awk 'BEGIN { for (i = 0; i < 40000; i++) printf "%d 0\r\n", i % 7 }' >big.dat
printf 'kept\r\n' >big.1r
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --png 40x30 --csv --spectrum-csv --svg 60x40 big.dat
[ "$(cat err)" = 'big.dat: range check error (範囲ﾁｪｯｸｴﾗｰ); skipped: big.1r, big.png' ] ||
    fail "40,000 lines: $(cat err)"
# 80,000 values as real points; the transform of 131,072 points.
[ "$(wc -l <big.csv)" -eq 80001 ] || fail "40,000 lines: big.csv has $(wc -l <big.csv) lines"
[ "$(wc -l <big.spectrum.csv)" -eq 131073 ] || fail "40,000 lines: $(wc -l <big.spectrum.csv) spectrum lines"
grep -q '<svg' big.svg || fail "40,000 lines: no SVG"
[ "$(cat big.1r)" = "$(printf 'kept\r')" ] || fail "40,000 lines: big.1r changed"
[ -e big.png ] && fail "40,000 lines: a PNG was written"
# With only complex outputs asked (no --png) such a file does not fail: its
# ".1r", which only the main window's reading could give, is left as it was
# with a warning line; the complex outputs are written, the run exits 0, also
# under --recursive (the set "ok" in the summary).
awk 'BEGIN { for (i = 0; i < 4096; i++) printf "%d %d\n", i % 7, i % 3 }' >long.dat
printf 'kept\r\n' >long.1r
for asked in '--pairs --spectrum-csv' '--csv' '--pairs --svg 60x40 --spectrum-csv'; do
    rm -f long.csv long.spectrum.csv long.svg
    # shellcheck disable=SC2086
    expect 0 env LC_ALL=C "$bin" --dwell-us 20 $asked long.dat
    [ "$(cat err)" = 'long.dat: warning: long.1r not written, as the main window cannot read the file: range check error (範囲ﾁｪｯｸｴﾗｰ)' ] ||
        fail "4096 lines, $asked: $(cat err)"
    [ "$(cat long.1r)" = "$(printf 'kept\r')" ] || fail "4096 lines, $asked: long.1r changed"
    for o in $(echo "$asked" | sed 's/--pairs//; s/ [0-9]*x[0-9]*//; s/--spectrum-csv/long.spectrum.csv/; s/--csv/long.csv/; s/--svg/long.svg/'); do
        [ -s "$o" ] || fail "4096 lines, $asked: $o not written"
    done
done
# 4096 complex points: 4096 rows after the header.
[ "$(wc -l <long.spectrum.csv)" -eq 4097 ] || fail "4096 lines: $(wc -l <long.spectrum.csv) spectrum lines"
mkdir tree && cp long.dat tree/long.dat
expect 0 env LC_ALL=C "$bin" --recursive --dwell-us 20 --pairs --spectrum-csv tree
grep -q '^tree/long.dat,two-column text,,,4096,.*,ok$' tree/summary.csv || fail "4096 lines, --recursive: $(cat tree/summary.csv)"
[ -e tree/long.1r ] && fail "4096 lines, --recursive: a .1r was written"
# Asking for the main window's picture too, or for no complex output, the
# main window's refusal fails the file as before.
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --pairs --spectrum-csv --png 40x30 long.dat
[ "$(cat err)" = 'long.dat: range check error (範囲ﾁｪｯｸｴﾗｰ); skipped: long.1r, long.png' ] || fail "4096 lines, --png: $(cat err)"
expect 1 env LC_ALL=C "$bin" --dwell-us 20 long.dat
[ "$(cat err)" = 'long.dat: range check error (範囲ﾁｪｯｸｴﾗｰ)' ] || fail "4096 lines, .1r alone: $(cat err)"
# LF, CR and CR LF line ends give the same points.
printf '1 0\n0 1\n-1 0\n0 -1\n' >lf.dat
printf '1 0\r0 1\r-1 0\r0 -1\r' >cr.dat
printf '1 0\r\n0 1\r\n-1 0\r\n0 -1\r\n' >crlf.dat
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --pairs --csv --spectrum-csv lf.dat cr.dat crlf.dat
[ -s err ] && fail "line ends: $(cat err)"
for f in lf cr; do
    cmp -s $f.1r crlf.1r || fail "$f.1r differs from crlf.1r: $(cat $f.1r)"
    cmp -s $f.csv crlf.csv || fail "$f.csv differs from crlf.csv: $(cat $f.csv)"
    cmp -s $f.spectrum.csv crlf.spectrum.csv || fail "$f.spectrum.csv differs: $(cat $f.spectrum.csv)"
done
[ "$(wc -l <crlf.csv)" -eq 5 ] || fail "crlf.csv has $(wc -l <crlf.csv) lines"
# Read by the main reader but not by the other (a line short of a value), and by
# neither: one message per file, the main window's when neither reads it.
printf '1 2 3\r\n4 5\r\n' >three.dat
printf '5 6\r\n7 x\r\n' >bad.dat
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --csv --svg 60x40 three.dat bad.dat
grep -qxF "three.dat: line 2: only two numbers, three expected; skipped: three.csv, three.svg" err ||
    fail "third value: $(cat err)"
grep -qx 'bad.dat: invalid numeric input (入力値が数値ではありません)' err || fail "unreadable: $(cat err)"
[ "$(wc -l <err)" -eq 2 ] || fail "unexpected messages: $(cat err)"
[ -f three.1r ] || fail "three.1r not written"
cd .. || exit 1

# An output that cannot be written skips the outputs after it on its side,
# which keep their old content and are named; the other side goes on.
mkdir partial && cd partial || exit 1
printf '1 0\r\n0 1\r\n' >run.dat
cp run.dat main.dat
for f in run.csv run.spectrum.csv run.svg main.png; do printf 'old\n' >$f; done
chmod 444 run.csv
printf 'old\n' >main.1r
chmod 444 main.1r
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --png 40x30 --csv --spectrum-csv --svg 60x40 run.dat main.dat
grep -qx 'run.dat: could not write run.csv: file access denied (ﾌｧｲﾙへのｱｸｾｽが拒否されました); skipped: run.spectrum.csv, run.svg' err ||
    fail "no skipped outputs for run.dat: $(cat err)"
grep -qx 'main.dat: could not write main.1r: file access denied (ﾌｧｲﾙへのｱｸｾｽが拒否されました); skipped: main.png' err ||
    fail "no skipped outputs for main.dat: $(cat err)"
[ "$(wc -l <err)" -eq 2 ] || fail "unexpected messages: $(cat err)"
for f in run.csv run.spectrum.csv run.svg main.png main.1r; do
    [ "$(cat $f)" = old ] || fail "$f changed"
done
[ -f run.1r ] && [ -f run.png ] || fail "run.1r or run.png not written"
grep -q '<svg' main.svg && [ -f main.spectrum.csv ] || fail "main.dat's complex outputs not written"
cd .. || exit 1

# Results beyond the range of numbers are refused, never written as nan or
# inf: options up front (a usage error), values per file.
mkdir range && cd range || exit 1
printf '1 0\r\n0 1\r\n' >two.dat
expect 2 env LC_ALL=C "$bin" --dwell-us 20 --spectrum-csv --lb 1e308 two.dat
usage_error '--lb: 1e+308 Hz is outside -50000 to 50000 Hz, the spectral width 1/dwell'
expect 2 env LC_ALL=C "$bin" --dwell-us 20 --spectrum-csv --lb=-60000 two.dat
usage_error '--lb: -60000 Hz is outside -50000 to 50000 Hz, the spectral width 1/dwell'
expect 2 env LC_ALL=C "$bin" --dwell-us 0 --csv two.dat
usage_error '--dwell-us: --csv, --spectrum-csv and --svg need a dwell time above 0'
expect 2 env LC_ALL=C "$bin" --dwell-us -5 --svg 60x40 two.dat
usage_error '--dwell-us: --csv, --spectrum-csv and --svg need a dwell time above 0'
expect 2 env LC_ALL=C "$bin" --dwell-us 1e-310 --spectrum-csv two.dat
usage_error '--dwell-us: the dwell time is too small: its spectral width 1/dwell is beyond the range of numbers'
[ "$(ls)" = "$(printf 'err\nout\ntwo.dat')" ] || fail "a refused run wrote: $(ls)"
# 800 points growing by e^(pi * 40000 Hz * 20 us) each overflow.
awk 'BEGIN { for (i = 0; i < 400; i++) printf "%d 0\r\n", i % 7 }' >grow.dat
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --csv --spectrum-csv --svg 60x40 --lb -40000 grow.dat
[ "$(cat err)" = 'grow.dat: could not make grow.spectrum.csv: its values go beyond the range of numbers (line broadening of -40000 Hz over 800 points); skipped: grow.svg' ] ||
    fail "overflowing spectrum: $(cat err)"
[ -e grow.spectrum.csv ] && fail "an overflowing spectrum was written"
[ -f grow.csv ] || fail "grow.csv not written"
cd .. || exit 1

# Names that are not UTF-8 (bytes 0xe4, 0xf6): every output is named with the
# input's own bytes, whatever the locale.
for loc in C C.UTF-8; do
    mkdir "bytes-$loc" && cd "bytes-$loc" || exit 1
    a=$(printf 'run\344')
    o=$(printf 'run\366')
    printf '1 2\r\n3 4\r\n' >"$a.txt"
    printf '5 6\r\n7 8\r\n' >"$o.txt"
    expect 0 env LC_ALL=$loc "$bin" --dwell-us 20 --csv --spectrum-csv --svg 60x40 "$a.txt" "$o.txt"
    [ -s err ] && fail "$loc: bytes in names: $(cat err)"
    for ext in 1r csv spectrum.csv svg; do
        [ -f "$a.$ext" ] && [ -f "$o.$ext" ] || fail "$loc: a .$ext output is missing: $(ls)"
    done
    [ "$(sed -n 2p "$a.csv")" = '0,1,0' ] && [ "$(sed -n 2p "$o.csv")" = '0,5,0' ] ||
        fail "$loc: the CSV outputs are not their inputs' points"
    # 2 inputs, 8 outputs, out and err: nothing under another name.
    [ "$(ls | wc -l)" -eq 12 ] || fail "$loc: files written under other names: $(ls)"
    cd .. || exit 1
done

# Names in messages are escaped wherever they stand.
mkdir quoted && cd quoted || exit 1
printf '1 2 3\r\n4 5\r\n' >"three${nl}x.dat"
printf '1 2\r\n' >"a${tab}b.dat"
printf '1 2\r\n' >"a${tab}b.txt"
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --csv "three${nl}x.dat" "a${tab}b.dat" "a${tab}b.txt"
[ "$(wc -l <err)" -eq 2 ] || fail "a name split a report line: $(cat err)"
grep -qxF "three\\nx.dat: line 2: only two numbers, three expected; skipped: three\\nx.csv" err ||
    fail "reader message not escaped: $(cat err)"
grep -qxF 'a\tb.txt: not converted: its output a\tb.1r is written from a\tb.dat in this run' err ||
    fail "refusal not escaped: $(cat err)"
cd .. || exit 1

# The guards decide for the whole run before any file is converted, so that
# files converted at once get the same answers as one after the other: the
# first of two writers of an output writes it, an input is never written
# over, and an output whose name is a link to a file that does not exist yet
# is not written through it (the file it names is another file's output).
for jobs in 1 4; do
    mkdir "guard-$jobs" && cd "guard-$jobs" || exit 1
    printf '1 2\r\n3 4\r\n' >run1.dat
    printf '5 6\r\n7 8\r\n' >run1.txt
    printf '9 8\r\n7 6\r\n' >link.dat
    printf '5 4\r\n3 2\r\n' >x.dat
    ln -s x.1r link.1r
    expect 1 env LC_ALL=C "$bin" -j $jobs --dwell-us 20 link.dat run1.dat x.dat run1.txt
    [ "$(cat err)" = 'link.dat: link.1r: is a symbolic link; not written through it
run1.txt: not converted: its output run1.1r is written from run1.dat in this run' ] ||
        fail "-j $jobs: guards: $(cat err)"
    grep -q '5.00000000000000E+0000' x.1r || fail "-j $jobs: x.1r is not x.dat's output"
    grep -q '1.00000000000000E+0000' run1.1r || fail "-j $jobs: run1.1r is not run1.dat's output"
    [ -L link.1r ] || fail "-j $jobs: link.1r is no longer a link"
    before=$(sums)
    expect 1 env LC_ALL=C "$bin" -j $jobs --dwell-us 20 *
    [ "$(sums)" = "$before" ] || fail "-j $jobs: an input changed under '*'"
    cd .. || exit 1
done

# A mixed run converted one file after the other and four at a time: the
# same messages in the same order, the same status, the same bytes in every
# output. Good files, files the main reader refuses (a bad number, too many
# lines), one neither reader reads, a missing one, outputs that cannot be
# written, a refused second writer, an overflowing spectrum.
mkdir mixed && cd mixed || exit 1
i=0
while [ "$i" -lt 12 ]; do
    awk -v n="$i" 'BEGIN { for (k = 0; k < 64; k++) printf "%d %d\r\n", (k * n) % 17 - 8, (k + n) % 5 }' >good$i.dat
    i=$((i + 1))
done
printf '1 2\r\n3 x\r\n' >bad.dat
printf '1 2 3\r\n4 5\r\n' >three.dat
awk 'BEGIN { for (i = 0; i < 4096; i++) printf "%d 0\r\n", i % 7 }' >long.dat
awk 'BEGIN { for (i = 0; i < 400; i++) printf "%d 0\r\n", i % 7 }' >grow.dat
cp good1.dat locked.dat
printf 'old\n' >locked.csv
chmod 444 locked.csv
cp good2.dat good2.txt
cd .. || exit 1
mixed_files='good0.dat bad.dat good1.dat missing.dat three.dat good2.dat good2.txt long.dat good3.dat
locked.dat good4.dat grow.dat good5.dat good6.dat good7.dat good8.dat good9.dat good10.dat good11.dat'
for jobs in 1 4; do
    cp -Rp mixed "mixed-$jobs"
    # shellcheck disable=SC2086
    (cd "mixed-$jobs" && exec env LC_ALL=C "$bin" -j $jobs --dwell-us 20 --png 60x40 --csv --spectrum-csv \
        --svg 60x40 --spectrum-svg 70x50 --spectrum-png 70x50 --lb -40000 $mixed_files) >"mixed-$jobs.out" 2>"mixed-$jobs.err"
    echo $? >"mixed-$jobs.status"
done
[ "$(cat mixed-1.status)" -eq 1 ] || fail "mixed run: exit $(cat mixed-1.status)"
cmp -s mixed-1.status mixed-4.status || fail "mixed run: exit $(cat mixed-1.status) with -j 1, $(cat mixed-4.status) with -j 4"
cmp -s mixed-1.out mixed-4.out || fail "mixed run: stdout differs: $(cat mixed-4.out)"
cmp -s mixed-1.err mixed-4.err || fail "mixed run: stderr differs: $(diff mixed-1.err mixed-4.err)"
diff -r mixed-1 mixed-4 >/dev/null || fail "mixed run: outputs differ: $(diff -rq mixed-1 mixed-4)"
# Seven reports, in the order of the files.
[ "$(cut -d: -f1 mixed-1.err | tr '\n' ' ')" = 'bad.dat missing.dat three.dat good2.txt long.dat locked.dat grow.dat ' ] ||
    fail "mixed run: reports: $(cat mixed-1.err)"
[ "$(ls mixed-4/*.spectrum.png | wc -l)" -eq 12 ] || fail "mixed run: spectrum pictures: $(ls mixed-4)"

# Many files at once: the reports in the order of the files, every good file
# converted. Every tenth file is too long for the main reader and slow to
# transform, so that the reports of files after it are ready first.
mkdir many && cd many || exit 1
expected=
files=
i=0
while [ "$i" -lt 40 ]; do
    f=$(printf 'f%02d.dat' $((39 - i)))
    files="$files $f"
    if [ $((i % 7)) -eq 3 ]; then
        printf '1 2\r\n3 y\r\n' >"$f"
        expected="$expected$f: invalid numeric input (入力値が数値ではありません)
"
    elif [ $((i % 11)) -eq 5 ]; then
        expected="$expected$f: file not found (ﾌｧｲﾙが見つかりません)
"
    elif [ $((i % 10)) -eq 0 ]; then
        awk 'BEGIN { for (k = 0; k < 30000; k++) printf "%d 0\r\n", k % 9 }' >"$f"
        expected="$expected$f: range check error (範囲ﾁｪｯｸｴﾗｰ); skipped: ${f%.dat}.1r, ${f%.dat}.png
"
    else
        awk -v n="$i" 'BEGIN { for (k = 0; k < 300; k++) printf "%d %d\r\n", k % (n + 3), n }' >"$f"
    fi
    i=$((i + 1))
done
# shellcheck disable=SC2086
expect 1 env LC_ALL=C "$bin" -j 4 --dwell-us 20 --png 40x30 --spectrum-csv $files
[ "$(cat err)
" = "$expected" ] || fail "40 files: reports out of order: $(cat err)"
[ "$(ls ./*.1r | wc -l)" -eq 28 ] && [ "$(ls ./*.png | wc -l)" -eq 28 ] || fail "40 files: outputs: $(ls)"
mv err err4
mkdir ../many-1 && cp ./*.dat ../many-1/ && cd ../many-1 || exit 1
# shellcheck disable=SC2086
expect 1 env LC_ALL=C "$bin" -j 1 --dwell-us 20 --png 40x30 --spectrum-csv $files
cmp -s err ../many/err4 || fail "40 files: -j 1 and -j 4 differ: $(diff err ../many/err4)"
for f in ./*.1r ./*.png ./*.spectrum.csv; do
    cmp -s "$f" "../many/$f" || fail "40 files: $f differs"
done
cd .. || exit 1

[ "$fails" -eq 0 ] || exit 1
echo "all orlinde-batch checks passed"
