#!/usr/bin/env bash
# Builds the engine and its oracle test for aarch64 with Debian's cross compiler and runs the test under
# qemu. The engine needs the standard library alone, so this is a few files, not a cross build of JUCE.
# It also shows that the loop is vectorised there (four-lane NEON) and holds no fused multiply-add.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/aarch64}"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
"$root/scripts/setup.sh" g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user libgtest-dev:arm64

compiler=(aarch64-linux-gnu-g++)
if command -v ccache > /dev/null; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    compiler=(ccache aarch64-linux-gnu-g++)
fi
flags=(-std=c++17 -O3 -DNDEBUG -ffp-contract=off -fno-fast-math -Wall -Wextra -Wshadow -Wno-psabi -Werror
       "-ffile-prefix-map=$root=." -I "$root" -I "$root/tests")
sources=(source/engine/EchoEngine.cpp source/engine/BlockSettings.cpp source/engine/SampleLoop.cpp tests/oracle/OracleEngine.cpp
         tests/OracleTest.cpp)

mkdir -p "$out"
objects=()
for source in "${sources[@]}"; do
    object="$out/$(basename "$source" .cpp).o"
    "${compiler[@]}" "${flags[@]}" -c "$root/$source" -o "$object" &
    objects+=("$object")
done
wait
"${compiler[@]}" -o "$out/OracleTest" "${objects[@]}" -lgtest -lgtest_main -pthread

# The sample loop's arithmetic in NEON's four-lane registers, and no contraction into fused operations,
# which the oracle does not have.
loop="$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$out/SampleLoop.o")"
lanes=$(grep -cE $'\tf(add|sub|mul|div)\tv[0-9]+\\.4s' <<< "$loop" || true)
fused=$(grep -cE $'\t(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub)\t' <<< "$loop" || true)
echo "sample loop for aarch64: $lanes four-lane float operations (NEON), $fused fused multiply-adds"
[ "$lanes" -gt 0 ] || { echo "the sample loop is not vectorised for aarch64"; exit 1; }
[ "$fused" -eq 0 ] || { echo "the sample loop contracts multiply-adds"; exit 1; }

qemu-aarch64 -L /usr/aarch64-linux-gnu "$out/OracleTest" "${@:2}"
