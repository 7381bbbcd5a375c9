#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded time:
#   scripts/fuzz.sh [target...]     targets: state window-size control-spec (default: all three)
#   FUZZ_SECONDS=600 scripts/fuzz.sh state
# Runs use a fixed libFuzzer seed (FUZZ_SEED, default 1) so CI explores the same inputs each time.
# Each run starts from the committed seeds in fuzz/corpus/<target> and keeps what it learns in
# build-fuzz/corpus/<target>. A crash leaves its input in build-fuzz/artifacts/<target>/; copy it to
# tests/data/fuzz/<target>/ and FuzzReplayTest replays it in the normal suite from then on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(state window-size control-spec)

"$root/scripts/setup.sh" clang libfuzzer-14-dev libclang-rt-14-dev

# The editor targets paint headless; an X display would only drag the X11 libraries in.
unset DISPLAY
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

t0=$(date +%s)
CC=clang CXX=clang++ flock /tmp/oxbuild.lock "$root/scripts/build.sh" "$build" \
    -DDEDE_FUZZ=ON -DDEDE_TESTS=OFF -DDEDE_BENCH=OFF -- "${targets[@]/#/dede-fuzz-}"
echo "=== fuzz build: $(( $(date +%s) - t0 )) s"

summary=()
failed=0
for target in "${targets[@]}"; do
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target/"
    mkdir -p "$work" "$artifacts"
    options=(-seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -max_len=4096
             -artifact_prefix="$artifacts" -print_final_stats=1)
    [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")

    echo "=== fuzzing $target for $seconds s"
    log="$build/fuzz-$target.log"
    t1=$(date +%s)
    set +e
    "$build/fuzz/dede-fuzz-$target" "${options[@]}" "$work" "$root/fuzz/corpus/$target" > "$log" 2>&1
    status=$?
    set -e
    elapsed=$(( $(date +%s) - t1 ))

    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    corpus=$(find "$work" -type f | wc -l)
    if [ $status -eq 0 ]; then
        result=ok
    else
        result="FAILED (exit $status)"
        failed=1
        grep -E 'ERROR|check failed|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
        echo "full log: $log"
    fi
    summary+=("$(printf '%-14s %10s execs %7s/s  %5s corpus  %4d s  %s' "$target" "${execs:-?}" "${rate:-?}" "$corpus" "$elapsed" "$result")")
done

printf '\nFuzz runs (%s s each):\n' "$seconds"
printf '  %s\n' "${summary[@]}"
exit $failed
