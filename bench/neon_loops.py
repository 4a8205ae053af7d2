#!/usr/bin/env python3
"""Instructions per pixel of the pixel layer's NEON routines and of their scalar form, on 32-bit ARM.

Builds src/gfx/pixelops_neon.cpp with the armhf cross compiler twice, with
NEON (as the build does) and without it (the same loops in scalar code, as
the armhf build's portable forms run on a processor without NEON), each
linked into a small driver that runs every routine once over a row of
pixels like the benchmarks' (anti-aliased artwork, opaque and translucent
destinations, text coverage, a stretch to twice the size). The driver runs
under qemu-arm, which logs each block of instructions it translates (the
disassembly) and each time a block runs; the instructions run inside the
routine, over the pixels of the row, give the instructions per pixel of
each routine's loops in either form, every path taken as often as the data
takes it. Usage: bench/neon_loops.py [--pixels N]
"""
import argparse
import collections
import os
import re
import subprocess
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(TOP, "src", "gfx", "pixelops_neon.cpp")

# The phases of the driver, in order: (routine, what it does).
PHASES = [
    ("OverRow", "source-over onto opaque pixels"),
    ("OverRow", "source-over onto translucent pixels"),
    ("OverRow", "faded blit (global alpha) onto opaque pixels"),
    ("FillOverRow", "source-over of one colour onto opaque pixels"),
    ("FillWords", "fill with one colour"),
    ("LaneFillRow", "multiply fill"),
    ("VerticalMix", "stretch: vertical mix"),
    ("HorizontalMix", "stretch: horizontal mix (2x)"),
    ("Cover", "coverage blend of text onto opaque pixels"),
]

DRIVER = r"""
#include <cstdlib>
#include <random>
#include <vector>
#include "gfx/pixelops_kernels.h"
using namespace pixelops;
__attribute__((noinline)) void Mark(int k) { asm volatile("" ::"r"(k) : "memory"); }
int main(int argc, char** argv) {
  const int n = argc > 1 ? atoi(argv[1]) : 4096;
  std::mt19937 rng(1);
  auto artwork = [&] { uint32_t r = rng() % 10, a = r < 4 ? 0 : (r < 8 ? 255 : rng() & 255);
                       return (rng() & 0xFFFFFFu) | a << 24; };
  std::vector<uint32_t> s(n), opaque(n), any(n), out(n), c(n + 64), mask(n / 8 + 2);
  std::vector<int32_t> i0(n), i1(n);
  std::vector<uint32_t> frac(n);
  for (int k = 0; k < n; ++k) {
    s[k] = artwork();
    opaque[k] = rng() | 0xFF000000u;
    any[k] = rng();
    c[k] = artwork();
    i0[k] = k / 2, i1[k] = k / 2 + 1, frac[k] = k & 1 ? 127 : 0;
  }
  for (auto& w : mask) {
    uint32_t v = 0;
    for (int k = 0; k < 8; ++k) { uint32_t r = rng() % 10; v |= (r < 5 ? 0 : r < 8 ? 4 : 1 + rng() % 3) << (4 * k); }
    w = v;
  }
  const uint32_t fw[8] = {0, 64 | 64 << 16, 128 | 128 << 16, 192 | 192 << 16, 255 | 255 << 16,
                          255 | 255 << 16, 255 | 255 << 16, 255 | 255 << 16};
  const lanefill mul{{0x99, 0x66, 0x33, 0xFF}, {0, 0, 0, 0}};
  const columns cols{i0.data(), i1.data(), frac.data()};
  std::vector<uint32_t> d = opaque;
  Mark(0); neon::OverRow(d.data(), s.data(), n, 255, false);
  d = any;
  Mark(1); neon::OverRow(d.data(), s.data(), n, 255, false);
  d = opaque;
  Mark(2); neon::OverRow(d.data(), s.data(), n, 128, true);
  d = opaque;
  Mark(3); neon::FillOverRow(d.data(), n, 0x80336699u, 0x80);
  Mark(4); neon::FillWords(d.data(), size_t(n), 0xFF336699u);
  d = opaque;
  Mark(5); neon::LaneFillRow(d.data(), n, mul);
  Mark(6); neon::VerticalMix(out.data(), s.data(), opaque.data(), n, 100);
  Mark(7); neon::HorizontalMix(out.data(), c.data(), cols, n);
  d = opaque;
  Mark(8); neon::Cover(d.data(), mask.data(), 0, n, 0xFFFFFFFFu, fw);
  Mark(9);
  return int(d[1] & 1) + int(out[3] & 1);
}
"""


