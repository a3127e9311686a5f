#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the tools need, only those
# that are missing. Safe to run repeatedly.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkgconf dpkg-dev xz-utils ca-certificates debian-archive-keyring
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfreetype-dev libfontconfig-dev zlib1g-dev libpng-dev libjpeg-dev
  libgtest-dev libbenchmark-dev xvfb xauth
  clang libclang-rt-14-dev clang-format-14 git
  liblo-tools lilv-utils liblilv-dev libzita-convolver-dev libfftw3-dev
  libmysofa-dev libmysofa1
  ardour
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get -qq update
DEBIAN_FRONTEND=noninteractive $sudo apt-get -qq install -y --no-install-recommends "${missing[@]}" >&2
