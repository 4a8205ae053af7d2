#!/usr/bin/env python3
"""Instructions per pixel of the pixel layer on 32-bit ARM, with NEON and in the portable forms.

Builds the pixel layer (src/gfx/pixelops*.cpp) with the armhf cross compiler
as the program is built (the NEON units alone with -mfpu=neon) and links it
into a small driver that runs each operation once through the layer's own
entry points over pixels like the benchmarks' (anti-aliased artwork, opaque
and translucent destinations, text coverage, turns and stretches). The
driver runs twice under qemu-arm: as the board runs it (NEON) and with the
vector forms off (LimitVectorForms(0)), which takes the portable forms that a
processor without NEON runs. qemu logs each block of instructions it
translates and each time a block runs; the instructions run between two
marks of the driver, over the pixels of the operation, give the
instructions per pixel of each operation, every path taken as often as the
data takes it (the C library's copies included). Usage:
bench/neon_loops.py [--side N] (operations over N x N pixels, 64 by default)
"""
import argparse
import collections
import os
import re
import subprocess
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GFX = os.path.join(TOP, "src", "gfx")

# The phases of the driver, in order: (name, what it does).
PHASES = [
    ("over_opaque", "source-over onto opaque pixels"),
    ("over_translucent", "source-over onto translucent pixels"),
    ("faded", "faded blit (global alpha 128) onto opaque pixels"),
    ("fill_over", "source-over of one colour onto opaque pixels"),
    ("fill", "fill with one colour"),
    ("fill_multiply", "multiply fill"),
    ("text_random", "coverage blend of a random mask onto opaque pixels"),
    ("quarter_turn", "copy turned a quarter"),
    ("copy", "copy into a wider screen"),
    ("stretch_up", "bilinear stretch to twice the size (copy)"),
    ("shrink", "bilinear shrink to half the size (copy)"),
    ("turned_stretch", "bilinear stretch to twice the size, turned a quarter (copy)"),
    ("stretch_over", "bilinear stretch to twice the size, source-over onto opaque"),
]

DRIVER = r"""
#include <cstdlib>
#include <random>
#include <vector>
#include "gfx/pixelops.h"
using namespace pixelops;
__attribute__((noinline)) void Mark(int k) { asm volatile("" ::"r"(k) : "memory"); }
int main(int argc, char** argv) {
  const int side = atoi(argv[1]), n = side * side, screen = 4 * side;
  LimitVectorForms(atoi(argv[2]));
  std::mt19937 rng(1);
  auto artwork = [&] { uint32_t r = rng() % 10, a = r < 4 ? 0 : (r < 8 ? 255 : rng() & 255);
                       return (rng() & 0xFFFFFFu) | a << 24; };
  std::vector<uint32_t> s(4 * n), opaque(size_t(screen) * side), any(size_t(screen) * side), mask(n / 8 + 2);
  for (auto& p : s) p = artwork();
  for (auto& p : opaque) p = rng() | 0xFF000000u;
  for (auto& p : any) p = rng();
  for (auto& w : mask) {
    uint32_t v = 0;
    for (int k = 0; k < 8; ++k) { uint32_t r = rng() % 10; v |= (r < 5 ? 0 : r < 8 ? 4 : 1 + rng() % 3) << (4 * k); }
    w = v;
  }
  // Blocks of side x side pixels in a screen four times as wide.
  auto block = [&](int k, uint32_t op, uint32_t t, const std::vector<uint32_t>& onto, int sw, int sh, bool stretch,
                   uint32_t alpha) {
    std::vector<uint32_t> d = onto;
    const source from{s.data(), sw, {0, 0, sw, sh}, {0, 0, sw, sh}};
    Mark(k);
    if (stretch)
      StretchBlit(op, t, from, d.data(), screen, side, side, {0, 0, side, side}, alpha);
    else
      TransformBlit(op, t, from, d.data(), screen, side, side, {0, 0, side, side}, alpha);
    Mark(k + 1);
    return d[1];
  };
  uint32_t sum = 0;
  sum += block(0, 2, XF_NONE, opaque, side, side, false, 255);
  sum += block(2, 2, XF_NONE, any, side, side, false, 255);
  sum += block(4, 3, XF_NONE, opaque, side, side, false, 128);
  std::vector<uint32_t> d = opaque;
  Mark(6); Fill(2, 0x80336699u, d.data(), screen, side, side); Mark(7);
  Mark(8); Fill(1, 0xFF336699u, d.data(), screen, side, side); Mark(9);
  d = opaque;
  Mark(10); Fill(9, 0xFF996633u, d.data(), screen, side, side); Mark(11);
  d = opaque;
  Mark(12); CoverageBlend(3, 0xFFFFFFFFu, mask.data(), uint32_t(side / 8), 0, 0, d.data(), screen, side, side); Mark(13);
  sum += d[1];
  sum += block(14, 1, XF_CW, opaque, side, side, false, 255);
  sum += block(16, 1, XF_NONE, opaque, side, side, false, 255);
  sum += block(18, 1, XF_NONE, opaque, side / 2, side / 2, true, 255);
  sum += block(20, 1, XF_NONE, opaque, 2 * side, 2 * side, true, 255);
  sum += block(22, 1, XF_CW, opaque, side / 2, side / 2, true, 255);
  sum += block(24, 2, XF_NONE, opaque, side / 2, side / 2, true, 255);
  return int(sum & 1);
}
"""


