"""End-to-end runs of zoetra in a private X server (Xvfb), bare or under a
window manager (openbox, fluxbox, icewm, twm, xfwm4, kwin_x11, mutter), or on
a Wayland compositor shown in it (WestonSession: weston, sway, mutter, KWin).

A Session starts Xvfb on a display number that Xvfb picks itself, with wm
naming a manager also that manager on it (and waits until it manages the
screen), starts the
program with the SDL driver on it, drives it with xdotool (pointer and keys
through the XTEST extension, as a person's) and reads the screen with
ImageMagick's `import`. Pictures on the screen are compared with the frames
that `flicdump` decodes from the same animation, pixel for pixel.

Leaving a Session always stops the program, the window manager and the X
server; when it is left by a failure, the screen at that moment is saved as a
PNG under the output folder and its path printed.

Standard library only (ctypes for the one X request that xdotool cannot make).
"""

import contextlib
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = (1024, 768)
FRAME_TITLE = "ZYN - Animation Player"  # the main window's title
CLIENT = (320, 200)


def _tool(name):
    """Debian's copy of an ImageMagick tool (a stand-in earlier on PATH may differ)."""
    debian = os.path.join("/usr/bin", name)
    return debian if os.access(debian, os.X_OK) else shutil.which(name)


IMPORT = _tool("import")
CONVERT = _tool("convert")


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


