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
# The pixel and drawing tests again on the board's CPU and on the same CPU
# without NEON, where the program takes the portable forms (the emulator's
# default CPU has NEON).
for cpu in cortex-a9 cortex-a9,neon=off; do
  echo "-- armhf pixel tests (qemu-arm, $cpu)"
  (cd build/armhf && QEMU_CPU=$cpu ctest --output-on-failure -j "$(nproc)" --timeout 900 -R '^(PixelOps|GfxdcSw|BmpFont[A-Za-z]*)\.')
done
echo "-- armhf stage took $(( $(date +%s) - start )) s"