def build(tmp):
    src = os.path.join(tmp, "driver.cpp")
    with open(src, "w") as f:
        f.write(DRIVER)
    exe = os.path.join(tmp, "driver")
    flags = ["-O2", "-std=c++17", "-static", "-D_FILE_OFFSET_BITS=64", "-I", os.path.join(TOP, "src")]
    objs = []
    for unit in sorted(os.listdir(GFX)):
        if not (unit.startswith("pixelops") and unit.endswith(".cpp")):
            continue
        obj = os.path.join(tmp, unit + ".o")
        # As the build does: -O3, and NEON for the NEON units alone.
        extra = ["-O3"] + (["-mfpu=neon"] if unit.startswith("pixelops_neon") else [])
        subprocess.run(["arm-linux-gnueabihf-g++"] + flags + extra + ["-c", os.path.join(GFX, unit), "-o", obj],
                       check=True)
        objs.append(obj)
    subprocess.run(["arm-linux-gnueabihf-g++"] + flags + [src] + objs + ["-o", exe], check=True)
    return exe


def count(exe, side, level):
    """Instructions run between each pair of marks of the driver."""
    log = exe + ".log"
    subprocess.run(["qemu-arm", "-cpu", "cortex-a9", "-d", "in_asm,exec,nochain", "-D", log, exe, str(side),
                    str(level)], check=False)
    mark = int(subprocess.run(["arm-linux-gnueabihf-nm", exe], check=True, capture_output=True,
                              text=True).stdout.split("_Z4Marki")[0].splitlines()[-1].split()[0], 16) & ~1
    size, marks, totals = {}, 0, collections.Counter()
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
                    marks += 1
                elif marks % 2 == 1:  # between Mark(2k) and Mark(2k + 1)
                    totals[marks // 2] += size.get(pc, 0)
    os.remove(log)
    return totals


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--side", type=int, default=64)
    args = ap.parse_args()
    pixels = args.side * args.side
    with tempfile.TemporaryDirectory() as tmp:
        exe = build(tmp)
        neon = count(exe, args.side, 2)
        portable = count(exe, args.side, 0)
    print(f"{'operation':<16} {'NEON/px':>8} {'portable/px':>11} {'ratio':>6}  case")
    worst = 0.0
    for k, (name, what) in enumerate(PHASES):
        n, p = neon[k] / pixels, portable[k] / pixels
        ratio = n / p if p else float("nan")
        worst = max(worst, ratio)
        print(f"{name:<16} {n:>8.2f} {p:>11.2f} {ratio:>6.2f}  {what}")
    print(f"largest NEON/portable ratio: {worst:.2f}")


if __name__ == "__main__":
    main()
