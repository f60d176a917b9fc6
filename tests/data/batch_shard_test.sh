#!/bin/sh
# orlinde-batch --recursive --shard K/N and --join-summaries: three shards
# run here into one folder write what one run writes, output for output
# (two sets of one name too), their summaries joined are one run's summary
# byte for byte (a place not searched included), a shard's sets are those
# of a fixed hash of the paths below the folder given (not of where it is),
# and the usage errors.
# usage: batch_shard_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
. "$(dirname "$0")/batch_test_lib.sh"

usage_error() {
    [ "$(head -1 err)" = "orlinde-batch: $1" ] || fail "usage error '$1' printed: $(cat err)"
}
fid() {
    awk -v n="$1" -v f="$3" 'BEGIN { for (k = 0; k < n; k++) { t = k * 1e-4; a = exp(-t / 0.02); w = 2 * 3.141592653589793 * f * t;
        printf "%.6f %.6f\n", a * cos(w), a * sin(w) } }' >"$2"
}

# A tree of 14 text sets (two of each name in two folders), a Bruker set, a
# 2D experiment its reader refuses, a name with a comma and a quote, and a
# folder whose path is too long for the system.
i=0
while [ $i -lt 14 ]; do
    mkdir -p "tree/g$((i % 2))/s$((i / 2))"
    fid 64 "tree/g$((i % 2))/s$((i / 2))/run$((i / 2)).dat" $((300 + 50 * i))
    i=$((i + 1))
done
mkdir -p tree/bruker tree/odd
cp -R "$data/bruker/aspirin-1h/1" tree/bruker/asp
cp -R "$data/bruker/refused/cosy-2d" tree/bruker/cosy
fid 64 'tree/odd/a,"b".txt' 900
long=$(printf 'n%.0s' $(seq 250))
p=tree/long
i=0
while [ $i -lt 17 ]; do
    p=$p/$long
    i=$((i + 1))
done
mkdir -p "$p"

opts="--recursive --dwell-us 100 --spectrum-csv --peaks-csv"
mkdir one shards
# shellcheck disable=SC2086
expect 1 "$bin" $opts --output-dir one tree
[ "$(sed 1d one/summary.csv | wc -l)" -eq 18 ] || fail "one run's summary: $(cut -c1-100 one/summary.csv)"
k=1
while [ $k -le 3 ]; do
    # shellcheck disable=SC2086
    "$bin" $opts --output-dir shards --shard $k/3 tree >/dev/null 2>"err$k"
    echo $? >"status$k"
    [ -f "shards/summary-$k-of-3.csv" ] || fail "shard $k/3 wrote no summary-$k-of-3.csv: $(cat "err$k")"
    k=$((k + 1))
done
# The place not searched fails its shard; the 2D set is skipped, not failed.
[ "$(cat status1 status2 status3 | sort | tr '\n' ' ')" = "0 0 1 " ] ||
    fail "the shards' exit statuses: $(cat status1 status2 status3 | tr '\n' ' ')"
# Each shard has some of the sets; their reports together are one run's.
for k in 1 2 3; do
    [ "$(sed 1d "shards/summary-$k-of-3.csv" | wc -l)" -gt 0 ] || fail "shard $k/3 has no set"
done
# The split is a fixed hash, the same in every version: shard 1 of 3 holds
# these sets (1 + FNV-1a-64 of the path below tree, modulo 3).
sed 1d shards/summary-1-of-3.csv | cut -d, -f1 | grep -v '^tree/long/' >got
printf 'tree/%s\n' g0/s3/run3.dat g0/s4/run4.dat g0/s6/run6.dat g1/s1/run1.dat g1/s3/run3.dat \
    g1/s4/run4.dat >want
cmp -s got want || fail "shard 1 of 3 holds other sets: $(diff want got)"
expect 0 "$bin" --join-summaries joined.csv shards/summary-1-of-3.csv shards/summary-2-of-3.csv \
    shards/summary-3-of-3.csv
cmp -s joined.csv one/summary.csv || fail "the joined summary is not one run's: $(diff one/summary.csv joined.csv | cut -c1-120)"
# In any order.
expect 0 "$bin" --join-summaries joined2.csv shards/summary-3-of-3.csv shards/summary-1-of-3.csv \
    shards/summary-2-of-3.csv
