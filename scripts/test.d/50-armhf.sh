#!/usr/bin/env bash
# CI stage: the cross build for the 32-bit ARM board, with its tests run under
# qemu-user (the toolchain file names the emulator, so ctest starts every test
# program through it). The armhf packages are installed only when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
start=$(date +%s)
bash scripts/install-deps.sh --armhf
echo "-- armhf build"
bash scripts/build.sh armhf
# A toolchain that fell back to the host compiler would pass every test here.
readelf -h build/armhf/test_target | grep -q 'Machine:.*ARM$' || { echo "build/armhf is not an ARM build" >&2; exit 1; }
# Tests left out here because they meet a fault of the emulator, not of the
# program (the README lists them): qemu-user 7.2 aborts when a forked child of
# a process that already runs threads (the display's pan thread runs in every
# test program) starts a thread of its own.
skip='^(Assertion\.FailFromAnotherThreadEndsTheProcess)$'
echo "-- armhf tests (qemu-arm)"
(cd build/armhf && ctest --output-on-failure -j "$(nproc)" --timeout 900 -E "$skip")
echo "-- armhf stage took $(( $(date +%s) - start )) s"
