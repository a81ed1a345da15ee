#!/usr/bin/env bash
# The Debian package: builds the programs with Debian's build flags (dpkg-buildflags, with
# every hardening feature) in build-package/, makes build-package/quorix_VERSION_ARCH.deb
# with CPack, and runs lintian on it when lintian is installed, pedantic and with its info
# tags (any tag but the design's two spellings fails the command). It installs what the
# build needs when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/needs.sh
. tools/needs.sh
install_needs cmake ninja-build g++ pkg-config libncurses-dev scdoc dpkg-dev file

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DQUORIX_TESTS=OFF -DQUORIX_BENCH=OFF \
    -DQUORIX_MANPAGES=ON >/dev/null
cmake --build build-package -j"$(nproc)"
rm -f build-package/quorix_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/quorix_*.deb)
echo "The package: $deb"
if command -v lintian >/dev/null 2>&1; then
    # Pedantic, with the info tags shown. The one tag that may show is the spelling of two
    # words in the door's own texts, as the design wrote them ("DosError Occured", "the
    # file transfered"); any other tag fails the command.
    echo "lintian (pedantic, info tags shown):"
    report=$(lintian --display-info --pedantic --fail-on none "$deb" 2>&1 |
        grep -v '^running with root privileges' || true)
    [ -n "$report" ] && echo "$report"
    design='^I: quorix: spelling-error-in-binary (occured occurred|transfered transferred) \[usr/bin/quorix10\]$'
    if other=$(echo "$report" | grep -E '^[A-Z]: ' | grep -Ev "$design"); then
        echo "package: lintian tags beyond the design's two spellings:" >&2
        echo "$other" >&2
        exit 1
    fi
fi