cmp -s joined2.csv one/summary.csv || fail "joined in another order"
# The outputs, named as by one run (run0 and run0-2, ...), alike.
(cd one && ls | grep -v '^summary') >names.one
(cd shards && ls | grep -v '^summary') >names.shards
cmp -s names.one names.shards || fail "the shards' outputs are not one run's: $(diff names.one names.shards)"
grep -q '^run0-2\.spectrum\.csv$' names.one || fail "no second name: $(cat names.one)"
while read -r f; do
    cmp -s "one/$f" "shards/$f" || fail "shards/$f differs from one run's"
done <names.one

# The split hangs on the paths below the folder given: the tree by another
# name, from another folder, gives each shard the same sets.
mkdir -p elsewhere/mnt
cp -R tree/g0 tree/g1 tree/bruker tree/odd elsewhere/mnt/
mkdir moved
# shellcheck disable=SC2086
expect 0 "$bin" $opts --output-dir moved --shard 2/3 "$dir/elsewhere/mnt"
sed 1d shards/summary-2-of-3.csv | cut -d, -f1 | sed 's,^",,' | grep -v '^tree/long/' | sed 's,^tree/,,' >a
sed 1d moved/summary-2-of-3.csv | cut -d, -f1 | sed 's,^",,' | sed "s|^$dir/elsewhere/mnt/||" >b
[ -s a ] && cmp -s a b || fail "shard 2/3 of the moved tree has other sets: $(diff a b)"

# The usage errors.
while IFS='|' read -r args problem; do
    # shellcheck disable=SC2086
    expect 2 "$bin" $args
    usage_error "$problem"
done <<'EOF2'
--recursive --dwell-us 100 --shard 0/3 tree|--shard: '0/3' is not K/N, shard K of N with 1 <= K <= N <= 1000000 (e.g. 2/8)
--recursive --dwell-us 100 --shard 4/3 tree|--shard: '4/3' is not K/N, shard K of N with 1 <= K <= N <= 1000000 (e.g. 2/8)
--recursive --dwell-us 100 --shard 1/0 tree|--shard: '1/0' is not K/N, shard K of N with 1 <= K <= N <= 1000000 (e.g. 2/8)
--recursive --dwell-us 100 --shard x tree|--shard: 'x' is not K/N, shard K of N with 1 <= K <= N <= 1000000 (e.g. 2/8)
--recursive --dwell-us 100 --shard=1/3/3 tree|--shard: '1/3/3' is not K/N, shard K of N with 1 <= K <= N <= 1000000 (e.g. 2/8)
--dwell-us 100 --shard 1/3 tree/g0/s0/run0.dat|--shard: it splits the data sets found by --recursive; give the folders with --recursive
--join-summaries joined.csv|--join-summaries: give the joined summary's name and the summaries to join (OUT.csv SUMMARY.csv...)
--join-summaries joined.csv --shard 1/3|--join-summaries: --shard: no option goes with it
--join-summaries one/summary.csv ./one/summary.csv|--join-summaries: the joined summary one/summary.csv would overwrite its input ./one/summary.csv
EOF2
# A shard given twice, and what is no summary, are refused; nothing written.
expect 1 "$bin" --join-summaries j3.csv shards/summary-1-of-3.csv shards/summary-2-of-3.csv shards/summary-1-of-3.csv
grep -q '^orlinde-batch: shards/summary-1-of-3.csv and shards/summary-1-of-3.csv both list tree/' err ||
    fail "a shard given twice: $(cat err)"
printf 'a,b\n' >bad.csv
expect 1 "$bin" --join-summaries j3.csv bad.csv
[ "$(cat err)" = 'orlinde-batch: bad.csv, line 1: not a summary of orlinde-batch --recursive (its header begins "dataset,")' ] ||
    fail "no summary: $(cat err)"
head -c -1 one/summary.csv >cut.csv
expect 1 "$bin" --join-summaries j3.csv cut.csv
grep -q '^orlinde-batch: cut.csv, line 19: the row has no line end' err || fail "a summary cut short: $(cat err)"
[ ! -e j3.csv ] || fail "a refused join wrote its output"


[ "$fails" -eq 0 ] || exit 1
echo "all batch --shard tests passed"
