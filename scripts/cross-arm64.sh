#!/usr/bin/env bash
# Cross builds OX Dede for arm64 on a Debian amd64 machine and checks it there under qemu-user: the
# plug-ins, dede-render, the engine, oracle and renderer tests, renders compared with the native build's,
# the arm64 Debian package with lintian, and the sample loop's NEON code. Re-running reuses the trees.
#   scripts/cross-arm64.sh            trees: build-arm64 (arm64), build-x86-render (native dede-render)
#   JOBS=1 scripts/cross-arm64.sh     build jobs (default: all cores)
#   TESTS="EngineTest ReleaseTest" scripts/cross-arm64.sh   test programs of tests/ to build and run
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
arm="$root/build-arm64"
native="$root/build-x86-render"
export CMAKE_BUILD_PARALLEL_LEVEL="${JOBS:-$(nproc)}"
read -r -a tests <<< "${TESTS:-EngineTest OracleTest RenderToolTest}"
emulate=(qemu-aarch64 -L /) # -L /: qemu's loader finds the :arm64 multiarch libraries under /
started=$SECONDS
phase() { echo; echo "== $* ($((SECONDS - started)) s)"; }

# --- Packages: the cross compiler, qemu, and the target's side of every library the build links.
phase "packages"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
# libcurl is left out: its openssl flavour conflicts with the gnutls one JUCE's package needs, and the
# build sets JUCE_USE_CURL=0. Without the benchmark (DEDE_BENCH=OFF) libbenchmark is not needed either.
"$root/scripts/setup.sh" crossbuild-essential-arm64 qemu-user libc6:arm64 libstdc++6:arm64 \
    libfreetype-dev:arm64 libfontconfig-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 libx11-dev:arm64 \
    libxrandr-dev:arm64 libxinerama-dev:arm64 libxcursor-dev:arm64 libxext-dev:arm64 libxcomposite-dev:arm64 \
    libasound2-dev:arm64 libjack-jackd2-dev:arm64 libsndfile1-dev:arm64 liblilv-dev:arm64 libgtest-dev:arm64 python3

# JUCE's CMake package is installed under the build machine's multiarch folder, where a cross build's
# search does not look; its modules are architecture-independent sources.
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)")"

# --- The arm64 build. JUCE's LV2 helper writes the bundle's .ttl files by loading the plug-in library, so
# the amd64 one Debian ships could not describe an arm64 library. juce_add_plugin does not use that one
# (it is imported as juce::juce_lv2_helper); it builds juce_lv2_helper from JUCE's sources in the tree,
# here for arm64, and CMake runs it, like the preset writer and the test discovery, through the
# toolchain's emulator. The metadata is thus the arm64 library's own, not text copied from a native build.
phase "arm64 build ($arm)"
arm_targets=(OXDede_VST3 OXDede_LV2 OXDede_Standalone dede-render dede-package-contents "${tests[@]}")
"$root/scripts/build.sh" "$arm" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DJUCE_DIR="$juce_dir" -DDEDE_BENCH=OFF -DDEDE_TESTS=ON -- "${arm_targets[@]}"

# --- Tests under qemu. RenderToolTest starts dede-render as a child process; without binfmt_misc the kernel
# cannot start an arm64 program, so it gets the wrapper script the build writes for help2man, which
# runs the arm64 dede-render through qemu. ShellTest starts the Standalone by its built path, which has
# no such wrapper: it cannot pass here.
phase "arm64 tests under qemu"
mkdir -p "$arm/cross-logs"
test_results=()
tests_failed=0
for test in "${tests[@]}"; do
    log="$arm/cross-logs/$test.log"
    rc=0
    DEDE_RENDER="$arm/emulated/dede-render" "${emulate[@]}" "$arm/tests/$test" > "$log" 2>&1 || rc=$?
    passed="$(grep -oE '^\[  PASSED  \] [0-9]+ tests?' "$log" | grep -oE '[0-9]+' || echo 0)"
    failed="$(grep -oE '^\[  FAILED  \] [0-9]+ tests?' "$log" | grep -oE '[0-9]+' || echo 0)"
    skipped="$(grep -oE '^\[  SKIPPED \] [0-9]+ tests?' "$log" | grep -oE '[0-9]+' || echo 0)"
    if [ "$rc" -eq 0 ]; then
        test_results+=("$test: $passed passed, $skipped skipped")
    else
        tests_failed=1
        test_results+=("$test: FAILED (exit $rc, $passed passed, $failed failed; see $log)")
        grep -E '^\[  FAILED  \]' "$log" || tail -n 20 "$log"
    fi
    echo "${test_results[-1]}"
done

