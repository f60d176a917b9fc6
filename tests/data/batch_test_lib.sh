# What the orlinde-batch shell tests share; sourced by each of them after it
# has set `bin`. Runs in a fresh scratch folder (removed at the end), counts
# failures in `fails`.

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
    [ "$got" -eq "$want" ] || fail "$* exited $got, expected $want: $(cat err)"
}
