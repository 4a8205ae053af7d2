#!/usr/bin/env python3
"""Millions of ARM instructions per frame of the scrolled licence page, on the board's CPU.

Builds the armhf driver bench/boardscroll.cpp (the Component Versions page as
the service menu shows it, its licence text scrolled by 600, 20 and 1 px a
frame, 12 frames a step between count marks) and a small qemu plugin
(bench/insncount.c), runs the driver under `qemu-arm -cpu cortex-a9` and
prints one line per step, `scroll_<step> <M>`, M the mean millions of
instructions a frame.

Only the CPU's work is counted: what the board's 2D engine does (the fills
and blits that the program hands it, run on this host by the software
stand-in host/gal2d.cpp) is left out. The plugin follows the main thread and,
from the entry of each engine operation (gco2D_Clear, gco2D_Blit,
gco2D_FilterBlitEx2) until its return to the caller, leaves the instructions
out; `--detail` prints what was left out and the functions that take the
most instructions to standard error.
Usage: bench/board_scroll.py [--build-dir DIR] [--detail]
"""
import argparse
import bisect
import os
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STEPS = (600, 20, 1)
FRAMES = 12
ENGINE = ("gco2D_Clear", "gco2D_Blit", "gco2D_FilterBlitEx2")
MARKS = ("boardscroll_CountOn", "boardscroll_CountOff")


def build_driver(build):
    if os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "--build", build, "--target", "boardscroll"], check=True,
                       stdout=subprocess.DEVNULL)
    else:
        subprocess.run(["bash", os.path.join(TOP, "scripts", "build.sh"), "armhf", "boardscroll"], check=True,
                       stdout=subprocess.DEVNULL)
    return os.path.join(build, "boardscroll")


def build_plugin(tmp):
    out = os.path.join(tmp, "insncount.so")
    subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-fvisibility=hidden", "-o", out,
                    os.path.join(TOP, "bench", "insncount.c")], check=True)
    return out


def symbols(exe, names):
    """Entry addresses of the functions named (C++ names without their arguments)."""
    nm = subprocess.run(["arm-linux-gnueabihf-nm", "-C", exe], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in nm.splitlines():
        f = line.split(None, 2)
        if len(f) == 3 and f[1] in "tTW":
            name = f[2].split("(")[0]
            if name in names:
                found[name] = int(f[0], 16) & ~1
    missing = [n for n in names if n not in found]
    if missing:
        sys.exit("board_scroll: symbols missing from the driver: " + ", ".join(missing))
    return found


def by_function(exe, prof):
    """(function, instructions over every counted frame), most first."""
    nm = subprocess.run(["arm-linux-gnueabihf-nm", "-C", "-n", exe], check=True, capture_output=True,
                        text=True).stdout
    starts = []
    for line in nm.splitlines():
        f = line.split(None, 2)
        if len(f) == 3 and f[1] in "tTW":
            starts.append((int(f[0], 16) & ~1, f[2]))
    starts.sort()
    totals = {}
    with open(prof) as f:
        for line in f:
            a, n = line.split()
            a = int(a, 16)
            k = bisect.bisect_right(starts, (a, "\uffff")) - 1
            name = starts[k][1] if k >= 0 else "?"
            totals[name] = totals.get(name, 0) + int(n)
    return sorted(totals.items(), key=lambda kv: -kv[1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default=os.path.join(TOP, "build", "armhf"))
    ap.add_argument("--detail", action="store_true")
    args = ap.parse_args()
    exe = build_driver(args.build_dir)
    with tempfile.TemporaryDirectory() as tmp:
        plugin = build_plugin(tmp)
        sym = symbols(exe, MARKS + ENGINE)
        cfg, out, prof = (os.path.join(tmp, n) for n in ("count.cfg", "count.out", "count.prof"))
        with open(cfg, "w") as f:
            f.write(f"on {sym[MARKS[0]]:x}\noff {sym[MARKS[1]]:x}\nout {out}\nprof {prof}\n")
            for name in ENGINE:
                f.write(f"skip {sym[name]:x}\n")
        env = dict(os.environ, UI_SOURCE_DIR=TOP, UI_BINARY_DIR=args.build_dir)
        run = subprocess.run(["qemu-arm", "-cpu", "cortex-a9", "-L", "/", "-plugin", f"{plugin},cfg={cfg}", exe],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0 or not os.path.exists(out):
            sys.stderr.write(run.stderr[-2000:])
            sys.exit(f"board_scroll: the driver failed ({run.returncode})")
        with open(out) as f:
            stretches = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
        top = by_function(exe, prof) if args.detail else []
    if len(stretches) != len(STEPS) * FRAMES:
        sys.exit(f"board_scroll: {len(stretches)} frames counted, {len(STEPS) * FRAMES} expected")
    detail = []
    for k, step in enumerate(STEPS):
        part = stretches[k * FRAMES:(k + 1) * FRAMES]
        counted = sum(c for c, _ in part) / FRAMES
        left = sum(e for _, e in part) / FRAMES
        print(f"scroll_{step} {counted / 1e6:.2f}")
        detail.append(f"step {step}: {counted / 1e6:.3f} M counted, {left / 1e6:.3f} M in the engine's "
                      f"operations left out, a frame")
    sys.stdout.flush()
    if args.detail:
        frames = len(STEPS) * FRAMES
        detail += [f"{n / frames / 1e6:8.3f} M a frame  {name}" for name, n in top[:15]]
        sys.stderr.write("\n".join(detail) + "\n")


if __name__ == "__main__":
    main()
