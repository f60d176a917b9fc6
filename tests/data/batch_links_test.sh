#!/bin/sh
# orlinde-batch never writes through a symbolic link planted in a data folder
# under an output's name (a folder unpacked from someone else's archive):
# with and without --recursive and --output-dir, each such output is refused
# with a message naming the link, the run goes on with the other outputs and
# files, the exit status says something failed, and neither the link nor the
# file it names changes, also when the run is stopped by SIGTERM.
# usage: batch_links_test.sh PATH-TO-orlinde-batch
set -u
bin=$1
. "$(dirname "$0")/batch_test_lib.sh"

# fid N FILE: a FID of N complex points.
fid() {
    awk -v n="$1" 'BEGIN { for (k = 0; k < n; k++) { t = k * 1e-4; a = exp(-t / 0.02); w = 2 * 3.141592653589793 * 800 * t;
        printf "%.6f %.6f\n", a * cos(w), a * sin(w) } }' >"$2"
}

mkdir outside
printf 'alias ls=ls\n' >outside/bashrc
printf 'ssh-ed25519 AAAA key\n' >outside/authorized_keys
out=$dir/outside
# plant FOLDER: the links a hostile archive would hold there, to existing
# files and to one that does not exist yet.
plant() {
    ln -s "$out/bashrc" "$1/run.spectrum.csv"
    ln -s "$out/authorized_keys" "$1/summary.csv"
    ln -s "$out/new" "$1/run.1r"
}
# untouched WHAT FOLDER: the planted links and their files are as they were.
untouched() {
    [ "$(cat outside/bashrc)" = 'alias ls=ls' ] || fail "$1: outside/bashrc changed"
    [ "$(cat outside/authorized_keys)" = 'ssh-ed25519 AAAA key' ] || fail "$1: outside/authorized_keys changed"
    [ -e outside/new ] && fail "$1: outside/new was made through a link"
    for l in run.spectrum.csv summary.csv run.1r; do
        [ -L "$2/$l" ] || fail "$1: $2/$l is no longer a link"
    done
    [ "$(ls outside | tr '\n' ' ')" = 'authorized_keys bashrc ' ] || fail "$1: outside holds $(ls outside)"
}
refused() {
    echo "$1: is a symbolic link; not written through it"
}

# One file, its outputs beside it and in --output-dir, one after the other
# and four at a time: the links refused, every other output written, the
# other file converted.
mkdir data res
fid 64 data/run.txt
fid 64 data/good.txt
plant data
plant res
for jobs in 1 4; do
    for where in beside res; do
        rm -f data/run.csv data/run.png res/run.csv res/run.png res/good.*
        if [ "$where" = beside ]; then
            o=data
            set --
        else
            o=res
            set -- --output-dir res
        fi
        expect 1 env LC_ALL=C "$bin" -j $jobs --dwell-us 100 --pairs --png 40x30 --csv --spectrum-csv "$@" \
            data/run.txt data/good.txt
        [ "$(cat err)" = "data/run.txt: $(refused $o/run.1r); $(refused $o/run.spectrum.csv)" ] ||
            fail "-j $jobs $where: the report: $(cat err)"
        for f in run.png run.csv good.1r good.png good.csv good.spectrum.csv; do
            [ -f "$o/$f" ] && [ ! -L "$o/$f" ] || fail "-j $jobs $where: $o/$f not written"
        done
        untouched "-j $jobs $where" $o
    done
done

# --recursive, its summary in the folder searched and in --output-dir: the
# set's row tells of the refused output, the summary itself is refused.
for where in beside res; do
    rm -f data/run.csv res/run.csv data/good.* res/good.*
    fid 64 data/good.txt
    if [ "$where" = beside ]; then
        o=data
        set --
    else
        o=res
        set -- --output-dir res
    fi
    expect 1 env LC_ALL=C "$bin" --recursive --dwell-us 100 --pairs --csv --spectrum-csv "$@" data
    [ "$(cat err)" = "data/run.txt: $(refused $o/run.1r); $(refused $o/run.spectrum.csv)
orlinde-batch: $(refused $o/summary.csv)" ] || fail "--recursive $where: the report: $(cat err)"
    [ -f $o/run.csv ] && [ -f $o/good.spectrum.csv ] || fail "--recursive $where: outputs missing: $(ls $o)"
    untouched "--recursive $where" $o
    # Without the link the summary is written, with the set's refusal.
    mv $o/summary.csv summary.link
    expect 1 env LC_ALL=C "$bin" --recursive --dwell-us 100 --pairs --csv --spectrum-csv "$@" data
    grep -qxF "data/run.txt,two-column text,,,64,,1,,failed: $(refused $o/run.1r); $(refused $o/run.spectrum.csv)" \
        $o/summary.csv ||
        fail "--recursive $where: the summary: $(cat $o/summary.csv)"
    grep -q '^data/good.txt,.*,ok$' $o/summary.csv || fail "--recursive $where: good.txt: $(cat $o/summary.csv)"
    rm $o/summary.csv
    mv summary.link $o/summary.csv
    untouched "--recursive $where, summary" $o
done

# Stopped by SIGTERM in the middle of a run whose outputs are links among
# real ones: nothing written through a link, the links as they were, no
# temporary file beside them.
mkdir -p many stop
i=0
while [ $i -lt 120 ]; do
    fid 2048 "many/s$i.txt"
    [ $((i % 3)) -eq 0 ] && ln -s "$out/bashrc" "stop/s$i.spectrum.csv"
    i=$((i + 1))
done
ln -s "$out/authorized_keys" stop/summary.csv
"$bin" --recursive --dwell-us 100 --pairs --spectrum-csv --output-dir stop -j2 many >/dev/null 2>stop.err &
pid=$!
while [ "$(ls stop | wc -l)" -lt 60 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done
kill -TERM $pid 2>/dev/null
wait $pid
[ "$(cat outside/bashrc)" = 'alias ls=ls' ] || fail "SIGTERM: outside/bashrc changed"
[ "$(cat outside/authorized_keys)" = 'ssh-ed25519 AAAA key' ] || fail "SIGTERM: outside/authorized_keys changed"
[ "$(find stop -type l | wc -l)" -eq 41 ] || fail "SIGTERM: links lost: $(find stop -type l | wc -l) of 41"
ls -a stop | grep -v -e '^\.\{1,2\}$' -e '\.1r$' -e '\.spectrum\.csv$' -e '^summary\.csv$' >left
[ -s left ] && fail "SIGTERM left files: $(cat left)"

[ "$fails" -eq 0 ] || exit 1
echo "batch links: all checks passed"
