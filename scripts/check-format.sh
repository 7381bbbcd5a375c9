#!/usr/bin/env bash
# Checks that every C++ source in the repository follows .clang-format (Debian's clang-format 14).
#   scripts/check-format.sh          report the files that differ and fail
#   scripts/check-format.sh --fix    format them in place
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" clang-format
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run --Werror "${files[@]}"
    echo "${#files[@]} files formatted as .clang-format asks"
fi
