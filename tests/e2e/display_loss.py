#!/usr/bin/env python3
"""The display goes away while a file plays: the X server is killed, or the
Wayland compositor (weston) is. The program must end through its own way
out, with one line that names the display and exit code 1, and nothing else
on its standard error: under AddressSanitizer and ThreadSanitizer no report
of memory used after it was freed by the exit.

    display_loss.py --zoetra Z --fli ANIMATION --out DIR [--weston] [--runs N]

Exit status 0 when every run passes, 1 when one fails.
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
import zoetra_e2e as e2e
from zoetra_e2e import Failure, check


def run_once(args, name):
    session_type = e2e.WestonSession if args.weston else e2e.Session
    with session_type(name, args.zoetra, args.out) as s:
        # The sanitizers' reports belong in the log, and the program's end
        # must be its own, not the sanitizer's exit code (the suppressions of
        # third-party code that the run was given still hold).
        s.env["ASAN_OPTIONS"] = "abort_on_error=0:exitcode=66"
        s.env["TSAN_OPTIONS"] = os.environ.get("TSAN_OPTIONS", "") + ":exitcode=66"
        s.start(args.fli)
        s.wait_window(e2e.FRAME_TITLE, 30)
        time.sleep(1.0)  # playing: the playback thread reads and draws
        if args.weston:
            shown = s.env["WAYLAND_DISPLAY"]
            s.manager.kill()
            s.manager.wait(10)
            s.manager = None
        else:
            shown = s.display
            s.xvfb.kill()
            s.xvfb.wait(10)
            s.xvfb = None
        code = s.wait_exit(20)
        with open(s.log_path, "rb") as f:
            out = f.read()
        line = ("zoetra: the display %s closed its connection\n" % shown).encode()
        check(out == line, "its output should be the one line %r, not %r" % (line, out[:2000]))
        check(code == 1, "zoetra ended with exit code %s, not 1" % code)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zoetra", required=True)
    ap.add_argument("--fli", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--weston", action="store_true", help="on weston, a Wayland compositor, without X")
    ap.add_argument("--runs", type=int, default=3, help="runs one after the other (a race shows in some)")
    args = ap.parse_args()
    name = "display_loss" + ("_weston" if args.weston else "")
    for i in range(args.runs):
        try:
            run_once(args, "%s_%d" % (name, i + 1))
        except (Failure, OSError) as e:
            print("FAIL %s, run %d of %d: %s" % (name, i + 1, args.runs, e), file=sys.stderr)
            return 1
    print("ok %s (%d runs)" % (name, args.runs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
