#!/usr/bin/env bash
# Checks that a commit builds the same Debian package, byte for byte, wherever and whenever it is built:
# clones it twice into two differently named temporary folders, runs scripts/package.sh in each, one after
# the other, and compares the packages. If they differ it says which files differ and how (in full with
# diffoscope, when installed).
#   scripts/check-reproducible.sh [COMMIT]    (default HEAD; two package builds from scratch)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
commit="$(git -C "$root" rev-parse "${1:-HEAD}")"
"$root/scripts/setup.sh"
# Each build takes its time stamps from its own checkout's changelog, as a packager's would.
unset SOURCE_DATE_EPOCH

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

package_in() {
    local checkout="$1"
    mkdir -p "$(dirname "$checkout")"
    git clone --quiet "$root" "$checkout"
    git -C "$checkout" checkout --quiet --detach "$commit"
    echo "Building $commit in $checkout"
    "$checkout/scripts/package.sh" > "$checkout.log" 2>&1 || { tail -40 "$checkout.log"; exit 1; }
    ls "$checkout"/build/ox-dede_*.deb
}

first="$(package_in "$work/one/ox-dede" | tail -1)"
second="$(package_in "$work/two/elsewhere/ox-dede-again" | tail -1)"
sha256sum "$first" "$second"
if cmp -s "$first" "$second"; then
    echo "Reproducible: both builds of $commit gave the same $(basename "$first")"
    exit 0
fi

echo "NOT reproducible: the two packages differ" >&2
if command -v diffoscope > /dev/null; then
    diffoscope "$first" "$second" || true
    exit 1
fi
# Without diffoscope: the archive listings (owners, modes, times, order), then each differing file.
diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") || true
diff <(dpkg-deb -I "$first") <(dpkg-deb -I "$second") || true
dpkg-deb -R "$first" "$work/unpacked-one"
dpkg-deb -R "$second" "$work/unpacked-two"
(cd "$work/unpacked-one" && find . -type f | sort) | while read -r file; do
    if ! cmp -s "$work/unpacked-one/$file" "$work/unpacked-two/$file"; then
        echo "differs: $file ($(cmp -l "$work/unpacked-one/$file" "$work/unpacked-two/$file" 2> /dev/null | wc -l) bytes)"
    fi
done
exit 1
