#!/bin/sh
# bench/render_vs_peers.sh runs its tools in turn, round by round (orlinde-batch,
# gnuplot, matplotlib, orlinde-batch, ...), whatever timing tools are
# installed, and reports medians and spread: orlinde-batch and gnuplot are
# wrapped so that each run leaves its letter in a log.
# Skipped (77) without gnuplot or Debian's python3-matplotlib.
#   render_interleaved_test.sh ORLINDE_BATCH RENDER_SCRIPT
set -eu
batch=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
script=$2
command -v gnuplot >/dev/null 2>&1 || { echo "gnuplot missing: skipped"; exit 77; }
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || { echo "matplotlib missing: skipped"; exit 77; }
gnuplot=$(command -v gnuplot)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
log=$tmp/log
cat >"$tmp/bin/orlinde-batch" <<EOS
#!/bin/sh
printf O >>'$log'
exec '$batch' "\$@"
EOS
cat >"$tmp/bin/gnuplot" <<EOS
#!/bin/sh
printf G >>'$log'
exec '$gnuplot' "\$@"
EOS
chmod +x "$tmp/bin/orlinde-batch" "$tmp/bin/gnuplot"

PATH=$tmp/bin:$PATH sh "$script" "$tmp/bin/orlinde-batch" 2 >"$tmp/out"
cat "$tmp/out"
# A check of each tool, a warm-up round, then two rounds.
[ "$(cat "$log")" = OGOGOGOG ] || { echo "runs not in turn: $(cat "$log")"; exit 1; }
for tool in "orlinde-batch --png" "gnuplot (pngcairo)" "matplotlib (Agg)"; do
    grep -q "^  $tool *median .* ms  IQR .*  min\.\.max .*  (2 runs)$" "$tmp/out" ||
        { echo "no median and spread for $tool"; exit 1; }
done
grep -q "gnuplot (pngcairo) / orlinde-batch --png = [0-9.]* (ratio of medians)" "$tmp/out" ||
    { echo "no ratio of medians"; exit 1; }
echo ok
