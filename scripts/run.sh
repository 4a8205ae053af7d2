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
# The dispense-controller boards on a pty; system.xml's "dispctl" names /dev/dispctl.
mkdir -p "$sandbox/dev"
build/host/sim/dispctlsim --link "$sandbox/dev/dispctl" --boards 2 --log "$sandbox/dispctl-requests.log" >/dev/null &
board=$!
trap 'kill "$board" 2>/dev/null; wait "$board" 2>/dev/null' EXIT
status=0
build/host/ui || status=$?
exit "$status"