# --- The native dede-render, from the same sources, to compare renders with.
phase "native dede-render ($native)"
"$root/scripts/build.sh" "$native" -DDEDE_BENCH=OFF -DDEDE_TESTS=OFF -- dede-render

# --- Renders: the demo with the default settings and four factory presets of different styles, on both
# machines. The engine promises the same output everywhere to within 1e-5.
phase "renders, arm64 (qemu) against x86-64"
renders="$arm/cross-renders"
rm -rf "$renders"
mkdir -p "$renders"
cases=("demo" "Worn Tape Wobble" "Analog Runaway" "Shoegaze Wash" "Cosmic Ping-Pong")
for case in "${cases[@]}"; do
    args=()
    [ "$case" != demo ] && args=(--preset "$case")
    name="${case// /-}"
    "${emulate[@]}" "$arm/tools/render/dede-render" "${args[@]}" -o "$renders/$name.arm64.wav" > /dev/null
    "$native/tools/render/dede-render" "${args[@]}" -o "$renders/$name.x86-64.wav" > /dev/null
done
render_report="$renders/compare.txt"
renders_ok=1
"$root/scripts/compare-renders.py" "$renders" arm64 x86-64 "${cases[@]}" > "$render_report" || renders_ok=0
cat "$render_report"

# --- The arm64 Debian package, checked by lintian; every program and library in it must be arm64.
phase "arm64 package"
cd "$arm"
rm -f ox-dede_*.deb
cpack --config CPackConfig.cmake > cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=(ox-dede_*_arm64.deb)
[ -f "${deb[0]}" ] || { echo "no arm64 package in $arm:"; ls ox-dede_*.deb; exit 1; }
package="$arm/${deb[0]}"
lintian_rc=0
lintian --fail-on error "$package" > cpack-lintian.log 2>&1 || lintian_rc=$?
cat cpack-lintian.log
if [ "$lintian_rc" -eq 0 ]; then
    lintian_verdict="passed (no errors; $(grep -c '^W:' cpack-lintian.log || true) warnings)"
else
    lintian_verdict="FAILED (exit $lintian_rc)"
fi
contents="$arm/package-contents"
rm -rf "$contents"
dpkg-deb -x "$package" "$contents"
binaries=()
foreign=()
while IFS= read -r -d '' f; do
    [ "$(od -An -tx1 -N4 "$f" | tr -d ' ')" = 7f454c46 ] || continue
    binaries+=("${f#"$contents"}")
    file -b "$f" | grep -q 'ARM aarch64' || foreign+=("${f#"$contents"}: $(file -b "$f")")
done < <(find "$contents" -type f -print0)
for b in "${binaries[@]}"; do echo "$b: $(file -b "$contents$b" | cut -d, -f1-2)"; done
[ ${#foreign[@]} -eq 0 ] || { printf 'not arm64: %s\n' "${foreign[@]}"; exit 1; }
[ ${#binaries[@]} -ge 4 ] || { echo "expected the two plug-in libraries and two programs, found ${#binaries[@]}"; exit 1; }

# --- The sample loop as built for arm64: four-lane NEON arithmetic and no fused multiply-add, which the
# oracle's rounding does not have (see scripts/check-aarch64.sh).
phase "sample loop code"
loop="$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$arm/CMakeFiles/dede-core.dir/source/engine/SampleLoop.cpp.o")"
lanes=$(grep -cE $'\tf(add|sub|mul|div)\tv[0-9]+\\.4s' <<< "$loop" || true)
fused=$(grep -cE $'\t(fmla|fmls|fmadd|fmsub|fnmadd|fnmsub)\t' <<< "$loop" || true)

phase "summary"
echo "arm64 tests (qemu-aarch64):"
printf '  %s\n' "${test_results[@]}"
echo "renders, largest |arm64 - x86-64| per file (bound 1e-5):"
sed 's/^/  /' "$render_report"
echo "package: $package"
echo "  contents: ${#binaries[@]} ELF files, all ARM aarch64"
echo "  lintian --fail-on error: $lintian_verdict"
echo "sample loop for aarch64: $lanes four-lane float operations (NEON), $fused fused multiply-adds"
echo "run time: $((SECONDS - started)) s"

status=0
[ "$tests_failed" -eq 0 ] || { echo "arm64 tests failed"; status=1; }
[ "$renders_ok" -eq 1 ] || { echo "renders differ beyond 1e-5"; status=1; }
[ "$lintian_rc" -eq 0 ] || { echo "lintian reported errors"; status=1; }
[ "$lanes" -gt 0 ] || { echo "the sample loop is not vectorised for aarch64"; status=1; }
[ "$fused" -eq 0 ] || { echo "the sample loop contracts multiply-adds"; status=1; }
exit "$status"
