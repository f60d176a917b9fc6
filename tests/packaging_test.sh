#!/bin/sh
# The packaging's sources as a desktop and a terminal see them:
#   packaging_test.sh SOURCE_DIR
# - the inspect desktop entry claims only the data types the package's MIME
#   definition names (a folder type would make it the opener of every folder);
# - the manual pages format without a troff warning in the C locale (ASCII,
#   no Japanese glyphs) and in a UTF-8 one.
src=${1:?usage: packaging_test.sh SOURCE_DIR}
pkg="$src/packaging"
fails=0
fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

entry="$pkg/org.orlinde.Orlinde.Inspect.desktop"
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' ')
[ -n "$types" ] || fail "$entry claims no MIME type"
for t in $types; do
    grep -qF "<mime-type type=\"$t\">" "$pkg/org.orlinde.Orlinde.mime.xml" ||
        fail "$entry claims $t, which is no data type of org.orlinde.Orlinde.mime.xml"
done

if command -v man >/dev/null 2>&1; then
    for page in "$pkg"/man/*.1; do
        for locale in C C.UTF-8; do
            warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
            [ -z "$warnings" ] || fail "$(basename "$page") in LC_ALL=$locale: $(echo "$warnings" | head -3)"
        done
    done
else
    echo "note: man is not installed; the manual pages were not formatted"
fi

[ "$fails" -eq 0 ] || exit 1
echo "packaging: all checks passed"
