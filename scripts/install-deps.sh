#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the host run need, only
# when some are missing. Run as root. With --armhf also the cross toolchain and
# the armhf libraries.
set -euo pipefail

pkgs=(build-essential cmake ninja-build pkg-config git python3
      libxml2-dev libpng-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev libfreetype-dev util-linux iproute2)
# Further packages that parts of the build add (one name a line).
if [ -f "$(dirname "$0")/packages.txt" ]; then
  while read -r p; do [ -n "$p" ] && [ "${p#\#}" = "$p" ] && pkgs+=("$p"); done < "$(dirname "$0")/packages.txt"
fi

# The cross build for the 32-bit ARM board: toolchain, emulator and the armhf
# copies of the libraries the program and its tests link.
armhf=0
[ "${1:-}" = "--armhf" ] && armhf=1
if [ $armhf = 1 ]; then
  pkgs+=(g++-arm-linux-gnueabihf qemu-user
         libxml2-dev:armhf libpng-dev:armhf libssl-dev:armhf
         libgtest-dev:armhf libgmock-dev:armhf libbenchmark-dev:armhf)
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ $armhf = 1 ] && ! dpkg --print-foreign-architectures | grep -qx armhf; then
    dpkg --add-architecture armhf
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
