#!/usr/bin/env bash
# The package as a sysop gets it, without installing it on this machine: unpacks
# quorix_*.deb into a fresh directory tree (dpkg -x) and runs the installed programs from
# there: --version of each, mkbbs writing the sample BBS, quorix10 --check on it, and the
# manual pages rendered by man. Exit 0 when every step did what it should.
#   bash tools/package_check.sh build-package/quorix_1.0.0-1_amd64.deb
set -euo pipefail
deb=${1:?usage: package_check.sh PACKAGE.deb}
tree=$(mktemp -d "${TMPDIR:-/tmp}/quorix-package.XXXXXX")
trap 'rm -rf "$tree"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

dpkg -x "$deb" "$tree/root"
bin=$tree/root/usr/bin
# The programs print the upstream version: the package's without its Debian revision.
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}
for program in quorix10 qrixcfg modemsim mkbbs; do
    [ -x "$bin/$program" ] || fail "no /usr/bin/$program in the package"
    got=$("$bin/$program" --version)
    [ "$got" = "$program $version" ] || fail "$program --version printed \"$got\""
    echo "ok   $got"
    [ -f "$tree/root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page $program(1)"
    MANWIDTH=80 man -l "$tree/root/usr/share/man/man1/$program.1.gz" 2>/dev/null |
        grep -q "^SYNOPSIS" || fail "man -l $program.1.gz shows no SYNOPSIS"
done
echo "ok   the manual pages render"
for file in usr/share/doc/quorix/copyright usr/share/doc/quorix/changelog.gz \
    usr/share/doc/quorix/changelog.Debian.gz \
    usr/share/doc/quorix/README.md usr/share/quorix/contrib/dsz \
    usr/share/quorix/contrib/quorix.sh usr/share/quorix/contrib/QUORIX.BAT \
    usr/share/quorix/contrib/ser2net.yaml; do
    [ -e "$tree/root/$file" ] || fail "no /$file in the package"
done
# The installed README's links to the example files (contrib/NAME beside it) hold.
for example in quorix.sh QUORIX.BAT ser2net.yaml; do
    [ -f "$tree/root/usr/share/doc/quorix/contrib/$example" ] ||
        fail "the README's contrib/$example leads nowhere in the package"
done
echo "ok   the documentation and the example files are there"

# The sample BBS from the installed mkbbs, the rehearsal of the installed door on it.
(cd "$tree" && "$bin/mkbbs" --sample --drive "C:$tree/bbs" >/dev/null)
report=$(cd "$tree/bbs/DOOR" && QUORIX_DRIVE_C="$tree/bbs" "$bin/quorix10" --check) ||
    fail "quorix10 --check failed on the sample BBS:
$report"
echo "$report" | grep -q "^ok   QRIX100.DAT" || fail "quorix10 --check did not read QRIX100.DAT:
$report"
echo "ok   quorix10 --check on the sample BBS, from the installed files:"
echo "$report" | sed 's/^/       /'
