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

[ "$fails" -eq 0 ] || exit 1
echo "all orlinde-batch checks passed"
