#!/bin/sh
# orlinde-batch on zip files of a Bruker experiment: an empty zip, two
# entries of one name, a Mac's __MACOSX entries beside the experiment, and
# SIGTERM or SIGINT while a large zip is unpacked, which leaves no temporary
# folder behind. The zips are made with python3's zipfile.
# usage: batch_zip_test.sh PATH-TO-orlinde-batch PATH-TO-tests/data [PATH-TO-orlinde]
set -u
bin=$1
data=$(cd "$2" && pwd) || exit 1
gui=${3:-}
. "$(dirname "$0")/batch_test_lib.sh"

exp=$data/bruker/aspirin-1h/1
mkdir tmp home home/run && chmod 700 home/run
export TMPDIR="$dir/tmp"

# zipit ZIP NAME=FILE...: a zip of the files under the names given; a name
# may come twice.
zipit() {
    python3 - "$@" <<'PY' || fail "python3 could not write $1"
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for arg in sys.argv[2:]:
        name, path = arg.split("=", 1)
        z.write(path, name)
PY
}

# An empty zip says so (it is not taken for a text file).
python3 -c 'import zipfile; zipfile.ZipFile("empty.zip", "w").close()'
expect 1 "$bin" --csv empty.zip
grep -q 'empty.zip: the zip file is empty: it holds no data set' err || fail "empty zip: $(cat err)"

# Two entries of one name: refused, naming the entry.
zipit twice.zip s/1/acqus="$exp/acqus" s/1/fid="$exp/fid" s/1/fid="$exp/acqus"
expect 1 "$bin" --csv twice.zip
grep -q "twice.zip: the zip file holds two entries named 's/1/fid'" err || fail "two entries: $(cat err)"
[ -e twice-1.csv ] && fail "twice.zip converted"

# A Mac's copies (__MACOSX/, ._ files) do not count when the outputs are
# named: the zip's one experiment names them.
zipit mac.zip s/1/acqus="$exp/acqus" s/1/fid="$exp/fid" __MACOSX/s/1/acqus="$exp/acqus" \
    __MACOSX/s/2/acqus="$exp/acqus" s/1/._acqus="$exp/acqus"
expect 0 "$bin" --csv mac.zip
[ -s mac-1.csv ] || fail "mac.zip: not mac-1.csv: $(ls) $(cat err)"

# A signal while a large zip is unpacked: the process ends by it and its
# temporary folder is gone. The fid is 400 MB of zeros (a small zip).
python3 - "$exp/acqus" <<'PY' || fail "python3 could not write big.zip"
import sys, zipfile
with zipfile.ZipFile("big.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[1], "s/1/acqus")
    with z.open("s/1/fid", "w", force_zip64=True) as f:
        block = bytes(1 << 20)
        for _ in range(400):
            f.write(block)
PY
# The batch, and the window where it is given (its inspect window reads the
# zip on a worker thread).
for run in "batch TERM" "batch INT" "window TERM" "window INT"; do
    set -- $run
    what=$1 sig=$2
    [ "$what" = window ] && [ -z "$gui" ] && continue
    # (a job in the background of a shell ignores SIGINT unless told otherwise)
    if [ "$what" = batch ]; then
        env --default-signal=INT "$bin" --csv big.zip >out 2>err &
    else
        env --default-signal=INT QT_QPA_PLATFORM=offscreen HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" \
            XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/home/run" "$gui" --inspect big.zip >out 2>err &
    fi
    pid=$!
    # Until the fid is being unpacked (at most about 10 s).
    seen=
    for _ in $(seq 1000); do
        if [ -n "$(find tmp -name fid -size +1M 2>/dev/null)" ]; then seen=1; break; fi
        sleep 0.01
    done
    [ -n "$seen" ] || fail "$what SIG$sig: the fid was never seen unpacking: $(ls -R tmp) $(cat err)"
    kill -s "$sig" "$pid"
    wait "$pid"
    status=$?
    [ "$status" -gt 128 ] || fail "$what SIG$sig: exited $status, not by the signal"
    [ -z "$(ls tmp)" ] || fail "$what SIG$sig: left in TMPDIR: $(ls tmp)"
done

[ "$fails" -eq 0 ] || exit 1
echo "all zip checks passed"
