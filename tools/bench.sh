#!/usr/bin/env bash
# Builds Release in build-rel/ and runs every benchmark. The door's own benchmarks print each
# figure beside its limit ("ok" or "OVER"); a figure that depends on the machine is printed
# beside a floor measured in the same run, and its limit is a ratio to that floor. The serial
# and renderer benchmarks (Google Benchmark) print their counters. Exits 0 when every limit
# holds, and 1 naming each figure that does not (and each benchmark that failed to run).
#   --test-command   also reports the time of the test command (tools/test.sh) from scratch,
#                    on every core and on two (taskset -c 0,1); this rebuilds build-test/
#                    twice. The time is reported, not judged; failing tests are named.
set -uo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/needs.sh
. tools/needs.sh
install_needs cmake ninja-build clang pkg-config libbenchmark-dev libncurses-dev lrzsz valgrind || exit 1
cmake -S . -B build-rel -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
      -DQUORIX_TESTS=OFF >/dev/null || exit 1
cmake --build build-rel -j"$(nproc)" >/dev/null || exit 1
failed=()  # what did not hold, by name
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for b in door_idle_wait door_dial_wait door_output_pace door_key_reaction door_call_footprint \
         door_board_scan door_list_reading \
         door_line_flood recorder_cost; do
    echo "== bench_$b"
    build-rel/bench/bench_$b 2>/dev/null | tee "$output"
    rc=${PIPESTATUS[0]}
    while IFS= read -r line; do
        failed+=("bench_$b: $(sed -E 's/ +-?[0-9]+\.[0-9]+ +([^ (]+ +)?\(limit .*$//' <<<"$line")")
    done < <(grep -E ' OVER$' "$output")
    if (( rc != 0 )) && ! grep -qE ' OVER$' "$output"; then
        failed+=("bench_$b: ended with $rc")
    fi
done
for b in serial_wait serial_throughput door_page_pause screen_renderer; do
    echo "== bench_$b"
    build-rel/bench/bench_$b 2>/dev/null | grep -v '^\*\*\*WARNING'
    rc=${PIPESTATUS[0]}
    (( rc == 0 )) || failed+=("bench_$b: ended with $rc")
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
        secs=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
        printf '%-58s %12.1f s      (no limit)%s\n' "test command from scratch, cores: $cores" \
               "$secs" "$([[ $rc != 0 ]] && echo ", the tests FAILED")"
        (( rc == 0 )) || failed+=("test command on cores $cores: the tests failed")
    done
fi
echo "=="
if (( ${#failed[@]} == 0 )); then
    echo "every limit holds"
    exit 0
fi
echo "limits that do not hold:"
printf '  %s\n' "${failed[@]}"
exit 1
