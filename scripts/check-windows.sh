#!/usr/bin/env bash
# CI: the Windows VST3 and the tests cross built with MinGW-w64 and run under Wine, reusing compiled
# objects through ccache; the Standalone, the renders and the installer are left to scripts/cross-windows.sh.
set -euo pipefail
exec "$(dirname "$0")/cross-windows.sh" --ci