def poll(pred, timeout, interval=0.05):
    """Calls pred until it returns a true value or timeout seconds have passed;
    returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = pred()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


# ---- pictures ----------------------------------------------------------------

class Picture:
    """An RGB picture, rows top-down, 3 bytes per pixel."""

    def __init__(self, width, height, rgb, raw=None):
        self.width, self.height, self.rgb = width, height, rgb
        self.raw = raw  # the PPM as read, for saving
        self.mask = None  # where it differs from an empty desktop, where it is not exact

    def crop(self, x, y, w, h):
        check(0 <= x and 0 <= y and x + w <= self.width and y + h <= self.height,
              "crop %dx%d+%d+%d outside the %dx%d screen" % (w, h, x, y, self.width, self.height))
        stride = 3 * self.width
        return b"".join(self.rgb[(y + r) * stride + 3 * x:(y + r) * stride + 3 * (x + w)] for r in range(h))

    def pixel(self, x, y):
        o = 3 * (y * self.width + x)
        return tuple(self.rgb[o:o + 3])


def parse_ppm(data):
    """A binary PPM (P6, maxval 255) as ImageMagick writes it."""
    fields, pos = [], 0
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    check(fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM: %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    rgb = data[pos:pos + 3 * width * height]
    check(len(rgb) == 3 * width * height, "short PPM")
    return Picture(width, height, rgb, data)


def uniform(rgb):
    """The one colour of an RGB byte string, or None when it holds several."""
    first = rgb[:3]
    return tuple(first) if rgb == first * (len(rgb) // 3) else None


class Frames:
    """The pictures of an animation as flicdump decodes them: position p
    (0 = frame 1) of the loop, as RGB bytes, top line first."""

    def __init__(self, flicdump, name):
        rects = subprocess.run([flicdump, "--frames", "1", "--rects", name], capture_output=True, timeout=30)
        check(rects.returncode == 0, "flicdump %s: %s" % (name, rects.stderr.decode(errors="replace")))
        _, _, self.width, self.height = (int(v) for v in rects.stdout.split())
        out = subprocess.run([flicdump, name], capture_output=True, timeout=60)
        check(out.returncode == 0, "flicdump %s failed" % name)
        pixels = self.width * self.height
        step = pixels + 768
        check(len(out.stdout) % step == 0, "flicdump wrote %d bytes" % len(out.stdout))
        steps = len(out.stdout) // step
        # The last step is the ring frame's result, frame 1 again: the loop is
        # the steps before it.
        self.pictures = []
        for k in range(steps - 1):
            block = out.stdout[k * step:(k + 1) * step]
            idx, pal = block[:pixels], block[pixels:]
            rgb = bytearray(3 * pixels)
            for c in range(3):
                rgb[c::3] = idx.translate(bytes(pal[c::3]))
            self.pictures.append(bytes(rgb))
        check(out.stdout[(steps - 1) * step:(steps - 1) * step + pixels] == out.stdout[:pixels],
              "the ring frame does not lead back to frame 1")
        self.index = {}
        for p, rgb in enumerate(self.pictures):
            self.index.setdefault(rgb, []).append(p)

    def __len__(self):
        return len(self.pictures)

    def positions(self, rgb):
        """The loop positions whose picture is rgb (empty when none is)."""
        return self.index.get(rgb, [])

    def follows(self, before, after, within):
        """True when some position of `after` comes 0 to `within` frames after
        some position of `before` in the loop."""
        n = len(self.pictures)
        return any((a - b) % n <= within for b in before for a in after)


# ---- the X server and the program --------------------------------------------

class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


SUBSTRUCTURE_REDIRECT = 1 << 20

# The window managers a Session can run: the command (HOME is the output
# folder) and whether it follows the desktop conventions (a check window on
# the root) or only the older rules every manager keeps (twm).
MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], True),
    "fluxbox": (["fluxbox"], True),
    "icewm": (["icewm"], True),
    "twm": (["twm"], False),
    # Xfce's, KDE's and GNOME's managers, each with a session bus of its own
    # (xfwm4 reads its settings through one), compositing off where it can
    # be: Xvfb has no GL to composite with.
    "xfwm4": (["dbus-run-session", "--", "xfwm4", "--compositor=off"], True),
    "kwin_x11": (["dbus-run-session", "--", "kwin_x11", "--replace"], True),
    "mutter_x11": (["dbus-run-session", "--", "mutter", "--x11", "--replace"], True),
}


_ignore_x_errors = None  # the harness's X error handler, kept alive


class _Xlib:
    """The few Xlib calls the harness makes itself."""

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        x11.XGetGeometry.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
            ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Errors are not fatal here: a manager that died leaves its check
        # window's id on the root window, and asking that window fails.
        global _ignore_x_errors
        if _ignore_x_errors is None:
            handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
            _ignore_x_errors = handler(lambda dpy, ev: 0)
            x11.XSetErrorHandler.argtypes = [handler]
            x11.XSetErrorHandler(_ignore_x_errors)
        self.x11 = x11

    def window_property(self, dpy, wid, name):
        """The first 32-bit value of a WINDOW property, or None."""
        x11 = self.x11
        atom = x11.XInternAtom(dpy, name, 0)
        rtype, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        rc = x11.XGetWindowProperty(dpy, wid, atom, 0, 1, 0, 33,  # XA_WINDOW
                                    ctypes.byref(rtype), ctypes.byref(fmt), ctypes.byref(count),
                                    ctypes.byref(after), ctypes.byref(data))
        value = None
        if rc == 0 and data.value:
            if fmt.value == 32 and count.value == 1:
                value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
            x11.XFree(data)
        return value


class Session:
    def __init__(self, name, zoetra, outdir, screen=SCREEN, wm=None):
        self.name, self.zoetra, self.outdir, self.screen = name, zoetra, outdir, screen
        self.wm = wm
        # How far a compositing manager's shadow reaches beyond a window:
        # mutter draws one around dialogs.
        self.shadow = 40 if wm == "mutter_x11" else 0
        # A compositing manager shows its own copy of each window (mutter
        # cannot do without); loaded, mutter was seen to leave that copy
        # stale for seconds, part of one frame and part of another, after
        # the window had changed (the window itself held the right picture).
        # The program's pictures are read from its window there.
        self.composites = wm == "mutter_x11"
        self.xvfb = self.app = self.manager = None
        self.display = None
        self.env = None
        self.last_shot = None
        os.makedirs(outdir, exist_ok=True)

    # -- start and stop
    def __enter__(self):
        r, w = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % self.screen,
                 "-nolisten", "tcp", "-br", "-noreset"],
                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(w)
            w = -1
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([r], [], [], 0.2)
                if ready:
                    chunk = os.read(r, 16)
                    if not chunk:
                        break
                    number += chunk
        finally:
            os.close(r)
            if w >= 0:
                os.close(w)
        if not number.strip():
            self._stop_xvfb()
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ)
        for var in ("WAYLAND_DISPLAY", "ZOETRA_DISPLAY", "SDL_VIDEODRIVER"):
            self.env.pop(var, None)
        self.env["DISPLAY"] = self.display
        self.env["ZOETRA_DISPLAY"] = "sdl"
        self.env["SDL_VIDEODRIVER"] = "x11"
        self.xenv = self.env  # what the X tools (xdotool) run with
        if self.wm:
            try:
                self._start_manager()
            except BaseException:
                self._stop_manager()
                self._stop_xvfb()
                raise
        return self

    def __exit__(self, etype, evalue, tb):
        if etype is not None and self.xvfb is not None:
            self.save_screen("failure")
        self.stop_app()
        self._stop_manager()
        self._stop_xvfb()
        return False

    def _stop_manager(self):
        if self.manager is not None:
            stop_process(self.manager, group=True)
            self.manager = None

    def _start_manager(self):
        """Starts the window manager self.wm with its stock settings and waits
        until it manages the screen: a manager that follows the desktop
        conventions names its check window on the root window, and that
        window names itself; any manager owns the selection WM_S0 or holds
        the redirect of the root window's structure."""
        command, conventions = MANAGERS[self.wm]
        # A home of its own: managers write their settings there, and runs
        # go side by side.
        home = os.path.join(self.outdir, "home", self.name)
        os.makedirs(home, exist_ok=True)
        env = dict(self.env)
        env["HOME"] = home
        if self.wm == "fluxbox":
            # Settings of its own: the stock style sets the wallpaper through
            # a program that is not there, which says so in a window of its
            # own.
            os.makedirs(os.path.join(home, ".fluxbox"), exist_ok=True)
            style = os.path.join(home, "fluxbox-style")
            for path, text in ((style, "background: none\n"),
                               (os.path.join(home, ".fluxbox", "overlay"), "background: none\n"),
                               (os.path.join(home, ".fluxbox", "init"),
                                "session.styleFile: %s\nsession.screen0.rootCommand:\nsession.configVersion: 13\n"
                                % style)):
                with open(path, "w") as f:
                    f.write(text)
        # A process group of its own: what the session bus starts for it
        # ends with it. What it says goes to a log of its own.
        log = os.path.join(self.outdir, "%s.%s.log" % (self.name, self.wm))
        with open(log, "wb") as out:
            self.manager = subprocess.Popen(command, env=env, start_new_session=True,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        xlib = _Xlib()
        with self._x_display() as (x11, dpy):
            root = x11.XDefaultRootWindow(dpy)

            def managing():
                check(self.manager.poll() is None, "%s ended at once (exit code %s, see %s)"
                      % (self.wm, self.manager.returncode, log))
                if conventions:
                    w = xlib.window_property(dpy, root, b"_NET_SUPPORTING_WM_CHECK")
                    return w is not None and xlib.window_property(dpy, w, b"_NET_SUPPORTING_WM_CHECK") == w
                if x11.XGetSelectionOwner(dpy, x11.XInternAtom(dpy, b"WM_S0", 0)):
                    return True
                attrs = _XWindowAttributes()
                return x11.XGetWindowAttributes(dpy, root, ctypes.byref(attrs)) and \
                    attrs.all_event_masks & SUBSTRUCTURE_REDIRECT
            check(poll(managing, 20), "%s does not manage the screen within 20 s" % self.wm)

    def _stop_xvfb(self):
        if self.xvfb is not None:
            stop_process(self.xvfb)
            self.xvfb = None

    def start(self, *args):
        self.log_path = os.path.join(self.outdir, self.name + ".log")
        self.log = open(self.log_path, "wb")
        self.app = subprocess.Popen([self.zoetra] + list(args), env=self.env, stdout=self.log,
                                    stderr=subprocess.STDOUT)
        return self.app

    def stop_app(self):
        if self.app is not None:
            stop_process(self.app)
            self.app = None
            self.log.close()

    def wait_exit(self, timeout):
        """The program's exit code, once it has ended by itself."""
        try:
            code = self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("zoetra is still running %.0f s later" % timeout)
        self.app = None
        self.log.close()
        return code

    def running(self):
        return self.app is not None and self.app.poll() is None

    # -- windows
    def xdotool(self, *args, check_rc=True):
        out = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.xenv, capture_output=True, timeout=10)
        if check_rc and out.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(map(str, args)), out.stderr.decode(errors="replace")))
        return out.stdout.decode()

    def windows(self):
        """The program's visible native windows, oldest first."""
        out = self.xdotool("search", "--onlyvisible", "--pid", self.app.pid, check_rc=False)
        return [int(w) for w in out.split()]

    def windows_named(self, title):
        out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title, check_rc=False)
        return [int(w) for w in out.split()]

    def wait_window(self, title, timeout=15):
        found = poll(lambda: self.windows_named(title), timeout)
        check(found, "no window %r within %.0f s" % (title, timeout))
        return found[0]

    def geometry(self, wid):
        """(x, y, width, height) of a native window's content on the screen
        (xdotool's getwindowgeometry counts a window manager's frame twice)."""
        with self._x_display() as (x11, dpy):
            root = x11.XDefaultRootWindow(dpy)
            x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
            gx, gy = ctypes.c_int(), ctypes.c_int()
            w, h, border, depth, groot = (ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(),
                                          ctypes.c_ulong())
            check(x11.XGetGeometry(dpy, wid, ctypes.byref(groot), ctypes.byref(gx), ctypes.byref(gy),
                                   ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)),
                  "no window %d" % wid)
            x11.XTranslateCoordinates(dpy, wid, root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
            return x.value, y.value, w.value, h.value

    def outer_geometry(self, wid):
        """(x, y, width, height) of the window with what a window manager put
        around it (its frame: the child of the root window that holds it,
        with that window's X border)."""
        with self._x_display() as (x11, dpy):
            outer = wid
            for _ in range(16):
                root, parent, children, count = (ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(),
                                                 ctypes.c_uint())
                if not x11.XQueryTree(dpy, outer, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                      ctypes.byref(count)):
                    break
                if children.value:
                    x11.XFree(children)
                if parent.value in (0, root.value):
                    break
                outer = parent.value
            groot = ctypes.c_ulong()
            gx, gy = ctypes.c_int(), ctypes.c_int()
            w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            check(x11.XGetGeometry(dpy, outer, ctypes.byref(groot), ctypes.byref(gx), ctypes.byref(gy),
                                   ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)),
                  "no window %d" % outer)
        x, y, cx, cy = self.geometry(outer)
        b = border.value
        return x - b, y - b, cx + 2 * b, cy + 2 * b

    @contextlib.contextmanager
    def _x_display(self):
        """(Xlib, a connection of the harness's own to the X server), closed
        after the block."""
        x11 = _Xlib().x11
        dpy = x11.XOpenDisplay(self.display.encode())
        check(dpy, "cannot open the X display")
        try:
            yield x11, dpy
        finally:
            x11.XCloseDisplay(dpy)

    def client_rect(self):
        """Where the main window's client area lies on the screen."""
        return client_rect(self.screen)

    def work_area(self):
        """(x, y, width, height) of what a manager's panels leave of the
        screen (_NET_WORKAREA), the whole screen where it tells nothing."""
        with self._x_display() as (x11, dpy):
            root = x11.XDefaultRootWindow(dpy)
            atom = x11.XInternAtom(dpy, b"_NET_WORKAREA", 0)
            rtype, fmt = ctypes.c_ulong(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            area = (0, 0) + tuple(self.screen)
            if x11.XGetWindowProperty(dpy, root, atom, 0, 4, 0, 6,  # XA_CARDINAL
                                      ctypes.byref(rtype), ctypes.byref(fmt), ctypes.byref(count),
                                      ctypes.byref(after), ctypes.byref(data)) == 0 and data.value:
                if fmt.value == 32 and count.value == 4:
                    v = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
                    area = (v[0], v[1], v[2], v[3])
                x11.XFree(data)
            return area

    def title(self, wid):
        return self.xdotool("getwindowname", wid, check_rc=False).rstrip("\n")

    # -- input
    def click(self, x, y):
        self.xdotool("mousemove", x, y, "click", 1)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def take_focus(self):
        """The keyboard goes nowhere, as when the window that had it goes
        away without a manager to give it on: the X input focus is None."""
        with self._x_display() as (x11, dpy):
            x11.XSetInputFocus(dpy, 0, 0, 0)  # None, RevertToNone, CurrentTime
            x11.XFlush(dpy)

    def move_aside(self, wid):
        """Moves the box `wid` off the main window where the desktop put it
        over it; True when it moved (here: never, the program places it)."""
        return False

    def close_request(self, wid):
        """What a window manager sends when the close control is used: the
        WM_PROTOCOLS client message WM_DELETE_WINDOW (xdotool's windowclose
        destroys the window and windowkill ends the client's connection
        instead; neither asks the program)."""
        with self._x_display() as (x11, dpy):
            ev = _XEvent()
            ev.xclient.type = 33  # ClientMessage
            ev.xclient.window = wid
            ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            ev.xclient.format = 32
            ev.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            ev.xclient.data[1] = 0  # CurrentTime
            check(x11.XSendEvent(dpy, wid, 0, 0, ctypes.byref(ev)) != 0, "XSendEvent failed")
            x11.XFlush(dpy)

    def maximise(self, wid):
        """What a pager or a window menu asks of the manager: the window's
        _NET_WM_STATE with both maximised states added, a client message to
        the root window."""
        with self._x_display() as (x11, dpy):
            root = x11.XDefaultRootWindow(dpy)
            ev = _XEvent()
            ev.xclient.type = 33  # ClientMessage
            ev.xclient.window = wid
            ev.xclient.message_type = x11.XInternAtom(dpy, b"_NET_WM_STATE", 0)
            ev.xclient.format = 32
            ev.xclient.data[0] = 1  # add
            ev.xclient.data[1] = x11.XInternAtom(dpy, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
            ev.xclient.data[2] = x11.XInternAtom(dpy, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
            ev.xclient.data[3] = 1  # from an application
            mask = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
            check(x11.XSendEvent(dpy, root, 0, mask, ctypes.byref(ev)) != 0, "XSendEvent failed")
            x11.XFlush(dpy)

    # -- the screen
    def shot(self):
        out = subprocess.run([IMPORT, "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                             capture_output=True, timeout=30)
        check(out.returncode == 0, "import: %s" % out.stderr.decode(errors="replace"))
        self.last_shot = parse_ppm(out.stdout)
        return self.last_shot

    def window_picture(self, wid):
        """What the window itself holds (X11), not the compositing manager's
        copy of it on the screen (see self.composites)."""
        out = subprocess.run([IMPORT, "-display", self.display, "-window", str(wid), "-depth", "8", "ppm:-"],
                             capture_output=True, timeout=30)
        check(out.returncode == 0, "import: %s" % out.stderr.decode(errors="replace"))
        return parse_ppm(out.stdout)

    def save_screen(self, what):
        """Saves the screen as it is now (or the last screenshot) as a PNG and
        prints its path."""
        path = os.path.join(self.outdir, "%s-%s.png" % (self.name, what))
        try:
            rc = subprocess.run([IMPORT, "-display", self.display, "-window", "root", path],
                                capture_output=True, timeout=30).returncode
            if rc != 0 and self.last_shot is not None:
                subprocess.run([CONVERT, "ppm:-", path], input=self.last_shot.raw, timeout=30)
            print("screenshot: %s" % path, file=sys.stderr if what == "failure" else sys.stdout)
            if what == "failure" and self.last_shot is not None and getattr(self, "compositor", None) == "sway":
                seen = os.path.join(self.outdir, "%s-%s-grim.png" % (self.name, what))
                subprocess.run([CONVERT, "ppm:-", seen], input=self.last_shot.raw, timeout=30)
                print("screenshot: %s" % seen, file=sys.stderr)
        except (OSError, subprocess.SubprocessError) as e:
            print("could not save the screen: %s" % e, file=sys.stderr)
        return path


# ---- weston, a Wayland compositor without X for the program ---------------------

WESTON_INI = """[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff203040
animation=none
close-animation=none
startup-animation=none
focus-animation=none
"""
MENU_WHITE = b"\xff\xff\xff"


# sway's own title bars and borders are left off, so that the program's
# windows (which sway still decorates, as far as they know) are found
# against the empty desktop as on weston.
SWAY_CONFIG = """output * bg #203040 solid_color
xwayland disable
default_border none
default_floating_border none
"""
BACKGROUND = (0x20, 0x30, 0x40)  # the empty desktop of weston and sway

# KWin's settings: no screen locker (it locks an idle session after some
# minutes), no action at the screen's corners and edges (the harness puts
# the pointer into corners), and Breeze, Debian's kwin-style-breeze, as
# KDE's own decoration. Its empty desktop is black: without Plasma's shell
# nothing draws a wallpaper.
KWINRC = """[ElectricBorders]
Bottom=None
BottomLeft=None
BottomRight=None
Left=None
Right=None
Top=None
TopLeft=None
TopRight=None

[Effect-overview]
BorderActivate=9

[Effect-windowview]
BorderActivateAll=9

[org.kde.kdecoration2]
library=org.kde.breeze
theme=Breeze
"""
KSCREENLOCKERRC = """[Daemon]
Autolock=false
LockOnResume=false
"""
KWIN_BACKGROUND = (0, 0, 0)


class WestonSession(Session):
    """Xvfb with a Wayland compositor on it (weston, sway, mutter or KWin):
    its X11 back-end shows its one output as a window that fills the X
    screen, so screenshots of the X screen show what it composes (sway's are
    taken with its own means, grim; KWin's X11 back-end draws its output
    into its X window, which `import` reads like weston's) and xdotool's
    pointer and keys (XTEST) reach it as a person's. The program runs as a
    Wayland client of it, without DISPLAY.

    KWin decorates the program's windows (Breeze's title bar above the
    menu bar, with the close button the harness clicks); the others leave
    that to the frame (weston, mutter) or are told to draw none (sway).

    Wayland tells no client where another's windows are: the program's
    windows are found on the screen, against the empty desktop. "main" is
    the frame window (its menu bar a white band across its top), "box" the
    one other window (the usage box or the About box), the part of the
    screen that differs from the empty desktop outside the main window."""

    def __init__(self, name, zoetra, outdir, screen=SCREEN, compositor="weston"):
        super().__init__(name, zoetra, outdir, screen, wm=compositor)
        self.compositor = compositor
        self.scratch = None  # a folder of the session's own, removed with it
        self.baseline = None
        self.baseline_file = None
        self.main_rect = None
        self.main_outer = None
        self.bus = None  # KWin's session bus (its address), for its scripts
        self.bus_file = None  # where KWin's session writes that address
        self.scripts = 0
        self.log_path_compositor = None
        # The compositor's own title bar above the frame (KWin's Breeze).
        self.decorates = compositor == "kwin"
        self.background = KWIN_BACKGROUND if compositor == "kwin" else BACKGROUND
        if compositor == "kwin":
            # The About box's outermost line is black, as KWin's desktop: on
            # the screen the box is found a pixel short on each side.
            self.shadow = 1

    def _compositor_command(self, home, socket):
        """The compositor's command line, the user it runs as (None: this
        one) and what its environment adds."""
        w, h = self.screen
        if self.compositor == "weston":
            ini = os.path.join(home, "weston.ini")
            with open(ini, "w") as f:
                f.write(WESTON_INI)
            return (["weston", "--backend=x11-backend.so", "--config=" + ini, "--socket=" + socket,
                     "--width=%d" % w, "--height=%d" % h], None, {})
        if self.compositor == "sway":
            # sway refuses to run as root: it runs as nobody, in a home and
            # a runtime folder of that user's; the pixman renderer, as
            # Xvfb has no GL.
            config = os.path.join(home, "sway.config")
            with open(config, "w") as f:
                f.write(SWAY_CONFIG)
            return (["sway", "--config", config], 65534,
                    {"WLR_BACKENDS": "x11", "WLR_RENDERER": "pixman", "WLR_X11_OUTPUTS": "1"})
        if self.compositor == "kwin":
            return self._kwin_command(home, socket)
        # mutter nested in X; its headless back-end has no seat (no
        # keyboard, no pointer), where the program rightly refuses to run.
        return (["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11",
                 "--wayland-display=" + socket], None, {"MUTTER_DEBUG_DUMMY_MODE_SPECS": "%dx%d" % (w, h)})

    def _kwin_command(self, home, socket):
        """kwin_wayland in X11 windowed mode on the Xvfb, with a session bus
        of its own whose address it writes into the home. Debian installs
        /usr/bin/kwin_wayland with the file capability cap_sys_resource,
        which exec refuses in a container without it: a copy of the binary
        without it (a plain copy leaves the extended attributes behind), in
        the session's scratch folder, made anew each run and removed with
        it. The copy keeps the name kwin_wayland: Qt's platform plugin of
        KWin's own checks it."""
        w, h = self.screen
        self.scratch = tempfile.mkdtemp(prefix="zoetra-e2e-kwin-")
        binary = os.path.join(self.scratch, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", binary)
        config = os.path.join(home, ".config")
        os.makedirs(config, exist_ok=True)
        for name, text in (("kwinrc", KWINRC), ("kscreenlockerrc", KSCREENLOCKERRC)):
            with open(os.path.join(config, name), "w") as f:
                f.write(text)
        self.bus_file = os.path.join(home, "bus")
        if os.path.exists(self.bus_file):
            os.remove(self.bus_file)
        return (["dbus-run-session", "--", "sh", "-c", 'printf %s "$DBUS_SESSION_BUS_ADDRESS" > "$0" && exec "$@"',
                 self.bus_file, binary, "--no-lockscreen", "--x11-display", self.display, "--socket", socket,
                 "--width", str(w), "--height", str(h)], None, {"XDG_CONFIG_HOME": config})

    def _kwin_ready(self):
        """KWin answers on its session bus and shows its output's window."""
        if self.bus is None:
            if not os.path.exists(self.bus_file):
                return False
            with open(self.bus_file) as f:
                self.bus = f.read().strip() or None
            if self.bus is None:
                return False
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                              "org.freedesktop.DBus.Introspectable.Introspect"],
                             env={"DBUS_SESSION_BUS_ADDRESS": self.bus, "PATH": os.environ.get("PATH", "")},
                             capture_output=True, timeout=10)
        if out.returncode != 0 or b"org.kde.kwin.Scripting" not in out.stdout:
            return False
        # Its output's window (named only by _NET_WM_NAME, which xdotool's
        # search does not read): a viewable child of the root window.
        with self._x_display() as (x11, dpy):
            root, parent, children, count = (ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint())
            if not x11.XQueryTree(dpy, x11.XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(children), ctypes.byref(count)):
                return False
            viewable = False
            if children.value:
                ids = ctypes.cast(children, ctypes.POINTER(ctypes.c_ulong))
                for k in range(count.value):
                    attrs = _XWindowAttributes()
                    if x11.XGetWindowAttributes(dpy, ids[k], ctypes.byref(attrs)) and attrs.map_state == 2:
                        viewable = True  # IsViewable
                x11.XFree(children)
            return viewable

    def _start_manager(self):
        """Starts the compositor (the Session's manager) and waits until it
        shows its desktop."""
        home = os.path.abspath(os.path.join(self.outdir, "home", self.name))
        if self.compositor == "sway":
            # A home that nobody can reach, wherever the build lies (a clone
            # in root's home is closed to other users).
            home = self.scratch = tempfile.mkdtemp(prefix="zoetra-e2e-sway-")
            os.chmod(home, 0o755)
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, exist_ok=True)
        os.chmod(runtime, 0o700)
        socket = "zoetra-e2e"
        for stale in os.listdir(runtime):
            path = os.path.join(runtime, stale)
            if not os.path.isdir(path):
                os.remove(path)
        command, user, extra = self._compositor_command(home, socket)
        if user is not None:
            for d in (home, runtime):
                os.chown(d, user, user)
            command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + command
        wenv = dict(self.xenv)
        wenv["HOME"] = home
        wenv["XDG_RUNTIME_DIR"] = runtime
        wenv.pop("WAYLAND_DISPLAY", None)
        wenv.update(extra)
        log = self.log_path_compositor = os.path.join(self.outdir, "%s.%s.log" % (self.name, self.compositor))
        with open(log, "wb") as out:
            self.manager = subprocess.Popen(command, env=wenv, start_new_session=True, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.STDOUT)
        # The program's side: Wayland only (root reaches the socket of a
        # compositor that runs as another user).
        self.xenv = dict(self.env)
        self.env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["WAYLAND_DISPLAY"] = socket
        self.env["HOME"] = home
        self.runtime, self.socket = runtime, socket
        first = [None]

        def ready():
            check(self.manager.poll() is None, "%s ended at once (see %s)" % (self.compositor, log))
            if self.compositor == "sway":
                # It names its socket itself (wayland-1, ...).
                named = sorted(f for f in os.listdir(runtime) if f.startswith("wayland-") and "." not in f)
                if not named:
                    return None
                self.socket = self.env["WAYLAND_DISPLAY"] = named[0]
            if not os.path.exists(os.path.join(runtime, self.socket)):
                return None
            if self.compositor == "kwin" and not self._kwin_ready():
                return None
            shot = self.shot()
            # Its output fills the screen with the desktop's background
            # (mutter's, a picture of its own, once two looks agree; KWin's
            # black, as Xvfb's own root is, once its window is there).
            if self.compositor != "mutter":
                return shot if shot.pixel(self.screen[0] // 2, self.screen[1] // 2) == self.background else None
            centre = shot.pixel(self.screen[0] // 2, self.screen[1] // 2)
            agreed = centre != (0, 0, 0) and centre == first[0]
            first[0] = centre
            return shot if agreed else None
        check(poll(ready, 20, 0.3), "%s does not show its desktop within 20 s" % self.compositor)
        # Weston's X11 back-end moves its pointer by the X pointer's steps,
        # from where it began (the output's top-left corner): both go into
        # that corner, where they stop alike, and then move as one.
        for corner in ((0, 0), (0, 0)):
            self.xdotool("mousemove", *corner)
            time.sleep(0.05)
        self.xdotool("mousemove", self.screen[0] - 1, self.screen[1] - 1)
        time.sleep(0.3)
        self.baseline = self.shot()

    def _stop_manager(self):
        super()._stop_manager()
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None

    def shot(self):
        """The screen, with the compositor's pointer (which it may draw into
        its output) out of the way in the bottom-right corner, where it was
        on the empty desktop."""
        self.xdotool("mousemove", self.screen[0] - 1, self.screen[1] - 1)
        time.sleep(0.02)  # a frame of the compositor's
        if self.compositor != "sway":
            shot = super().shot()
            if self.compositor == "mutter" and self.baseline is not None:
                # mutter dithers its desktop's gradient anew as it draws it
                # again: a pixel of it may differ by a step or two.
                if self.baseline_file is None:
                    self.baseline_file = os.path.join(self.outdir, self.name + ".baseline.ppm")
                    with open(self.baseline_file, "wb") as f:
                        f.write(self.baseline.raw)
                out = subprocess.run([CONVERT, "ppm:-", self.baseline_file, "-compose", "difference", "-composite",
                                      "-threshold", "3%", "-depth", "8", "ppm:-"],
                                     input=shot.raw, capture_output=True, timeout=30)
                check(out.returncode == 0, "convert: %s" % out.stderr.decode(errors="replace"))
                shot.mask = parse_ppm(out.stdout)
            return shot
        env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket, "PATH": os.environ.get("PATH", "")}
        png = subprocess.run(["grim", "-t", "ppm", "-"], env=env, capture_output=True, timeout=30)
        check(png.returncode == 0, "grim: %s" % png.stderr.decode(errors="replace"))
        self.last_shot = parse_ppm(png.stdout)
        return self.last_shot

    def swaymsg(self, *args):
        """A command to sway over its own socket."""
        env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket, "PATH": os.environ.get("PATH", "")}
        sockets = [f for f in os.listdir(self.runtime) if f.startswith("sway-ipc.")]
        check(sockets, "sway has no IPC socket")
        out = subprocess.run(["swaymsg", "-s", os.path.join(self.runtime, sockets[0])] + list(args), env=env,
                             capture_output=True, timeout=10)
        check(out.returncode == 0, "swaymsg %s: %s" % (" ".join(args), out.stdout.decode(errors="replace")))
        return out.stdout.decode(errors="replace")

    def kwin_script(self, body, timeout=5):
        """Runs JavaScript in KWin (its scripting over D-Bus, as a KDE
        script or the kwin console does): `body` sees `win`, the main
        window as KWin knows it, and `box`, another window of the program's
        (or null), and returns a string, which comes back through KWin's
        log."""
        check(self.bus, "KWin has no session bus")
        self.scripts += 1
        name = "zoetra-e2e-%d" % self.scripts
        mark = "zoetra-e2e-%d-%d:" % (os.getpid(), self.scripts)
        path = os.path.join(os.path.dirname(self.bus_file), name + ".js")
        with open(path, "w") as f:
            f.write("var win = null, box = null;\n"
                    "var all = workspace.clientList();\n"
                    "for (var i = 0; i < all.length; i++) if (all[i].caption == %r) win = all[i];\n"
                    "for (var i = 0; i < all.length; i++) if (all[i] != win) box = all[i];\n"
                    "print(%r + (win ? (function () { %s })() : 'no window'));\n" % (FRAME_TITLE, mark, body))
        env = {"DBUS_SESSION_BUS_ADDRESS": self.bus, "PATH": os.environ.get("PATH", "")}

        def call(method, *args):
            out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                                  "org.kde.kwin.Scripting." + method] + list(args),
                                 env=env, capture_output=True, timeout=10)
            check(out.returncode == 0, "KWin's %s: %s" % (method, out.stderr.decode(errors="replace")))
        call("loadScript", "string:" + path, "string:" + name)
        call("start")

        def answer():
            with open(self.log_path_compositor, "rb") as f:
                for line in f.read().decode(errors="replace").splitlines():
                    if mark in line:
                        return line.split(mark, 1)[1].strip()
            return None
        said = poll(answer, timeout)
        call("unloadScript", "string:" + name)
        check(said is not None, "KWin's script gave no answer within %.0f s" % timeout)
        check(said != "no window", "KWin knows no window %r" % FRAME_TITLE)
        return said

    # -- windows, found on the screen
    def _row_span(self, shot, y, x0, x1):
        """(first, last + 1) of the pixels x0..x1 of line y that differ from
        the empty desktop, or None."""
        stride = 3 * shot.width
        if shot.mask is not None:
            # What differs beyond the noise of a dithered desktop, as white.
            a = shot.mask.rgb[y * stride + 3 * x0:y * stride + 3 * x1]
            b = bytes(len(a))
        else:
            a = shot.rgb[y * stride + 3 * x0:y * stride + 3 * x1]
            b = self.baseline.rgb[y * stride + 3 * x0:y * stride + 3 * x1]
        if a == b:
            return None
        lo, hi = 0, len(a) // 3  # a common prefix of lo pixels; hi is the first differing at most
        while lo < hi:
            mid = (lo + hi) // 2
            if a[:3 * (mid + 1)] == b[:3 * (mid + 1)]:
                lo = mid + 1
            else:
                hi = mid
        first = lo
        lo, hi = 0, len(a) // 3
        while lo < hi:
            mid = (lo + hi) // 2
            if a[len(a) - 3 * (mid + 1):] == b[len(b) - 3 * (mid + 1):]:
                lo = mid + 1
            else:
                hi = mid
        return x0 + first, x0 + len(a) // 3 - lo

    def _find_main(self, shot):
        """The main window's menu bar and client area (x, y, width, height):
        a band of the menu bar's white, as wide as the window, over the
        client area (CLIENT high); inside a border of a few pixels where the
        frame or the compositor draws one, below a title bar where the frame
        draws its own (a compositor that decorates nothing). The bar spans
        the client area's width exactly: a picture caught while the program
        paints its frame (its border still the menu's white) or while the
        compositor still scales the window in is no window here. Gives
        (rect, the window with its border and its own title bar)."""
        w, h = shot.width, shot.height
        stride = 3 * w
        for y in range(h):
            span = self._row_span(shot, y, 0, w)
            if not span:
                continue
            line = shot.rgb[y * stride:(y + 1) * stride]
            # The bar: white from its left edge, the "File" item a few pixels
            # in (a compositor's tile around the window may differ from the
            # desktop further out); the window's border, if any, before it.
            at = line.find(MENU_WHITE * 6, 3 * span[0])
            while at >= 0 and at % 3:
                at = line.find(MENU_WHITE * 6, at + 1)
            if at < 0:
                continue
            x0 = at // 3
            b = 0
            while b < 4 and x0 - b - 1 >= 0 and self._row_span(shot, y, x0 - b - 1, x0 - b):
                b += 1
            right = x0 + 6
            while right < w and (line[3 * right:3 * right + 3] == MENU_WHITE or right - x0 < 60):
                right += 1
            cx = right - x0
            if cx != CLIENT[0]:
                continue
            # The bar's white down to its bottom line, then the client area.
            bar = 0
            while y + bar < h and shot.rgb[(y + bar) * stride + 3 * (x0 + 2):(y + bar) * stride + 3 * (x0 + 3)] \
                    == MENU_WHITE:
                bar += 1
            rect = (x0, y, cx, bar + 1 + cx * CLIENT[1] // CLIENT[0])
            # Above the bar, the frame's own title bar: lines of the window's
            # left column that differ from the desktop; or the compositor's
            # (KWin's, its corners rounded): lines above the bar that differ
            # from the desktop between its corners.
            top = y
            while b and top > 0 and self._row_span(shot, top - 1, x0 - b, x0 - b + 1):
                top -= 1
            while not b and self.decorates and top > 0 and y - top < 60 and \
                    self._row_span(shot, top - 1, x0 + 8, x0 + cx - 8):
                top -= 1
            return rect, (x0 - b, top, cx + 2 * b, y + rect[3] + b - top)
        return None, None

    def title_bar(self):
        """Where the frame's own title bar lies (x, y, width, height): the
        lines of the window above its menu bar, inside its border."""
        check(self.main_rect and self.main_outer, "the main window has not been found")
        x, y, cx, _ = self.main_rect
        ox, oy, _, _ = self.main_outer
        b = x - ox
        check(y - oy > b, "the main window has no title bar of its own")
        return x, oy + b, cx, y - oy - b

    def _main(self, shot):
        """The main window where it was last found, if the left end of its
        menu bar is still there (a compositor keeps a window where it put
        it; another may cover the rest), else found anew."""
        if self.main_rect:
            x, y, _, _ = self.main_rect
            stride = 3 * shot.width
            if 0 <= y < shot.height and 0 < x and shot.rgb[y * stride + 3 * x:y * stride + 3 * (x + 6)] == \
                    MENU_WHITE * 6 and shot.rgb[y * stride + 3 * (x - 1):y * stride + 3 * x] != MENU_WHITE:
                return self.main_rect
            # A box over the top of the window: its bottom line still there,
            # the empty desktop just left of it.
            ox, oy, ocx, ocy = self.main_outer or self.main_rect
            bottom = oy + ocy - 1
            if 0 < ox and 0 <= bottom < shot.height and self._row_span(shot, bottom, ox, ox + ocx) == \
                    (ox, ox + ocx) and not self._row_span(shot, bottom, ox - 1, ox):
                return self.main_rect
        # Found anew: only where a second look finds the window just as the
        # first (a compositor may still be drawing it in, the program still
        # painting it).
        found, outer = self._find_main(shot)
        if found and (found, outer) != (self.main_rect, self.main_outer):
            if self._find_main(self.shot()) != (found, outer):
                return None
        if found:
            self.main_rect, self.main_outer = found, outer
        return found

    def _box(self, shot, main):
        """The bounding box of what differs from the empty desktop outside
        the main window (of the largest run of lines that do), or None."""
        if main:
            main = self.main_outer or main
        runs, run = [], None
        for y in range(shot.height):
            if main and main[1] <= y < main[1] + main[3]:
                spans = [self._row_span(shot, y, 0, main[0]), self._row_span(shot, y, main[0] + main[2], shot.width)]
            else:
                spans = [self._row_span(shot, y, 0, shot.width)]
            spans = [sp for sp in spans if sp]
            if not spans:
                run = None
                continue
            if run is None:
                run = [1 << 30, y, -1, y]
                runs.append(run)
            run[0] = min([run[0]] + [sp[0] for sp in spans])
            run[2] = max([run[2]] + [sp[1] for sp in spans])
            run[3] = y + 1
        boxes = [(r[0], r[1], r[2] - r[0], r[3] - r[1]) for r in runs]
        boxes = [b for b in boxes if b[2] * b[3] >= 4000]  # not the pointer, nor a window's last traces
        return max(boxes, key=lambda b: b[2] * b[3]) if boxes else None

    def _windows(self):
        shot = self.shot()
        main = self._main(shot)
        return main, self._box(shot, main)

    def windows(self):
        main, box = self._windows()
        return [w for w, r in (("main", main), ("box", box)) if r]

    def windows_named(self, title):
        main, box = self._windows()
        if title == FRAME_TITLE:
            return ["main"] if main else []
        return ["box"] if box and not main else []

    def geometry(self, wid):
        main, box = self._windows()
        r = main if wid == "main" else box
        check(r, "no window %s on the screen" % wid)
        return r

    def outer_geometry(self, wid):
        return self.geometry(wid)

    def client_rect(self):
        check(self.main_rect, "the main window has not been found")
        x, y, cx, cy = self.main_rect
        client_cy = cx * CLIENT[1] // CLIENT[0]
        return x, y + cy - client_cy, cx, client_cy

    def close_request(self, wid):
        """A click on the close button of the compositor's title bar (KWin's
        Breeze: a square as high as the bar at its right end)."""
        if not self.decorates or wid != "main":
            raise Failure("%s offers no close control the harness can reach" % self.compositor)
        # Where it was last found (a box may cover its menu bar now).
        check(self.windows_named(FRAME_TITLE) and self.main_outer, "the main window is not on the screen")
        x, y, cx, _ = self.main_rect
        top = self.main_outer[1]
        check(y - top >= 16, "the main window has no title bar of the compositor's above it")
        th = y - top
        at = (x + cx - th // 2, top + th // 2)
        box = self._box(self.last_shot, self.main_rect)
        if box:
            bx, by, bw, bh = box
            m = self.shadow
            check(not (bx - m <= at[0] < bx + bw + m and by - m <= at[1] < by + bh + m),
                  "the close button of the main window's title bar lies under the box at %dx%d+%d+%d"
                  % (bw, bh, bx, by))
        self.click(*at)
        # Away again, out of the button's tooltip.
        self.xdotool("mousemove", self.screen[0] - 1, self.screen[1] - 1)

    def move_aside(self, wid):
        """sway floats a box (a window of one size) in the middle of the
        screen, over the main window, KWin centres it over its owner, and
        weston may put it over the main picture's top right: as a person
        would drag it, the box goes out of the way (on sway the box that has
        the keyboard, to the top-left corner). True when it moved."""
        if self.compositor not in ("sway", "kwin", "weston"):
            return False
        before = self.geometry(wid)
        if self.compositor == "sway":
            self.swaymsg("[con_id=__focused__]", "move", "position", "0", "0")
        elif self.compositor == "weston":
            # weston's own move, the box dragged with Super held: over the
            # lower left of the main picture, which keeps its top lines and
            # its top right free.
            x, y, w, h = before
            cx, cy, _, _ = self.client_rect()
            dx, dy = cx + 100 - w - x, cy + 40 - y
            self.xdotool("mousemove", x + w // 2, y + h // 2)
            self.xdotool("keydown", "super")
            self.xdotool("mousedown", 1)
            for k in range(1, 11):
                self.xdotool("mousemove", x + w // 2 + dx * k // 10, y + h // 2 + dy * k // 10)
                time.sleep(0.03)
            self.xdotool("mouseup", 1)
            self.xdotool("keyup", "super")
        else:
            # KWin centres it over its owner: into the bottom-right corner,
            # which leaves the main window's title bar and the top of its
            # picture free.
            self.kwin_script("if (!box) return 'no box'; var g = box.frameGeometry;"
                             " box.frameGeometry = {x: %d - g.width, y: %d - g.height, width: g.width,"
                             " height: g.height}; return 'moved';" % self.screen)
        return bool(poll(lambda: self.geometry(wid) != before, 5))


def client_rect(screen=SCREEN):
    """Where the centred 320 x 200 client area lies on the screen (top-down
    x, y, width, height): the host centres it with truncating division on the
    platform's bottom-up desktop."""
    cx, cy = screen
    x = int((cx - CLIENT[0]) / 2)
    y_bottom = int((cy - CLIENT[1]) / 2)
    return x, cy - (y_bottom + CLIENT[1]), CLIENT[0], CLIENT[1]


def stop_process(proc, group=False):
    """Ends a process that this harness started, by its id; with group, the
    process group it leads (started with start_new_session) too."""
    def send(sig):
        try:
            if group:
                os.killpg(proc.pid, sig)
            else:
                proc.send_signal(sig)
        except ProcessLookupError:
            pass
    if proc.poll() is None or group:
        send(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            send(signal.SIGKILL)
            proc.wait(5)
        if group:
            # What the leader left behind in its group.
            time.sleep(0.05)
            send(signal.SIGKILL)
