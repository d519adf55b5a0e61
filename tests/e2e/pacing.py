#!/usr/bin/env python3
"""Measures the pacing of zoetra in a real window: SDL on a private Xvfb.

    pacing.py --zoetra Z --flicdump F --fli ANIMATION [--frames N]

ANIMATION is the end-to-end tests' animation (build: tests/e2e/square.fli,
speed 10, so 125 ms per frame): every picture has a marker block in its
top-left corner whose colour names the frame. The script reads that one pixel
off the X server's screen in a tight loop (XGetImage through libX11, about
0.1 ms a read) and notes when it changes: the moment a frame reached the
screen. It prints the intervals between frames over N frames (default 300)
and how many frames were skipped or shown out of order.

A measurement, not a test: it is not registered with ctest.
"""

import argparse
import ctypes
import ctypes.util
import statistics
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
import zoetra_e2e as e2e


class Screen:
    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(ctypes.c_void_p)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(display.encode())
        e2e.check(self.dpy, "cannot open %s" % display)
        self.root = x11.XDefaultRootWindow(self.dpy)

    def pixel(self, x, y):
        """0xRRGGBB of one screen pixel (a 24-bit TrueColor screen)."""
        image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        e2e.check(image, "XGetImage failed")
        # XImage: int width, height, xoffset, format; char *data; ...
        data = ctypes.cast(image, ctypes.POINTER(ctypes.c_void_p))[2]
        value = ctypes.cast(data, ctypes.POINTER(ctypes.c_uint32))[0] & 0xFFFFFF
        self.x11.XFree(data)
        self.x11.XFree(image)
        return value

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zoetra", required=True)
    ap.add_argument("--flicdump", required=True)
    ap.add_argument("--fli", required=True)
    ap.add_argument("--frames", type=int, default=300)
    ap.add_argument("--out", default="/tmp/zoetra-pacing")
    args = ap.parse_args()

    frames = e2e.Frames(args.flicdump, args.fli)
    with open(args.fli, "rb") as f:
        speed = int.from_bytes(f.read(18)[16:18], "little", signed=True)
    nominal = int(speed * 12.5)  # the player's frame interval in ms
    marker = {}
    for p, rgb in enumerate(frames.pictures):
        o = 3 * (8 * frames.width + 8)
        marker[(rgb[o] << 16) | (rgb[o + 1] << 8) | rgb[o + 2]] = p
    e2e.check(len(marker) == len(frames), "the animation's markers are not all different")

    with e2e.Session("pacing", args.zoetra, args.out) as s:
        s.start(args.fli)
        s.wait_window("ZYN - Animation Player")
        cx, cy, _, _ = e2e.client_rect()
        screen = Screen(s.display)
        try:
            seen = []  # (time, position) at each change
            last = None
            reads = 0
            deadline = time.monotonic() + args.frames * max(nominal, 1) / 1000 * 2 + 10
            while len(seen) <= args.frames and time.monotonic() < deadline:
                value = screen.pixel(cx + 8, cy + 8)
                reads += 1
                if value != last:
                    last = value
                    if value in marker:
                        seen.append((time.monotonic(), marker[value]))
                time.sleep(0.0005)
        finally:
            screen.close()

    seen = seen[1:]  # the first is whatever was on the screen when the watch began
    n = len(frames)
    steps = [(b[1] - a[1]) % n for a, b in zip(seen, seen[1:])]
    intervals = [1000 * (b[0] - a[0]) for a, b in zip(seen, seen[1:])]
    e2e.check(intervals, "no frames seen")
    span = 1000 * (seen[-1][0] - seen[0][0])
    advanced = sum(steps)
    q = statistics.quantiles(intervals, n=20)
    print("frames seen: %d (%d intervals), pixel reads: %d (%.2f ms apart on average)"
          % (len(seen), len(intervals), reads, span / max(1, reads)))
    print("interval ms: mean %.2f, median %.2f, stdev %.2f, min %.2f, p5 %.2f, p95 %.2f, max %.2f"
          % (statistics.mean(intervals), statistics.median(intervals), statistics.pstdev(intervals),
             min(intervals), q[0], q[-1], max(intervals)))
    print("over the whole run: %.1f ms for %d frames = %.3f ms per frame (speed %d: %d ms)"
          % (span, advanced, span / max(1, advanced), speed, nominal))
    print("steps other than +1 (skipped or repeated frames): %d" % sum(1 for d in steps if d != 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
