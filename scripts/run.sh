#!/usr/bin/env bash
# Host run: installs what is missing, builds, lays out the sample dispenser
# under build/sandbox and starts the program there with its simulated peers.
# Ctrl-C stops everything.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
bash scripts/build.sh host
sandbox="$top/build/sandbox"
rm -rf "$sandbox"
mkdir -p "$sandbox"
[ -d data/sample ] && cp -r data/sample/. "$sandbox"/
export UI_ROOT="$sandbox"
if [ ! -x build/host/ui ]; then
  echo "build/host/ui is not built yet; the sandbox is laid out in $sandbox"
  exit 0
fi
exec build/host/ui
