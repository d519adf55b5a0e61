#!/usr/bin/env python3
"""A close while a read of the animation does not return: zoetra plays a file
of a FUSE file system (stall_fs) whose reads past an offset stall, as on a
hung network mount, and Alt+F4 must still end it within about a second.

    stalled_read.py --zoetra Z --fs STALL_FS --fli ANIMATION --out DIR [--wm MANAGER] KIND

KIND signal: the file system lets a signal end the stalled read (EINTR); the
stop interrupts it and the program ends as after any close, saying nothing,
with the file system still serving (a read that the program made again would
stall again, and the program would have to leave without it, saying so).
KIND nothing: nothing ends the read; the program leaves without waiting for
it, saying so in one line, with exit code 0.
KIND first: the very first read stalls, and nothing ends it: no window shows,
after a second one line names the file, and SIGTERM closes every descriptor
at once (the process itself ends with the read, when the file system goes).
Exit status 0 when it passes, 1 when it fails, 77 when no FUSE file system can
be mounted here.
"""

import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
import zoetra_e2e as e2e
from zoetra_e2e import Failure, check

STALL_FROM = 50000  # past frame 1 and the first read-ahead
LINE = b"zoetra: a read of the animation does not return; leaving without waiting for it\n"
FIRST_LINE = b": its storage does not answer; the window shows once the first read returns (Ctrl+C ends the program)\n"
SKIP = 77


class Mount:
    """stall_fs on a fresh folder, serving a copy of the animation."""

    def __init__(self, fs, fli, kind):
        self.dir = tempfile.mkdtemp(prefix="zoetra-stall-")
        self.path = os.path.join(self.dir, os.path.basename(fli))
        stall_from, mode = (0, "nothing") if kind == "first" else (STALL_FROM, kind)
        self.proc = subprocess.Popen([fs, "--source", fli, "--from", str(stall_from), "--mode", mode, self.dir],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.mounted = e2e.poll(lambda: os.path.exists(self.path) or self.proc.poll() is not None, 10) \
            and self.proc.poll() is None

    def wait_held(self, timeout):
        """True once a read is held (the file system says "held")."""
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        return bool(ready) and self.proc.stdout.readline().strip() == b"held"

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()  # a held request ends with the file system
            self.proc.wait(5)
        subprocess.run(["fusermount3", "-u", "-z", self.dir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


def run_first(s, mount):
    s.start(mount.path)
    check(mount.wait_held(10), "the first read of the animation did not reach the file system within 10 s")
    time.sleep(1.5)  # past the second after which the program speaks
    check(not s.windows_named(e2e.FRAME_TITLE), "a window is shown while the first read stalls")
    with open(s.log_path, "rb") as f:
        out = f.read()
    want = mount.path.encode() + FIRST_LINE
    check(out == b"zoetra: " + want, "its output should be the one line %r, not %r" % (b"zoetra: " + want, out))
    pid = s.app.pid
    t0 = time.monotonic()
    s.app.terminate()
    check(e2e.poll(lambda: _left(pid), 5), "zoetra keeps its descriptors 5 s after SIGTERM")
    print("zoetra let its descriptors go %.2f s after SIGTERM" % (time.monotonic() - t0))
    mount.close()  # the held read ends with the file system, and the process with it
    code = s.wait_exit(10)
    check(code == -15, "zoetra ended with %s, not by SIGTERM" % code)


def run(args, s, mount):
    if args.kind == "first":
        run_first(s, mount)
        return
    s.start(mount.path)
    s.wait_window(e2e.FRAME_TITLE)
    check(mount.wait_held(10), "no read of the animation reached the stalled part within 10 s")
    time.sleep(0.3)  # the read has been waiting a while
    pid = s.app.pid
    t0 = time.monotonic()
    s.key("alt+F4")
    if args.kind == "signal":
        code = s.wait_exit(10)
        took = time.monotonic() - t0
        print("zoetra ended %.2f s after Alt+F4" % took)
        check(mount.proc.poll() is None,
              "the file system ended with the interrupted read (exit %s): the reader got no EINTR" % mount.proc.poll())
    else:
        # The thread in the read cannot end before the read does (FUSE waits
        # out a request it has handed on): the program has left once its
        # windows are gone and no thread but that one is left.
        check(e2e.poll(lambda: _left(pid), 10), "zoetra has not left 10 s after Alt+F4")
        took = time.monotonic() - t0
        check(not s.windows_named(e2e.FRAME_TITLE), "zoetra has left, but its window is still shown")
        print("zoetra left %.2f s after Alt+F4" % took)
        mount.close()  # the held read ends with the file system
        code = s.wait_exit(10)
    check(code == 0, "zoetra ended with exit code %s" % code)
    check(took < 3, "zoetra took %.1f s to end after Alt+F4" % took)
    with open(s.log_path, "rb") as f:
        out = f.read()
    if args.kind == "nothing":
        check(out == LINE, "its output should be the one line %r, not %r" % (LINE, out))
    else:
        check(out == b"", "it should say nothing, not %r" % out)


def _left(pid):
    """True once the process has closed its descriptors (but standard input,
    output and error) and at most one of its threads is alive."""
    alive = 0
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                alive += f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return True  # ended, or its table is gone
    return alive <= 1 and all(int(fd) <= 2 for fd in fds)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zoetra", required=True)
    ap.add_argument("--fs", required=True)
    ap.add_argument("--fli", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--wm", choices=sorted(e2e.MANAGERS), help="run it under this window manager")
    ap.add_argument("kind", choices=["signal", "nothing", "first"])
    args = ap.parse_args()
    name = (args.wm + "-" if args.wm else "") + "stalled_read_" + args.kind
    mount = Mount(args.fs, args.fli, args.kind)
    try:
        if not mount.mounted:
            err = mount.proc.stderr.read().decode(errors="replace") if mount.proc.poll() is not None else ""
            print("SKIP %s: no FUSE file system can be mounted here %s" % (name, err.strip()), file=sys.stderr)
            return SKIP
        with e2e.Session(name, args.zoetra, args.out, wm=args.wm) as session:
            try:
                run(args, session, mount)
            finally:
                mount.close()  # before the program is stopped: a held read keeps it
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print("FAIL %s: %s" % (name, e), file=sys.stderr)
        return 1
    finally:
        mount.close()
    print("ok %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