def build(tmp, neon):
    src = os.path.join(tmp, "driver.cpp")
    with open(src, "w") as f:
        f.write(DRIVER)
    exe = os.path.join(tmp, "neon" if neon else "scalar")
    flags = ["-O3", "-std=c++17", "-static", "-D_FILE_OFFSET_BITS=64", "-I", os.path.join(TOP, "src")]
    # Only the routines' unit is built for NEON, as in the program.
    obj = exe + ".o"
    subprocess.run(["arm-linux-gnueabihf-g++"] + flags + (["-mfpu=neon"] if neon else []) + ["-c", SOURCE, "-o", obj],
                   check=True)
    subprocess.run(["arm-linux-gnueabihf-g++"] + flags + [src, obj, "-o", exe], check=True)
    return exe


def ranges(exe):
    """(start, end) of the routines' code (pixelops::neon::*)."""
    out = []
    nm = subprocess.run(["arm-linux-gnueabihf-nm", "-C", "-S", exe], check=True, capture_output=True, text=True)
    for line in nm.stdout.splitlines():
        f = line.split(None, 3)
        if len(f) == 4 and f[3].startswith("pixelops::neon::"):
            start = int(f[0], 16) & ~1
            out.append((start, start + int(f[1], 16)))
    return out


def count(exe, pixels):
    """Instructions run inside the routines in each phase of the driver."""
    log = exe + ".log"
    subprocess.run(["qemu-arm", "-d", "in_asm,exec,nochain", "-D", log, exe, str(pixels)], check=False)
    mark = int(subprocess.run(["arm-linux-gnueabihf-nm", exe], check=True, capture_output=True,
                              text=True).stdout.split("_Z4Marki")[0].splitlines()[-1].split()[0], 16) & ~1
    inside = ranges(exe)
    size, phase, totals = {}, -1, collections.Counter()
    block = None
    with open(log, errors="replace") as f:
        for line in f:
            ins = re.match(r"^0x([0-9a-f]+):\s", line)
            if ins:
                a = int(ins.group(1), 16)
                if block is None:
                    block = a
                    size[block] = 0
                size[block] += 1
                continue
            if not line.strip():
                block = None
                continue
            run = re.match(r"^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/", line)
            if run:
                pc = int(run.group(1), 16)
                if pc == mark:
                    phase += 1
                elif 0 <= phase < len(PHASES) and any(lo <= pc < hi for lo, hi in inside):
                    totals[phase] += size.get(pc, 0)
    os.remove(log)
    return totals


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pixels", type=int, default=4096)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        neon = count(build(tmp, True), args.pixels)
        scalar = count(build(tmp, False), args.pixels)
    print(f"{'routine':<14} {'NEON/px':>8} {'scalar/px':>9} {'ratio':>6}  case")
    worst = 0.0
    for k, (name, what) in enumerate(PHASES):
        n, s = neon[k] / args.pixels, scalar[k] / args.pixels
        ratio = n / s if s else float("nan")
        worst = max(worst, ratio)
        print(f"{name:<14} {n:>8.2f} {s:>9.2f} {ratio:>6.2f}  {what}")
    print(f"largest NEON/scalar ratio: {worst:.2f}")


if __name__ == "__main__":
    main()
