#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers, each in its own build tree next to build/:
#   asan  build-asan: the whole test suite with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#   tsan  build-tsan: the concurrency, engine and real-time tests with ThreadSanitizer
# scripts/sanitize.sh [asan] [tsan]   (default: both). Any sanitizer report fails the script.
# Builds take /tmp/oxbuild.lock, so they never overlap with another build on this machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(asan tsan)

"$root/scripts/setup.sh"

# The tests paint headless; an X display would only drag the X11 libraries into the reports.
unset DISPLAY
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/sanitizers/tsan.supp:print_suppressions=0"

timings=()
stage_start() { stage_t0=$(date +%s); echo "=== $1"; }
stage_end() { local t=$(( $(date +%s) - stage_t0 )); timings+=("$(printf '%-28s %4d s' "$1" "$t")"); echo "=== $1: $t s"; }
report() { printf '\nStage times:\n'; printf '  %s\n' "${timings[@]}"; }
trap report EXIT

build() { flock /tmp/oxbuild.lock "$root/scripts/build.sh" "$@"; }

for stage in "${stages[@]}"; do
    case "$stage" in
    asan)
        # The Debian package test and the JACK test are registered in the unsanitized tree only (see
        # tests/hosting/CMakeLists.txt and tests/CMakeLists.txt): no package is built here.
        stage_start "ASan+UBSan build"
        build "$root/build-asan" -DDEDE_SANITIZE=address,undefined -DDEDE_BENCH=OFF -DDEDE_TESTS=ON
        stage_end "ASan+UBSan build"
        stage_start "ASan+UBSan tests"
        # The hosting torture test plays 1500 s of audio per format by default; instrumented, a fifth of
        # that covers the same rates, block sizes and automation in a fifth of the time.
        status=0
        (cd "$root/build-asan" && DEDE_TORTURE_SECONDS="${DEDE_TORTURE_SECONDS:-300}" \
            ctest --output-on-failure -j2 --timeout 900) || status=$?
        stage_end "ASan+UBSan tests"
        [ $status -eq 0 ] || exit $status
        ;;
    tsan)
        tsan_tests=(ConcurrencyTest EngineTest RealtimeTest)
        stage_start "TSan build"
        build "$root/build-tsan" -DDEDE_SANITIZE=thread -DDEDE_BENCH=OFF -DDEDE_TESTS=ON -- "${tsan_tests[@]}"
        stage_end "TSan build"
        stage_start "TSan tests"
        status=0
        for t in "${tsan_tests[@]}"; do
            echo "--- $t"
            "$root/build-tsan/tests/$t" --gtest_brief=1 || status=$?
        done
        stage_end "TSan tests"
        [ $status -eq 0 ] || exit $status
        ;;
    *)
        echo "unknown stage: $stage (asan or tsan)" >&2
        exit 2
        ;;
    esac
done
