#!/usr/bin/env bash
# Builds everything with the tests and the Debian package, and runs the whole suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The hosted benchmark measures against Debian's delays: Calf Vintage Delay, the closest, LSP's, ZamDelay and
# TAP Echo, the last through JUCE's LADSPA hosting, which needs the LADSPA header.
"$root/scripts/setup.sh" calf-plugins lsp-plugins-lv2 zam-plugins tap-plugins ladspa-sdk
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" -DDEDE_TESTS=ON
# The package test unpacks the Debian package built from this tree.
"$root/scripts/package.sh"
cd "$root/build"
ctest --output-on-failure -j2 "$@"
