#!/bin/sh
# orlinde-batch --recursive loses no data set without saying so: a set 70
# folders deep is found; a folder that cannot be searched (a path too long
# for the system; one without permission, when not run as root) and a file
# named as a data set that cannot be opened are rows of the summary with
# their reason and fail the run; a folder given twice, or inside another
# given, is searched once. Given without --recursive, a folder that is no
# data set of its own and a spectrometer file that cannot be opened say so.
# usage: batch_recursive_missed_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
. "$(dirname "$0")/batch_test_lib.sh"

# fid N FILE: a FID of N complex points.
fid() {
    awk -v n="$1" 'BEGIN { for (k = 0; k < n; k++) { t = k * 1e-4; a = exp(-t / 0.02); w = 2 * 3.141592653589793 * 800 * t;
        printf "%.6f %.6f\n", a * cos(w), a * sin(w) } }' >"$2"
}
# The summary's first field of each row, cut to 60 bytes (a path too long
# for the system is long), and its last (the status).
rows() { sed 1d "$1" | awk -F, '{ print substr($1, 1, 60) "|" $NF }'; }

# A set 70 folders deep, alone: found and converted.
deep=alone
i=0
while [ $i -lt 70 ]; do
    deep=$deep/d$i
    i=$((i + 1))
done
mkdir -p "$deep"
fid 64 "$deep/run.txt"
expect 0 "$bin" --recursive --dwell-us 100 alone
[ "$(sed 1d alone/summary.csv | awk -F, '{ print $1 "|" $NF }')" = "$deep/run.txt|ok" ] ||
    fail "the set 70 folders deep, alone: $(cat err; cat alone/summary.csv)"

# Beside others: a set 70 folders deep, a folder whose path is too long for
# the system (17 names of 250 bytes), a set in a folder without permission
# (not for root, who reads anything).
mkdir -p tree/a
fid 64 tree/a/run.txt
mv alone/d0 tree/d0
long=$(printf 'n%.0s' $(seq 250))
p=tree/long
i=0
while [ $i -lt 17 ]; do
    p=$p/$long
    i=$((i + 1))
done
mkdir -p "$p" || fail "cannot make the long path"
locked=
if [ "$(id -u)" -ne 0 ]; then
    mkdir tree/locked
    fid 64 tree/locked/run.txt
    cp "$data/jcamp/aspirin-1h.fid.dx" tree/a/unread.dx
    chmod 000 tree/locked tree/a/unread.dx
    locked=yes
fi
expect 1 "$bin" --recursive --dwell-us 100 --output-dir . tree
[ -n "$locked" ] && chmod 755 tree/locked && chmod 644 tree/a/unread.dx
rows summary.csv >got
{
    echo "tree/a/run.txt|ok"
    [ -n "$locked" ] && echo "tree/a/unread.dx|not read: cannot open the file: permission denied"
    printf '%s|ok\n' "$(echo "$deep/run.txt" | sed 's,^alone,tree,' | cut -c1-60)"
    [ -n "$locked" ] && echo "tree/locked|not searched: cannot list the folder: permission denied"
    printf '%s|%s\n' "$(echo "$p" | cut -c1-60)" "not searched: cannot tell what $long is: the file name is too long"
} >want
cmp -s got want || fail "the summary of what was found and missed: $(diff want got)"
# Each place missed is reported on standard error too.
grep -q "^tree/long/[n/]*: not searched: cannot tell what n* is: the file name is too long$" err ||
    fail "the long path not reported: $(cut -c1-200 err)"
[ -n "$locked" ] && { grep -q '^tree/locked: not searched: cannot list the folder: permission denied$' err ||
    fail "the locked folder not reported: $(cat err)"; }

# A tree given twice, or with a folder inside it, is searched once.
mkdir twice
cp -R "$data/bruker/aspirin-1h/1" twice/asp
fid 64 twice/run.txt
for args in "twice twice" "twice ./twice" "twice twice/asp"; do
    # shellcheck disable=SC2086
    expect 0 "$bin" --recursive --dwell-us 100 $args
    [ "$(sed 1d twice/summary.csv | cut -d, -f1 | tr '\n' ' ')" = "twice/asp twice/run.txt " ] ||
        fail "--recursive $args: $(cat twice/summary.csv)"
done
ls twice | grep -q -e '-2\.' && fail "a set given twice got a second output: $(ls twice)"

# Without --recursive: a folder two levels above an experiment, and a
# spectrometer file that cannot be opened (missing; unreadable when not root).
mkdir -p lab/aspirin
cp -R "$data/bruker/aspirin-1h/1" lab/aspirin/1
expect 2 "$bin" --spectrum-csv lab
[ "$(head -1 err)" = "orlinde-batch: lab: a folder, not a data set; use --recursive to convert the data sets under it" ] ||
    fail "a folder above the experiments: $(cat err)"
expect 2 "$bin" --dwell-us 100 --spectrum-csv lab
grep -q "^orlinde-batch: lab: a folder, not a data set" err || fail "a folder, with --dwell-us: $(cat err)"
for name in missing.dx missing.JDX missing.jdf missing.zip; do
    expect 1 "$bin" --spectrum-csv "$name"
    [ "$(cat err)" = "$name: the file does not exist" ] || fail "$name: $(cat err)"
done

[ "$fails" -eq 0 ] || exit 1
echo "all batch --recursive missed-place tests passed"
