#!/bin/sh
# Exit statuses and messages of orlinde-batch.
# usage: batch_cli_test.sh PATH-TO-orlinde-batch
set -u
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fails=0

fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# expect STATUS CMD...: runs CMD with stdout/stderr in out/err, checks the status.
expect() {
    want=$1
    shift
    "$@" >out 2>err
    got=$?
    [ "$got" -eq "$want" ] || fail "$* exited $got, expected $want"
}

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
grep -qx 'bad.dat: 入力値が数値ではありません' err || fail "no message for bad.dat: $(cat err)"
grep -qx 'missing.dat: ﾌｧｲﾙが見つかりません' err || fail "no message for missing.dat: $(cat err)"
[ "$(wc -l <err)" -eq 2 ] || fail "unexpected messages: $(cat err)"
[ -f good.1r ] || fail "good.1r not written after a failing file"
[ "$(cat bad.1r)" = "$(printf 'kept\r')" ] || fail "bad.1r changed by a failed load"

# Usage errors.
expect 2 "$bin" good.dat
grep -q '^usage: orlinde-batch' err || fail "no usage text without --dwell-us"
expect 2 "$bin" --dwell-us 20
expect 2 "$bin" --dwell-us 20 --frobnicate good.dat
expect 2 "$bin" --dwell-us
expect 2 env LC_ALL=C "$bin" --dwell-us 2x0 good.dat
grep -q "'2x0' は浮動小数点数ではありません" err || fail "no conversion message: $(cat err)"
expect 0 "$bin" --help
grep -q '^usage: orlinde-batch' out || fail "--help printed no usage"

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
# symbolic and a hard link to an input): identity, not the name's text.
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
grep -qx 'sym.dat: not converted: its output sym.1r would overwrite the input file run1.dat' err ||
    fail "symbolic link to an input not refused: $(cat err)"
grep -qx 'hard.dat: not converted: its output hard.1r would overwrite the input file run1.txt' err ||
    fail "hard link to an input not refused: $(cat err)"
cd .. || exit 1

# File names after "--" are files, never options of the drawing library.
expect 1 env LC_ALL=C "$bin" --dwell-us 20 --png 50x50 -- -platform xcb
grep -qx -- '-platform: ﾌｧｲﾙが見つかりません' err || fail "-platform not reported: $(cat err)"
grep -qx 'xcb: ﾌｧｲﾙが見つかりません' err || fail "xcb not reported: $(cat err)"
[ "$(wc -l <err)" -eq 2 ] || fail "unexpected messages: $(cat err)"

# One report line per file: control characters and backslashes are escaped.
nl='
'
tab='	'
expect 1 env LC_ALL=C "$bin" --dwell-us 20 "new${nl}line.dat" "tab${tab}back\\slash.dat"
[ "$(wc -l <err)" -eq 2 ] || fail "a file name split its report line: $(cat err)"
grep -qxF 'new\nline.dat: ﾌｧｲﾙが見つかりません' err || fail "newline not escaped: $(cat err)"
grep -qxF 'tab\tback\\slash.dat: ﾌｧｲﾙが見つかりません' err || fail "tab or backslash not escaped: $(cat err)"

# A deleted current directory: the file error has its role, not the standard
# library's text.
mkdir gone
(cd gone && rmdir ../gone && exec env LC_ALL=C "$bin" --dwell-us 20 run.dat) >out 2>err
got=$?
[ "$got" -eq 1 ] || fail "deleted directory: exit $got"
[ "$(cat err)" = 'run.dat: ﾌｧｲﾙが見つかりません' ] || fail "deleted directory: $(cat err)"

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
# Without --pairs every value is a real point: 8 rows after the header.
expect 0 env LC_ALL=C "$bin" --dwell-us 250 --csv plain/ring.dat
[ "$(wc -l <plain/ring.csv)" -eq 9 ] || fail "as loaded: $(wc -l <plain/ring.csv) lines"
# The new outputs are outputs like the others: never over an input.
cp plain/ring.dat plain/ring.csv
expect 1 env LC_ALL=C "$bin" --dwell-us 250 --csv plain/ring.dat plain/ring.csv
grep -q 'would overwrite the input file' err || fail "a CSV input was not protected: $(cat err)"
expect 2 env LC_ALL=C "$bin" --dwell-us 250 --zf 3 plain/ring.dat
expect 2 env LC_ALL=C "$bin" --dwell-us 250 --lb nan plain/ring.dat

[ "$fails" -eq 0 ] || exit 1
echo "all orlinde-batch checks passed"
