#!/usr/bin/env bash
# A long run of one fuzz target: JOBS fuzzer processes side by side (one core each), each
# for RUNS executions, over a work corpus seeded from the committed one. Crash inputs land
# in WORK/artifacts; each job's log is WORK/fuzz-<n>.log with its final statistics; the
# total executions and the time are printed at the end.
#   long_run.sh FUZZER TARGET WORK_DIR RUNS JOBS MAX_LEN [libFuzzer options...]
# The fuzzers are those of the test command's build, e.g. build-test/fuzz/fuzz_ansi_local.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
fuzzer=$(realpath "$1") target=$2 work=$(realpath -m "$3") runs=$4 jobs=$5 max_len=$6
shift 6
mkdir -p "$work/corpus" "$work/artifacts"
cp -n "$here/corpus/$target/"* "$work/corpus/" 2>/dev/null || true
start=$(date +%s)
(cd "$work" && "$fuzzer" -jobs="$jobs" -workers="$jobs" -runs="$runs" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$@" "$work/corpus" > "$work/main.log" 2>&1) || true
end=$(date +%s)
total=0
for log in "$work"/fuzz-*.log; do
    n=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
    total=$((total + ${n:-0}))
done
echo "$target: $total executions in $((end - start)) s with $jobs jobs;" \
     "$(ls "$work/artifacts" | wc -l) artifacts; corpus $(ls "$work/corpus" | wc -l) inputs"
