#!/usr/bin/env bash
# Runs the engine's audio path under LLVM's RealtimeSanitizer (clang 22): tests/realtime/RealtimeRun.cpp
# renders every style and route, with every kind of change and block size, inside a nonblocking scope,
# where any allocation, lock, wait or system call ends the run. Its canary, one allocation in that scope,
# must be caught, or the check proves nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" clang-22 libclang-rt-22-dev

out="$root/build-realtime"
mkdir -p "$out"
compiler=(clang++-22)
command -v ccache > /dev/null && compiler=(ccache clang++-22)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
flags=(-std=c++17 -O1 -g -fsanitize=realtime -ffp-contract=off -fno-fast-math -Wall -Wextra -Werror
       -Wno-function-effects "-ffile-prefix-map=$root=." -I "$root")
sources=(source/engine/EchoEngine.cpp source/engine/BlockSettings.cpp source/engine/SampleLoop.cpp
         tests/realtime/RealtimeRun.cpp)

objects=()
pids=()
for source in "${sources[@]}"; do
    object="$out/$(basename "$source" .cpp).o"
    "${compiler[@]}" "${flags[@]}" -c "$root/$source" -o "$object" &
    pids+=($!)
    objects+=("$object")
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++-22 -fsanitize=realtime "${objects[@]}" -o "$out/dede-realtime-run"

# A report names addresses; llvm-symbolizer (package llvm-22) on PATH turns them into functions.
export RTSAN_OPTIONS="halt_on_error=true"
"$out/dede-realtime-run"

if canary="$("$out/dede-realtime-run" --canary 2>&1)" || ! grep -q "RealtimeSanitizer" <<< "$canary"; then
    echo "the sanitizer missed the canary's allocation:"
    echo "$canary"
    exit 1
fi
echo "the canary's allocation was caught: $(grep -m1 "RealtimeSanitizer" <<< "$canary")"
