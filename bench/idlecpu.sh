#!/usr/bin/env bash
# Idle cost of the whole program: starts the host run (scripts/run.sh, every
# simulated peer up), waits for "Ready", lets `ui` idle untouched for a while
# and prints the user + system CPU time it used as a share of one core, from
# /proc/<pid>/stat. Then stops the run with SIGINT.
#   bash bench/idlecpu.sh [SECONDS]            (default 10)
#   bash bench/idlecpu.sh --strace [SECONDS]   (default 3) instead prints the
#     `strace -c -f` summary of the system calls of all its threads in the window
#   bash bench/idlecpu.sh --board-gone [SECONDS]   (default 10) measures the
#     idle window, then kills the board simulator (its pty hangs up under ui)
#     and measures a second window while the line is gone; prints both and the
#     ratio of the second to the first
# As root it runs in a network namespace of its own, so that its peers' local
# sockets never meet those of another host run on this machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" = 0 ] && [ -z "${IDLECPU_NETNS:-}" ] && command -v unshare >/dev/null; then
  exec env IDLECPU_NETNS=1 unshare --net -- bash -c 'ip link set lo up 2>/dev/null || true; exec bash "$0" "$@"' \
    "$0" "$@"
fi
trace=0
gone=0
if [ "${1:-}" = --strace ]; then
  trace=1
  shift
elif [ "${1:-}" = --board-gone ]; then
  gone=1
  shift
fi
seconds=${1:-$((trace ? 3 : 10))}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
bash "$top/scripts/run.sh" --no-view >/dev/null 2>"$log" &
run=$!

# The ui process is the descendant of run.sh named "ui" (run.sh starts it
# from a second copy of itself inside its network namespace).
descendants() {
  local p
  for p in $(cat /proc/$1/task/*/children 2>/dev/null); do
    echo "$p"
    descendants "$p"
  done
}
uipid=""
for _ in $(seq 1 6000); do
  if grep -q 'Ready$' "$log" 2>/dev/null; then
    for p in $(descendants "$run"); do
      [ "$(cat /proc/$p/comm 2>/dev/null)" = ui ] && uipid=$p
    done
    [ -n "$uipid" ] && break
  fi
  if ! kill -0 "$run" 2>/dev/null; then
    echo "idlecpu: the host run ended before \"Ready\"" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$uipid" ]; then
  echo "idlecpu: no \"Ready\" from ui" >&2
  kill -INT "$run" 2>/dev/null || true
  exit 1
fi

# Fields 14 and 15 of /proc/<pid>/stat (after the parenthesised name): user
# and system time in clock ticks.
cputicks() {
  local s
  s=$(cat "/proc/$uipid/stat")
  s=${s##*) }
  set -- $s
  echo $(( ${12} + ${13} ))
}
if [ "$trace" = 1 ]; then
  timeout -s INT "$seconds" strace -c -f -p "$uipid" 2>&1 || true
  kill -INT "$uipid" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
  exit 0
fi
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N)
c0=$(cputicks)
sleep "$seconds"
c1=$(cputicks)
t1=$(date +%s.%N)
if [ "$gone" = 1 ]; then
  board=""
  for p in $(descendants "$run"); do
    [ "$(cat /proc/$p/comm 2>/dev/null)" = dispctlsim ] && board=$p
  done
  [ -n "$board" ] || { echo "idlecpu: no board simulator" >&2; kill -INT "$uipid"; exit 1; }
  kill -KILL "$board"
  # Its link would dangle at a pty number the next pty anyone opens may get.
  rm -f "$top/build/sandbox/dev/ttydispctl"
  for _ in $(seq 1 100); do
    grep -q 'hung up' "$log" && break
    sleep 0.1
  done
  grep -q 'hung up' "$log" || echo "idlecpu: ui did not report the line hung up" >&2
  g0=$(date +%s.%N)
  d0=$(cputicks)
  sleep "$seconds"
  d1=$(cputicks)
  g1=$(date +%s.%N)
fi
kill -INT "$uipid" 2>/dev/null || true
wait "$run" 2>/dev/null || true
if [ "$gone" = 1 ]; then
  awk -v c="$((c1 - c0))" -v d="$((d1 - d0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v g0="$g0" -v g1="$g1" 'BEGIN {
    idle = c / hz / (t1 - t0)
    lost = d / hz / (g1 - g0)
    printf "ui idle: %.1f %% of one core; line gone: %.1f %% of one core; ratio %.2f\n", 100 * idle, 100 * lost,
           (idle > 0 ? lost / idle : 0)
  }'
  exit 0
fi
awk -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
  wall = t1 - t0
  printf "ui idle: %.2f s CPU (user + system) in %.2f s: %.1f %% of one core\n", c / hz, wall, 100 * c / hz / wall
}'
