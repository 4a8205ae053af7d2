#!/usr/bin/env bash
# Host run: installs what is missing, builds, lays out the sample dispenser
# under build/sandbox and starts the program there with its simulated peers.
# Ctrl-C stops everything. With a display (DISPLAY or WAYLAND_DISPLAY) the
# viewer tools/view shows the screen beside it, unless --no-view is given.
# The program and its peers run in a network namespace of their own (only
# its loopback device, up), so their local sockets and port 123 of the NTP
# peer never meet the host's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sandbox="$top/build/sandbox"
if [ "${1:-}" = "--in-namespace" ]; then
  export UI_ROOT="$sandbox"
  ip link set lo up
  # The dispense-controller boards on a pty at the "dispctl" device of the sample system.xml.
  mkdir -p "$sandbox/dev"
  build/host/sim/dispctlsim --link "$sandbox/dev/ttydispctl" --boards 2 --log "$sandbox/dispctl-requests.log" >/dev/null &
  board=$!
  # Simulated system manager (naming the zone table made from tzdata) and video
  # player; what they receive is recorded in their logs in the sandbox.
  mkdir -p "$sandbox/usr/zerbix"
  cp build/host/generated/zones.tbl "$sandbox/usr/zerbix/zones.tbl"
  build/host/sim/sysmanpeer --zonefile /usr/zerbix/zones.tbl --stick "$sandbox/dev/sda1" > "$sandbox/sysmanpeer.log" &
  sysman=$!
  build/host/sim/videopeer > "$sandbox/videopeer.log" &
  video=$!
  # Simulated data-logging service: every document it receives, one line each
  # in its log and one file each in datalog/.
  build/host/sim/dlogpeer --store "$sandbox/datalog" > "$sandbox/dlogpeer.log" &
  dlog=$!
  # Simulated NTP daemon on 127.0.0.1:123 of the namespace; every request it
  # receives and every reply it sends is a line of its log.
  build/host/sim/ntppeer > "$sandbox/ntppeer.log" &
  ntp=$!
  cleanup() {
    rc=$?
    trap - EXIT
    kill "$board" "$sysman" "$video" "$dlog" "$ntp" 2>/dev/null || true
    wait 2>/dev/null
    exit "$rc"
  }
  trap cleanup EXIT
  # Ctrl-C reaches the program, which stops cleanly; the script waits for it.
  trap ':' INT TERM
  status=0
  build/host/ui || status=$?
  exit "$status"
fi
view=1
for arg in "$@"; do
  case "$arg" in
    --no-view) view=0 ;;
    *) echo "usage: run.sh [--no-view]" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
bash scripts/build.sh host
rm -rf "$sandbox"
mkdir -p "$sandbox"
bash scripts/layout-sample.sh "$sandbox"
export UI_ROOT="$sandbox"
if [ ! -x build/host/ui ]; then
  echo "build/host/ui is not built yet; the sandbox is laid out in $sandbox"
  exit 0
fi
# The viewer: closing its window leaves the program running.
viewer=
if [ $view = 1 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/host/tools/view/uiview ]; then
  build/host/tools/view/uiview &
  viewer=$!
fi
cleanup() {
  rc=$?
  trap - EXIT
  kill $viewer 2>/dev/null || true
  wait 2>/dev/null
  exit "$rc"
}
trap cleanup EXIT
# Ctrl-C reaches the program, which stops cleanly; the script waits for it.
trap ':' INT TERM
if [ -n "$viewer" ]; then
  echo "The screen is in the viewer's window (its keys: build/host/tools/view/uiview --help)"
else
  echo "Look at the screen: build/host/tools/fbshot/fbshot $sandbox/dev/fb0 screen.png"
fi
echo "Touch it: build/host/tools/touch/touch (see README); serial log: $sandbox/dispctl-requests.log"
# Not root: a user namespace of its own makes the network namespace possible.
netns=(unshare --net)
[ "$(id -u)" = 0 ] || netns=(unshare --user --map-root-user --net)
status=0
"${netns[@]}" -- bash "$0" --in-namespace || status=$?
exit "$status"
