#!/usr/bin/env bash
# Builds everything with clang and AddressSanitizer/UndefinedBehaviorSanitizer in
# build-test/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-test -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORIX_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
