#!/usr/bin/env python3
"""Instructions per pixel of the board's CPU pixel operations, ours against pixman's NEON paths.

Builds a small armhf driver (bench/board_vs_pixman.cpp) linking the armhf
build's pixel layer (build/armhf/libuicore.a, built here when missing) and
pixman 0.42 for armhf (the Debian packages libpixman-1-0:armhf and
libpixman-1-dev:armhf, downloaded with apt-get and unpacked into
build/board-bench/pixman for this benchmark only; the program never links
pixman). The driver runs each operation through the pixel layer (the forms
it picks at start-up, NEON on this CPU) and through pixman on premultiplied
copies of the same pixels, under qemu-arm -cpu cortex-a9; qemu logs each
block of instructions it translates and each run of one, which gives the
instructions run inside each measured call, every path as often as the
data takes it. Both sides must give the same pixels (ours premultiplied
against pixman's, within the rounding the two formats allow).

Prints one line per operation: name, ours and pixman's instructions per
pixel, and their ratio ("shrunk", a strong shrink, is reported only). Then
the lines of bench/board_scroll.py when that script exists.
Usage: bench/board_vs_pixman.py [--build-dir DIR]
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import threading

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DRIVER = os.path.join(TOP, "bench", "board_vs_pixman.cpp")
PACKAGES = ["libpixman-1-0:armhf", "libpixman-1-dev:armhf"]
TRIPLE = "arm-linux-gnueabihf"

# The largest difference of a channel allowed between our pixels
# (premultiplied) and pixman's: none for copies; a rounding of each format
# for the blends; pixman's 7-bit bilinear weights on top for the stretches.
TOLERANCE = {"copy": 0, "quarter_turn": 0, "stretch_up": 3, "shrink": 3, "turned_stretch": 3, "shrunk": 3}
BLEND_TOLERANCE = 2
REPORTED_ONLY = {"shrunk"}


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def pixel_layer(build_dir):
    """The armhf build's library, brought up to date."""
    if os.path.exists(os.path.join(build_dir, "build.ninja")):
        run(["cmake", "--build", build_dir, "--target", "uicore"], stdout=subprocess.DEVNULL)
    else:
        run(["bash", os.path.join(TOP, "scripts", "build.sh"), "armhf", "uicore"], stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "libuicore.a")


def pixman(work):
    """pixman's armhf headers and static library, downloaded once."""
    root = os.path.join(work, "pixman")
    lib = os.path.join(root, "usr", "lib", TRIPLE, "libpixman-1.a")
    if not os.path.exists(lib):
        debs = os.path.join(work, "debs")
        os.makedirs(debs, exist_ok=True)
        run(["apt-get", "download"] + PACKAGES, cwd=debs, stdout=subprocess.DEVNULL)
        for deb in sorted(glob.glob(os.path.join(debs, "libpixman-1-*_armhf.deb"))):
            run(["dpkg-deb", "-x", deb, root])
    return os.path.join(root, "usr", "include", "pixman-1"), lib


def build(work, library, include, lib):
    exe = os.path.join(work, "driver")
    run([TRIPLE + "-g++", "-O2", "-std=c++17", "-static", "-D_FILE_OFFSET_BITS=64", "-I", os.path.join(TOP, "src"),
         "-I", include, DRIVER, library, lib, "-lpthread", "-o", exe])
    return exe


def address(exe, symbol):
    nm = run([TRIPLE + "-nm", exe], capture_output=True, text=True).stdout
    for line in nm.splitlines():
        f = line.split()
        if len(f) == 3 and f[2] == symbol:
            return int(f[0], 16) & ~1
    raise SystemExit(f"{symbol} missing from the driver")


def count(exe, work):
    """The driver's report and the instructions run between each Begin() and
    the End() after it. qemu's log goes through a pipe: it is large."""
    begin, end = address(exe, "Begin"), address(exe, "End")
    fifo = os.path.join(work, "qemu.log")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    out = {}

    def drive():
        out["run"] = subprocess.run(["qemu-arm", "-cpu", "cortex-a9", "-d", "in_asm,exec,nochain", "-D", fifo, exe],
                                    capture_output=True, text=True)

    t = threading.Thread(target=drive)
    t.start()
    size, totals = {}, []
    block, inside = None, False
    ins = re.compile(r"0x([0-9a-f]+):\s")
    with open(fifo, errors="replace") as f:
        for line in f:
            if line.startswith("Trace "):
                pc = int(line.split("/", 2)[1], 16)
                if pc == begin:
                    totals.append(0)
                    inside = True
                elif pc == end:
                    inside = False
                if inside:
                    totals[-1] += size.get(pc, 0)
                continue
            m = ins.match(line)
            if m:
                if block is None:
                    block = int(m.group(1), 16)
                    size[block] = 0
                size[block] += 1
            elif not line.strip():
                block = None
    t.join()
    os.remove(fifo)
    r = out["run"]
    if r.returncode != 0:
        raise SystemExit(f"the driver failed ({r.returncode}): {r.stderr}")
    return r.stdout, totals


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default=os.path.join(TOP, "build", "armhf"), help="the armhf build (built if missing)")
    args = ap.parse_args()
    work = os.path.join(TOP, "build", "board-bench")
    os.makedirs(work, exist_ok=True)
    library = pixel_layer(os.path.abspath(args.build_dir))
    include, lib = pixman(work)
    report, totals = count(build(work, library, include, lib), work)
    ops = [line.split()[1:] for line in report.splitlines() if line.startswith("op ")]
    if len(totals) != 2 * len(ops):
        raise SystemExit(f"{len(totals)} measured calls for {len(ops)} operations")
    print(f"{'name':<17} {'ours':>7} {'pixman':>7} {'ratio':>6}")
    bad = []
    for k, (name, pixels, diff) in enumerate(ops):
        n = int(pixels)
        ours, theirs = totals[2 * k] / n, totals[2 * k + 1] / n
        note = "  (reported only)" if name in REPORTED_ONLY else ""
        print(f"{name:<17} {ours:>7.2f} {theirs:>7.2f} {ours / theirs:>6.2f}{note}")
        if int(diff) > TOLERANCE.get(name, BLEND_TOLERANCE):
            bad.append(f"{name}: pixels differ from pixman's by up to {diff}")
    scroll = os.path.join(TOP, "bench", "board_scroll.py")
    if os.path.exists(scroll):
        sys.stdout.flush()
        run([sys.executable, scroll])
    if bad:
        raise SystemExit("\n".join(bad))


if __name__ == "__main__":
    main()
