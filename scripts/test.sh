#!/usr/bin/env bash
# Builds everything with the tests and runs the whole suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The hosted benchmark measures against the closest peer plug-in, Calf Vintage Delay.
"$root/scripts/setup.sh" calf-plugins
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" -DDEDE_TESTS=ON
cd "$root/build"
ctest --output-on-failure -j2 "$@"
