#!/usr/bin/env bash
# The smoke run of one fuzz target: three seconds over its committed corpus. New inputs
# and any crash input go to a fresh work directory in the build tree; the committed corpus
# is only read.
#   smoke.sh FUZZER WORK_DIR CORPUS_DIR [libFuzzer options...]
set -euo pipefail
fuzzer=$(realpath "$1") work=$(realpath -m "$2") corpus=$(realpath "$3")
shift 3
# Absolute paths: some targets make a scratch drive their current directory.
rm -rf "$work"
mkdir -p "$work/new" "$work/artifacts"
exec "$fuzzer" -max_total_time=3 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -artifact_prefix="$work/artifacts/" "$@" "$work/new" "$corpus"
