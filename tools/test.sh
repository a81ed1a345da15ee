#!/usr/bin/env bash
# Builds everything with clang and AddressSanitizer/UndefinedBehaviorSanitizer in
# build-test/ and runs every test, after installing what is missing.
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
cmake --build build-test -j"$(nproc)"
# At least four tests at once: the end-to-end tests spend most of their time in the line's
# real-time pauses (the dialer's waits, a caller's typing), not on a core.
jobs=$(nproc)
if (( jobs < 4 )); then jobs=4; fi
ctest --test-dir build-test --output-on-failure -j"$jobs"
