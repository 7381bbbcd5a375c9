#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail

packages=(g++ ccache cmake ninja-build pkg-config juce-modules-source libgtest-dev libbenchmark-dev
          libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev
          dpkg-dev file help2man lintian jackd2
          libasound2-dev libjack-jackd2-dev fonts-dejavu-core lv2-dev sordi liblilv-dev libsndfile1-dev sox xvfb xauth "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
