#!/bin/sh
# The built manual pages: mandoc -T lint finds nothing, man renders each without a
# warning, each carries the project version, and every option its SYNOPSIS and OPTIONS
# name (--word) is one its program knows: it is in the program's own usage text.
# Usage: man_pages_check.sh MANDIR VERSION PROGRAM...  Exit 77 (skipped) without mandoc
# or man.
set -eu
mandir=$1
version=$2
shift 2
command -v mandoc >/dev/null && command -v man >/dev/null || {
    echo "mandoc or man is not installed (Debian packages mandoc, man-db); check skipped"
    exit 77
}
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for program in "$@"; do
    name=${program##*/}
    page=$mandir/$name.1
    [ -f "$page" ] || { fail "no page $page"; continue; }
    lint=$(mandoc -T lint "$page" 2>&1) || true
    [ -z "$lint" ] || fail "mandoc -T lint $name.1: $lint"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] || fail "man --warnings -l $name.1: $warnings"
    text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
    echo "$text" | tail -n 1 | grep -qF "quorix $version" || fail "$name.1 does not carry quorix $version"
    # The usage text: --help's, on standard output or (mkbbs) standard error.
    usage=$("$program" --help 2>&1 </dev/null) || true
    named=$(echo "$text" | awk '/^[A-Z]/ { on = ($0 == "SYNOPSIS" || $0 == "OPTIONS") } on')
    for option in $(echo "$named" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        [ "$option" = --help ] && continue
        echo "$usage" | grep -qF -- "$option" || fail "$name.1 names $option, which $name's usage does not know"
    done
done
[ "$failed" = 0 ] && echo "the manual pages of $* are clean"
exit "$failed"
