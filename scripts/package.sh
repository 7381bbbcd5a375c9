#!/usr/bin/env bash
# Builds the Debian package build/ox-dede_<version>_<arch>.deb (VST3 and LV2 bundles, the Standalone app,
# dede-render, factory presets, desktop entry, manual pages) and checks it with lintian, which fails the
# script on any error. Install it with: sudo apt install ./build/ox-dede_<version>_<arch>.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
source "$root/scripts/release-time.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" -- dede-package-contents

cd "$root/build"
rm -f ox-dede_*.deb
cpack --config CPackConfig.cmake > cpack.log 2>&1 || { cat cpack.log; exit 1; }
deb=(ox-dede_*.deb)
lintian --fail-on error "${deb[0]}"
echo "Package: $root/build/${deb[0]}"
