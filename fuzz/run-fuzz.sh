#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build on its seed corpus for a bounded time each.
#   fuzz/run-fuzz.sh <build folder> [seconds per target] [target name...]
# Each target's corpus grows in <build>/fuzz-corpus/<target> (kept between runs); what a target finds
# (crash-*, timeout-*, oom-*, leak-*) lands in <build>/fuzz-findings/<target>. The exit status is 1 when
# anything was found. VANTOR_FUZZ_JOBS runs that many targets at once (default 1). VANTOR_FUZZ_SEED
# fixes the random seed, so that a run from the seed corpora mutates the same inputs wherever it runs
# (CI does; a run by hand takes a new seed each time to look further).
set -uo pipefail
build="$1"
seconds="${2:-60}"
shift $(( $# > 1 ? 2 : 1 ))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for bin in "$build"/fuzz/fuzz_*; do [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')"); done
fi

echo "==> Writing the seed corpora"
"$build/fuzz/vantor_fuzz_seeds" "$build/fuzz-seeds" || exit 1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
    local name="$1"
    local corpus="$build/fuzz-corpus/$name" findings="$build/fuzz-findings/$name" log="$build/fuzz-logs/$name.log"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    # A time-out per input catches hangs, a memory limit per input runaway allocations.
    "$build/fuzz/fuzz_$name" "$corpus" "$build/fuzz-seeds/$name" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
        -max_len="${VANTOR_FUZZ_MAX_LEN:-65536}" -print_final_stats=1 \
        ${VANTOR_FUZZ_SEED:+-seed="$VANTOR_FUZZ_SEED"} -artifact_prefix="$findings/" > "$log" 2>&1
    local status=$?
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    local found
    found=$(find "$findings" -type f | wc -l)
    printf '    %-20s %10s executions, %s finding(s), status %s\n' "$name" "${runs:-?}" "$found" "$status"
    [ "$status" -eq 0 ] && [ "$found" -eq 0 ]
}

echo "==> Fuzzing ${#targets[@]} targets for ${seconds} s each"
failed=0
jobs_at_once="${VANTOR_FUZZ_JOBS:-1}"
pids=()
for name in "${targets[@]}"; do
    run_one "$name" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs_at_once" ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

if [ "$failed" -ne 0 ]; then
    echo "==> Findings: see $build/fuzz-findings and $build/fuzz-logs"
    exit 1
fi
echo "==> No findings"
