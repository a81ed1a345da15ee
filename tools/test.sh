#!/usr/bin/env bash
# Builds everything with clang and AddressSanitizer/UndefinedBehaviorSanitizer in
# build-test/ and runs every test, after installing what is missing. Arguments go to ctest
# (bash tools/test.sh -j16 runs sixteen entries at once; -R PATTERN only some).
#
# The order keeps every core busy: the long entries that spend their time waiting in real
# time (label beside_build: a whole demo, rounds of calls) need only the programs and their
# own binary, so those are built first and these entries run while the rest is built; then
# the other entries run, the longest first (their COST), more entries at once than there
# are cores, since most of an end-to-end test's time is waiting too.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/needs.sh
. tools/needs.sh
install_needs cmake ninja-build clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev \
    libbenchmark-dev libncurses-dev tmux ser2net lrzsz scdoc mandoc man-db
# The benchmarks are not part of the test run (tools/bench.sh builds and runs them; CI
# builds them with the programs).
cmake -S . -B build-test -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORIX_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_BENCH=OFF
cores=$(nproc)
jobs=$((2 * cores))
if (( jobs < 4 )); then jobs=4; fi
ctest_args=(--test-dir build-test --output-on-failure -j"$jobs" "$@")

cmake --build build-test -j"$cores" --target tests_beside_build
beside_log=build-test/beside_build.log
ctest "${ctest_args[@]}" -L beside_build >"$beside_log" 2>&1 &
beside=$!
# Whatever ends this script ends the entries running beside the build too.
trap 'kill "$beside" 2>/dev/null || true' EXIT
build_rc=0
cmake --build build-test -j"$cores" || build_rc=$?
rest_rc=0
if (( build_rc == 0 )); then
    ctest "${ctest_args[@]}" -LE beside_build || rest_rc=$?
fi
beside_rc=0
wait "$beside" || beside_rc=$?
trap - EXIT
echo "== the entries run beside the build (label beside_build):"
cat "$beside_log"
(( build_rc == 0 )) || { echo "the build failed" >&2; exit "$build_rc"; }
(( rest_rc == 0 && beside_rc == 0 ))
