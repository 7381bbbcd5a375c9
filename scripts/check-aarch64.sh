#!/usr/bin/env bash
# Builds the engine and its oracle test for aarch64 with Debian's cross compiler and with clang, and runs
# the test under qemu. The engine needs the standard library alone, so this is a few files, not a cross
# build of JUCE. It also shows that the loop is vectorised there (four-lane NEON) and holds no fused multiply-add.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/aarch64}"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
"$root/scripts/setup.sh" g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user libgtest-dev:arm64 clang-22

launcher=()
if command -v ccache > /dev/null; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(ccache)
fi
flags=(-std=c++17 -O3 -DNDEBUG -ffp-contract=off -fno-fast-math -Wall -Wextra -Wshadow -Werror
       "-ffile-prefix-map=$root=." -I "$root" -I "$root/tests")
sources=(source/engine/EchoEngine.cpp source/engine/BlockSettings.cpp source/engine/SampleLoop.cpp tests/oracle/OracleEngine.cpp
         tests/OracleTest.cpp)

# build NAME COMPILER [FLAG...]: the oracle test in $out/NAME, checked and run.
build() {
    local name="$1" compiler="$2"; shift 2
    local dir="$out/$name" objects=() pids=()
    mkdir -p "$dir"
    for source in "${sources[@]}"; do
        local object="$dir/$(basename "$source" .cpp).o"
        "${launcher[@]}" "$compiler" "${flags[@]}" "$@" -c "$root/$source" -o "$object" &
        pids+=($!)
        objects+=("$object")
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    "$compiler" "$@" -o "$dir/OracleTest" "${objects[@]}" -lgtest_main -lgtest -pthread

    # The sample loop's arithmetic in NEON's four-lane registers, and no contraction into fused operations,
    # which the oracle does not have.
    local loop lanes fused
    loop="$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$dir/SampleLoop.o")"
    lanes=$(grep -cE $'\tf(add|sub|mul|div)\tv[0-9]+\\.4s' <<< "$loop" || true)
    fused=$(grep -cE $'\t(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub)\t' <<< "$loop" || true)
    echo "sample loop for aarch64 ($name): $lanes four-lane float operations (NEON), $fused fused multiply-adds"
    [ "$lanes" -gt 0 ] || { echo "the sample loop is not vectorised for aarch64"; exit 1; }
    [ "$fused" -eq 0 ] || { echo "the sample loop contracts multiply-adds"; exit 1; }

    qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/OracleTest" "${test_args[@]}"
}

test_args=("${@:2}")
build gcc aarch64-linux-gnu-g++ -Wno-psabi
# clang, the compiler of Apple's toolchain, for the processor of today's Macs. It flags libstdc++ 12's own
# use of a function C++17 deprecates, in code that only instantiates it.
build clang clang++-22 --target=aarch64-linux-gnu -Wno-deprecated-declarations
