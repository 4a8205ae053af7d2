#!/usr/bin/env bash
# Host run: installs what is missing, builds what the run uses (target
# `hostrun`), lays out the sample dispenser under build/sandbox when it is not
# there yet and starts the program there with its simulated peers.
#   run.sh [--no-view] [--fresh] [--sandbox DIR] [--build-dir DIR]
#   --no-view        no viewer window, even with a display
#   --fresh          lay the sandbox out anew (what was saved in it is lost)
#   --sandbox DIR    the sandbox folder (default build/sandbox)
#   --build-dir DIR  run the programs of this build folder as they are (no
#                    package check, no build; the tests use it)
# Ctrl-C, or SIGINT or SIGTERM sent to this script, stops the program cleanly
# and every peer with it. With a display (DISPLAY or WAYLAND_DISPLAY) the
# viewer tools/view shows the screen beside it, unless --no-view is given.
# The program and its peers run in a network namespace of their own (only
# its loopback device, up), so their local sockets and port 123 of the NTP
# peer never meet the host's.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sandbox="$top/build/sandbox"
bin="$top/build/host"

# Runs a command in the background and waits for it; SIGINT, SIGTERM and
# SIGHUP sent to this shell go on to it as SIGTERM (a background command of
# a script starts with SIGINT ignored, and a shell cannot trap what it
# started ignoring). Its exit status is left in $status.
run_forwarding() {
  "$@" &
  child=$!
  trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM HUP
  status=0
  # A trapped signal ends the wait early; wait again until the child is gone.
  while kill -0 "$child" 2>/dev/null; do
    status=0
    wait "$child" || status=$?
  done
}

if [ "${1:-}" = "--in-namespace" ]; then
  # The folders the outer copy chose.
  sandbox=$RUN_SANDBOX
  bin=$RUN_BUILD
  cd "$bin"
  export UI_ROOT="$sandbox"
  ip link set lo up
  # The dispense-controller boards on a pty at the "dispctl" device of the sample system.xml.
  # Faults are written to them as lines on the FIFO dispctl.ctl (see
  # dispctlsim --help), e.g. echo "silent on" > build/sandbox/dispctl.ctl.
  mkdir -p "$sandbox/dev"
  [ -p "$sandbox/dispctl.ctl" ] || { rm -f "$sandbox/dispctl.ctl"; mkfifo "$sandbox/dispctl.ctl"; }
  sim/dispctlsim --link "$sandbox/dev/ttydispctl" --boards 2 --log "$sandbox/dispctl-requests.log" \
    --control "$sandbox/dispctl.ctl" >/dev/null &
  board=$!
  # Simulated system manager (naming the zone table made from tzdata) and video
  # player; what they receive is recorded in their logs in the sandbox, each
  # text also readable (--texts).
  mkdir -p "$sandbox/usr/zerbix"
  cp generated/zones.tbl "$sandbox/usr/zerbix/zones.tbl"
  sim/sysmanpeer --texts --zonefile /usr/zerbix/zones.tbl --stick "$sandbox/dev/sda1" > "$sandbox/sysmanpeer.log" &
  sysman=$!
  sim/videopeer --texts > "$sandbox/videopeer.log" &
  video=$!
  # Simulated data-logging service: it introduces itself on every connection
  # (its loggers, version and status), and every document it receives is one
  # line in its log and one file in datalog/.
  sim/dlogpeer --store "$sandbox/datalog" --greet "$top/sim/datalog/greeting.txt" > "$sandbox/dlogpeer.log" &
  dlog=$!
  # Simulated NTP daemon on 127.0.0.1:123 of the namespace; every request it
  # receives and every reply it sends is a line of its log.
  sim/ntppeer > "$sandbox/ntppeer.log" &
  ntp=$!
  cleanup() {
    rc=$?
    trap - EXIT
    kill "$board" "$sysman" "$video" "$dlog" "$ntp" 2>/dev/null || true
    wait 2>/dev/null
    exit "$rc"
  }
  trap cleanup EXIT
  # The zone the simulated system manager reports for the sample tower, so
  # the clock the program shows is that zone's.
  run_forwarding env TZ=Europe/Berlin ./ui
  exit "$status"
fi

usage() {
  echo "usage: run.sh [--no-view] [--fresh] [--sandbox DIR] [--build-dir DIR]" >&2
  exit 2
}
view=1
fresh=0
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-view) view=0 ;;
    --fresh) fresh=1 ;;
    --sandbox) [ $# -gt 1 ] || usage; sandbox=$(realpath -m -- "$2"); shift ;;
    --build-dir) [ $# -gt 1 ] || usage; bin=$(realpath -m -- "$2"); build=0; shift ;;
    *) usage ;;
  esac
  shift
done
export RUN_SANDBOX="$sandbox" RUN_BUILD="$bin"
if [ $build = 1 ]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh host hostrun
fi
# The sandbox is kept from run to run, as a tower keeps its settings. It is
# laid out beside its place and moved there whole, so an interrupted layout
# never passes for a complete one.
if [ $fresh = 1 ] || [ ! -d "$sandbox" ]; then
  rm -rf "$sandbox" "$sandbox.new"
  mkdir -p "$sandbox.new"
  UI_ARTWORK="$bin/artwork" bash scripts/layout-sample.sh "$sandbox.new"
  # The sample USB stick's files (plugged in by creating dev/sda1): one
  # update package, which the simulated system manager describes.
  mkdir -p "$sandbox.new/dev/sda1.stick"
  echo "Sample update package of the host run" > "$sandbox.new/dev/sda1.stick/software-1.39.0.update"
  mv "$sandbox.new" "$sandbox"
  echo "Laid out the sample dispenser in $sandbox"
else
  echo "Using the sandbox kept in $sandbox (--fresh lays it out anew)"
fi
# Every run starts with the USB stick pulled out, so plugging it in (creating
# dev/sda1) is news to the program, as after a layout.
rm -f "$sandbox/dev/sda1"
export UI_ROOT="$sandbox"
if [ ! -x "$bin/ui" ]; then
  echo "$bin/ui is not built yet; the sandbox is laid out in $sandbox"
  exit 0
fi
# The viewer: closing its window leaves the program running.
viewer=
if [ $view = 1 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/tools/view/uiview" ]; then
  "$bin/tools/view/uiview" &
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
if [ -n "$viewer" ]; then
  echo "The screen is in the viewer's window (its keys: $bin/tools/view/uiview --help)"
else
  echo "Look at the screen: $bin/tools/fbshot/fbshot --upright $sandbox/dev/fb0 screen.png"
fi
echo "Touch it: UI_ROOT=$sandbox $bin/tools/touch/touch --upright tap X Y (see README); serial log: $sandbox/dispctl-requests.log"
# Not root: a user namespace of its own makes the network namespace possible.
netns=(unshare --net)
[ "$(id -u)" = 0 ] || netns=(unshare --user --map-root-user --net)
run_forwarding "${netns[@]}" -- bash "$top/scripts/run.sh" --in-namespace
exit "$status"
