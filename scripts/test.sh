#!/usr/bin/env bash
# Builds everything with the tests and the Debian package, and runs the whole suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The hosted benchmark measures against the closest peer plug-in, Calf Vintage Delay.
"$root/scripts/setup.sh" calf-plugins
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" -DDEDE_TESTS=ON
# The package test unpacks the Debian package built from this tree.
"$root/scripts/package.sh"
cd "$root/build"
ctest --output-on-failure -j2 "$@"
