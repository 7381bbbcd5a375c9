#!/usr/bin/env bash
# Pins what this release saves, shows a host and sounds like, for every later release's tests to hold it to:
#   scripts/pin-release.sh      writes tests/data/release-<version>/ from a build of this tree
# The folder is written once per release and never regenerated to make a failing test pass: an intended change
# of state or sound gets a new folder for the new version beside the old one, with the reason in the commit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version="$(sed -n 's/^project(OXDede VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")"
out="$root/tests/data/release-$version"
if [ -e "$out" ]; then
    echo "pin-release: $out exists; a release is pinned once" >&2
    exit 1
fi

"$root/scripts/setup.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" -- dede-pin dede-render OXDede_VST3
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$root/build/tools/pin/dede-pin" "$tmp" "$root/build/OXDede_artefacts/Release/VST3/OX Dede.vst3/Contents/$(uname -m)-linux/OX Dede.so"

# One reference render a style, each in another route: the input, then a quarter second of echoes.
renders=(digital-stereo-free tape-mono-free analog-ping-pong-free lo-fi-stereo-sync
         dub-mono-free diffuse-ping-pong-sync reverse-stereo-free space-ping-pong-free)
mkdir -p "$tmp/renders"
printf '# reference\tstate\tblock\ttail\n' > "$tmp/renders.tsv"
for state in "${renders[@]}"; do
    "$root/build/tools/render/dede-render" "$tmp/input.wav" --state "$tmp/states/$state.state" \
        --block 512 --tail 0.25 -o "$tmp/renders/$state.wav" > /dev/null
    printf '%s\t%s\t512\t0.25\n' "renders/$state.wav" "states/$state.state" >> "$tmp/renders.tsv"
done

cat > "$tmp/README.md" <<TEXT
# OX Dede $version, pinned

Written by \`scripts/pin-release.sh\` from OX Dede $version (commit $(git -C "$root" rev-parse --short HEAD)).
Tests load every state here with the current build and hold it to what $version did; never regenerate these.

- \`states/\`: state blocks, the exact bytes \`getStateInformation\` returned. \`states.tsv\` gives each one's
  values after loading (index order) and whether it stores every parameter.
- \`input.wav\` and \`renders/\`: a click and a noise burst, and what $version made of them in each style
  (\`renders.tsv\`: the state, block size and tail of each render, 48 kHz, 32-bit float).
- \`parameters.tsv\`, \`plugin.tsv\`, \`presets.tsv\`: how hosts identify every parameter, the plug-in and
  every factory preset.
TEXT
mkdir -p "$(dirname "$out")"
mv "$tmp" "$out"
trap - EXIT
chmod 755 "$out"
echo "Pinned $version in $out"
