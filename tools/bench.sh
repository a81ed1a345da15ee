#!/usr/bin/env bash
# Builds Release in build-rel/ and runs every benchmark. The door's own benchmarks print each
# figure beside its limit ("ok" or "OVER"); the serial and renderer benchmarks (Google
# Benchmark) print their counters. Exits non-zero when a figure is over its limit.
#   --test-command   also times the test command (tools/test.sh) from scratch, on every core
#                    and on two (taskset -c 0,1); this rebuilds build-test/ twice.
set -uo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/needs.sh
. tools/needs.sh
install_needs cmake ninja-build clang pkg-config libbenchmark-dev libncurses-dev lrzsz || exit 1
cmake -S . -B build-rel -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
      -DQUORIX_TESTS=OFF >/dev/null || exit 1
cmake --build build-rel -j"$(nproc)" >/dev/null || exit 1
over=0
for b in door_idle_wait door_dial_wait door_output_pace door_key_reaction door_call_footprint \
         door_line_flood; do
    echo "== bench_$b"
    build-rel/bench/bench_$b 2>/dev/null || over=1
done
for b in serial_wait serial_throughput door_page_pause screen_renderer; do
    echo "== bench_$b"
    build-rel/bench/bench_$b 2>/dev/null | grep -v '^\*\*\*WARNING'
done
if [[ "${1:-}" == "--test-command" ]]; then
    for cores in all 0,1; do
        rm -rf build-test
        start=$(date +%s.%N)
        if [[ $cores == all ]]; then
            bash tools/test.sh >/dev/null 2>&1; rc=$?
        else
            taskset -c "$cores" bash tools/test.sh >/dev/null 2>&1; rc=$?
        fi
        limit=$([[ $cores == all ]] && echo 90 || echo 300)
        secs=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
        verdict=$(awk -v s="$secs" -v l="$limit" 'BEGIN { print (s <= l) ? 1 : 0 }')
        printf '%-58s %12.1f s      (limit <= %s)  %s%s\n' "test command from scratch, cores: $cores" \
               "$secs" "$limit" "$([[ $verdict == 1 ]] && echo ok || echo OVER)" \
               "$([[ $rc != 0 ]] && echo ", the tests FAILED")"
        [[ $verdict == 1 && $rc == 0 ]] || over=1
    done
fi
exit $over
