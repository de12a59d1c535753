#!/usr/bin/env bash
# Installs what building, testing and rendering need on Debian 12. Safe to run again.
set -euo pipefail

packages=(juce-modules-source libfftw3-dev cmake ninja-build make g++ pkg-config
          libgtest-dev libbenchmark-dev ccache python3 xvfb xauth fonts-liberation2
          clang-format libxtst6)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
