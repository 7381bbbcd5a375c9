#!/usr/bin/env bash
# Builds OX Dede, installs the plug-ins where Linux hosts look for them, and renders a demo you can hear.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build" -DDEDE_TESTS=OFF -- OXDede_All dede-render

artefacts="$root/build/OXDede_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/OX Dede.vst3" "$HOME/.lv2/OX Dede.lv2"
cp -r "$artefacts/VST3/OX Dede.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/OX Dede.lv2" "$HOME/.lv2/"
# The factory presets where VST3 hosts look for a vendor's presets; the LV2 bundle carries its own.
presets="$HOME/.vst3/presets/Pellwick Audio/OX Dede"
mkdir -p "$presets"
cp "$root/build/presets/vst3/"*.vstpreset "$presets/"
echo "Installed: $HOME/.vst3/OX Dede.vst3, $HOME/.lv2/OX Dede.lv2"
echo "Presets: $presets"
echo "Standalone: $artefacts/Standalone/OX Dede"

mkdir -p "$root/out"
"$root/build/tools/render/dede-render" -o "$root/out/demo.wav" "$@"
echo "Listen: $root/out/demo.wav"
