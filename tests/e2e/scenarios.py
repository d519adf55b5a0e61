#!/usr/bin/env python3
"""End-to-end scenarios: zoetra in a real window (SDL on Xvfb), used as a
person would, checked on the screen against flicdump's frames.

    scenarios.py --zoetra Z --flicdump F --fli ANIMATION --out DIR SCENARIO

ANIMATION is a file whose pictures all differ (the tests' own animation);
the sample stored in the program is read through `flicdump '#302'`. With
ZOETRA_E2E_SHOTS=1 in the environment the screen is also saved at the
moments worth looking at. Exit status 0 when the scenario passes, 1 when it
fails (the screen is saved and its path printed).
"""

import argparse
import os
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
import zoetra_e2e as e2e
from zoetra_e2e import Failure, check, poll

USAGE_TITLE = "ZOETRA - 1.00"
TICK = 0.125  # both animations play at speed 10
# The About box in dialog units (its frame, the OK button's centre).
ABOUT_DU = (217, 142)
OK_CENTRE_DU = (90 + 38 / 2, 4 + 12 / 2)


class Run:
    def __init__(self, args, session):
        self.args, self.s = args, session
        self.keep = os.environ.get("ZOETRA_E2E_SHOTS") == "1"
        self._frames = {}
        self.frame = None  # the main window

    def frames(self, name):
        if name not in self._frames:
            self._frames[name] = e2e.Frames(self.args.flicdump, name)
        return self._frames[name]

    def moment(self, what):
        if self.keep:
            self.s.save_screen(what)

    # -- the main window and its client area
    def open_main(self):
        self.frame = self.s.wait_window(e2e.FRAME_TITLE)
        cx, cy, cw, ch = self.s.client_rect()
        # A manager may map its frame somewhere first and only then take the
        # place the program asks for (kwin_x11, under load): the last word
        # counts.
        poll(lambda: (lambda g: (g[0], g[1] + g[3], g[2]) == (cx, cy + ch, cw))(self.s.geometry(self.frame)), 3)
        x, y, w, h = self.s.geometry(self.frame)
        # The native window holds the menu bar and the client area below it.
        check((x, y + h, w) == (cx, cy + ch, cw),
              "main window at %dx%d+%d+%d, the client area should fill its lower %dx%d at +%d+%d"
              % (w, h, x, y, cw, ch, cx, cy))
        self.menu_bar = h - ch
        check(10 <= self.menu_bar <= 40, "menu bar %d pixels high" % self.menu_bar)
        return self.frame

    def client(self, rows=e2e.CLIENT[1], shot=None):
        """The top `rows` lines of the client area as it is on the screen, or
        the part (x, y, width, height) of it that `rows` gives instead; under
        a compositing manager as the main window holds it."""
        x, y, w, _ = self.s.client_rect()
        px, py, pw, ph = rows if isinstance(rows, tuple) else (0, 0, w, rows)
        if self.s.composites and self.frame:
            fx, fy, _, _ = self.s.geometry(self.frame)
            return self.s.window_picture(self.frame).crop(x - fx + px, y - fy + py, pw, ph)
        return (shot or self.s.shot()).crop(x + px, y + py, pw, ph)

    def shown(self, frames, rows=e2e.CLIENT[1]):
        """(picture, loop positions) of the client area's top `rows` lines
        (or the part that `rows` gives); no positions when they are not a
        frame of the animation."""
        rgb = self.client(rows)
        if rows == e2e.CLIENT[1]:
            return rgb, frames.positions(rgb)
        if isinstance(rows, tuple):
            px, py, pw, ph = rows
            stride = 3 * e2e.CLIENT[0]
            return rgb, [p for p, pic in enumerate(frames.pictures)
                         if all(pic[(py + r) * stride + 3 * px:(py + r) * stride + 3 * (px + pw)] ==
                                rgb[r * 3 * pw:(r + 1) * 3 * pw] for r in range(ph))]
        return rgb, [p for p, pic in enumerate(frames.pictures) if pic.startswith(rgb)]

    def uncovered(self, box):
        """The largest band of the client area that the window at `box` (x,
        y, width, height on the screen) leaves free, as the part (x, y,
        width, height) of the client area: the lines above it, below it, or
        the columns beside it; the whole client area when it lies apart."""
        cx, cy, cw, ch = self.s.client_rect()
        bx, by, bw, bh = box
        # The shadow that a compositing manager casts around the box.
        m = self.s.shadow
        bx, by, bw, bh = bx - m, by - m, bw + 2 * m, bh + 2 * m
        if bx >= cx + cw or bx + bw <= cx or by >= cy + ch or by + bh <= cy:
            return 0, 0, cw, ch
        bands = [(0, 0, cw, by - cy), (0, by + bh - cy, cw, cy + ch - (by + bh)),
                 (0, 0, bx - cx, ch), (bx + bw - cx, 0, cx + cw - (bx + bw), ch)]
        bands = [(max(0, x), max(0, y), min(cw, w), min(ch, h)) for x, y, w, h in bands if w > 0 and h > 0]
        return max(bands, key=lambda b: b[2] * b[3]) if bands else (0, 0, 0, 0)

    def wait_frame(self, frames, rows=e2e.CLIENT[1], timeout=10):
        """Waits until the client area shows a frame; (picture, positions)."""
        last = [None]

        def showing():
            last[0] = self.shown(frames, rows)
            return last[0][1]
        check(poll(showing, timeout), "the client area does not show a frame of the animation")
        return last[0]

    def wait_change(self, frames, before, rows=e2e.CLIENT[1], timeout=4):
        """Waits until the client area shows another frame than `before`."""
        last = [None]

        def changed():
            rgb, pos = last[0] = self.shown(frames, rows)
            return pos and rgb != before
        check(poll(changed, timeout), "the picture does not change within %.0f s" % timeout)
        return last[0]

    def wait_still(self, frames, rows=e2e.CLIENT[1], timeout=10):
        """Waits until the client area (or its part `rows`) holds one frame
        of the animation in two looks at least two ticks apart (every frame
        of the tests' animation differs: a player that plays would have
        changed it); (picture, positions). How soon a player pauses after
        the click or the key depends on the machine's load, not on the
        player."""
        last = [None, 0.0]

        def held():
            t = time.monotonic()
            rgb, pos = self.shown(frames, rows)
            if not pos:
                last[0] = None
                return None
            if last[0] is None or last[0][0] != rgb:
                last[0], last[1] = (rgb, pos), t
                return None
            return last[0] if t - last[1] >= 2 * TICK else None
        found = poll(held, timeout)
        check(found, "the picture does not stop within %.0f s" % timeout)
        return found

    def check_playing(self, frames):
        rgb, pos = self.wait_frame(frames)
        rgb2, pos2 = self.wait_change(frames, rgb, timeout=3)
        check(frames.follows(pos, pos2, 12), "the frames do not follow in order (%s, then %s)" % (pos, pos2))
        return rgb2, pos2

    def check_still(self, frames, rgb, seconds, rows=e2e.CLIENT[1]):
        """The client area keeps showing `rgb` for `seconds`."""
        deadline = time.monotonic() + seconds
        shots = 0
        while time.monotonic() < deadline or shots < 3:
            now, _ = self.shown(frames, rows)
            check(now == rgb, "the picture changed while the player should be paused")
            shots += 1
            time.sleep(0.1)

    # -- menus and the About box
    def open_menu(self):
        """Opens "File" on the menu bar with the mouse."""
        x, y, _, _ = self.s.geometry(self.frame)
        mb = self.menu_bar
        # The pull-down opens just below the bar, over the client area's top
        # left, where the tests' animation never changes.
        under = (x + 20, y + mb + 4, 100, 2 * mb - 8)
        before = self.s.shot().crop(*under)
        self.s.click(x + 18, y + mb // 2)
        check(poll(lambda: self.s.shot().crop(*under) != before, 5), "the File menu does not open")
        time.sleep(0.1)
        self.moment("menu")

    def menu(self, item):
        """Chooses "File" on the menu bar, then item 0 (About...) or 1 (Exit)
        of its pull-down, with the mouse."""
        x, y, _, _ = self.s.geometry(self.frame)
        mb = self.menu_bar
        self.open_menu()
        # Its items are about as high as the bar.
        self.s.click(x + 40, y + mb + item * mb + mb // 2 + 2)

    def wait_about(self):
        def new_window():
            others = [w for w in self.s.windows() if w != self.frame]
            return others[0] if others else None
        about = poll(new_window, 10)
        check(about, "no About box within 10 s")
        return about

    def wait_closed(self, wid):
        check(poll(lambda: wid not in self.s.windows(), 10), "the About box does not close")

    def watch_about(self, about, sample, paused, rows, seconds):
        """Watches the screen while the About box is open, for `seconds` at
        least and until the box has shown three pictures, one of them holding
        the lower part of a frame of the sample exactly (the player item shows
        the frame's bottom-left part), or 6 s have passed. All along, the main
        client area's part `rows` must stay `paused`. Gives (number of
        pictures, whether the exact one was seen)."""
        x, y, w, h = self.s.geometry(about)
        seen, exact = set(), False
        bottoms = {pic[-3 * sample.width:]: pic for pic in sample.pictures}
        start = time.monotonic()
        while True:
            elapsed = time.monotonic() - start
            if elapsed >= 6 or (elapsed >= seconds and len(seen) >= 3 and exact):
                return len(seen), exact
            shot = self.s.shot()
            check(self.client(rows, shot) == paused,
                  "the main picture changed while the About box is open")
            crop = shot.crop(x, y, w, h)
            seen.add(crop)
            if not exact:
                exact = _holds_lower_part(crop, w, h, bottoms, sample.width, 32)
            time.sleep(0.1)

    def about_round(self, sample, opener, closer):
        """Opens the About box, checks that the main player is paused and the
        box's own player plays, closes it and checks that the main animation
        goes on from the frame where it stopped."""
        fli = self.frames(self.args.fli)
        self.check_playing(fli)
        opener()
        about = self.wait_about()
        box = self.s.outer_geometry(about)  # with a manager's title bar, if any
        rows = self.uncovered(box)  # the part of the client that the box leaves free
        if min(rows[2], rows[3]) < 16 and self.s.move_aside(about):
            box = self.s.outer_geometry(about)
            rows = self.uncovered(box)
        check(min(rows[2], rows[3]) >= 16, "the About box at %dx%d+%d+%d covers the main picture" % (box[2:] + box[:2]))
        paused, pos = self.wait_still(fli, rows)
        self.moment("about")
        pictures, exact = self.watch_about(about, sample, paused, rows, 1.5)
        check(pictures >= 3, "the About box's player shows %d picture(s) in 6 s" % pictures)
        check(exact, "the About box's player does not show a frame of the sample")
        # The player may go on as soon as the key or the click is sent: the
        # frames it may have played are counted from then, not from when a
        # look at the screen (slow on a loaded machine) first misses the box.
        t0 = time.monotonic()
        closer(about)
        self.wait_closed(about)
        after, pos2 = self.wait_change(fli, paused, timeout=3)
        ticks = (time.monotonic() - t0) / TICK
        check(fli.follows(pos, pos2, int(ticks) + 4),
              "after the About box the animation does not go on from frame %s (shows %s, %.1f ticks after the "
              "box was closed)" % (pos, pos2, ticks))

    def click_ok(self, about):
        x, y, w, h = self.s.geometry(about)
        self.s.click(round(x + w * OK_CENTRE_DU[0] / ABOUT_DU[0]),
                     round(y + h - h * OK_CENTRE_DU[1] / ABOUT_DU[1]))


def _holds_lower_part(crop, w, h, bottoms, fw, min_rows):
    """True when the picture `crop` (w x h) holds, somewhere, the bottom
    `min_rows` lines of one of the frames whose bottom line is a key of
    `bottoms`, at the same x in every line."""
    stride = 3 * w
    for y in range(h - 1, min_rows - 2, -1):
        line = crop[y * stride:(y + 1) * stride]
        for bottom, pic in bottoms.items():
            at = line.find(bottom)
            while at >= 0:
                if at % 3 == 0 and all(
                        crop[(y - r) * stride + at:(y - r) * stride + at + 3 * fw] ==
                        pic[len(pic) - (r + 1) * 3 * fw:len(pic) - r * 3 * fw] for r in range(1, min_rows)):
                    return True
                at = line.find(bottom, at + 1)
    return False


# ---- the scenarios -------------------------------------------------------------

def usage_box(r):
    """Without an argument: the usage box alone, then after Enter the frame
    window with the sample playing."""
    s = r.s
    s.start()
    box = s.wait_window(USAGE_TITLE)
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        check(s.windows() == [box], "the usage box is not alone (windows %s)" % s.windows())
        time.sleep(0.1)
    x, y, w, h = s.geometry(box)
    shot = s.shot()
    check(e2e.uniform(shot.crop(x, y, w, h)) is None, "the usage box is empty")
    r.moment("usage")
    s.key("Return")
    r.open_main()
    check(poll(lambda: box not in s.windows(), 10), "the usage box stays after Enter")
    r.check_playing(r.frames("#302"))
    r.moment("sample")


def with_file(r):
    """With a file: no usage box; the file's animation plays."""
    s = r.s
    s.start(r.args.fli)
    main = r.open_main()
    r.check_playing(r.frames(r.args.fli))
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        check(s.windows() == [main] and not s.windows_named(USAGE_TITLE),
              "another window besides the frame: %s" % s.windows())
        time.sleep(0.1)
    r.moment("file")


def click_pause(r):
    """A click pauses (the picture stays), a second click resumes."""
    s = r.s
    fli = r.frames(r.args.fli)
    s.start(r.args.fli)
    r.open_main()
    r.check_playing(fli)
    x, y, w, h = r.s.client_rect()
    s.click(x + w // 2, y + h - 30)
    paused, pos = r.wait_still(fli)
    r.check_still(fli, paused, 1.5)
    t0 = time.monotonic()  # before the click, as in about_round
    s.click(x + w // 2, y + h - 30)
    _, pos2 = r.wait_change(fli, paused, timeout=2)
    ticks = (time.monotonic() - t0) / TICK
    check(fli.follows(pos, pos2, int(ticks) + 4),
          "after the pause the animation does not go on (%s, then %s, %.1f ticks after the click)" % (pos, pos2, ticks))


def about_keys(r):
    """Ctrl+A opens the About box; Escape closes it, twice in a row (the
    keyboard comes back to the main window each time); Ctrl+A again, Enter
    closes it."""
    sample = r.frames("#302")
    r.s.start(r.args.fli)
    r.open_main()
    r.about_round(sample, lambda: r.s.key("ctrl+a"), lambda about: r.s.key("Escape"))
    r.about_round(sample, lambda: r.s.key("ctrl+a"), lambda about: r.s.key("Escape"))
    r.about_round(sample, lambda: r.s.key("ctrl+a"), lambda about: r.s.key("Return"))


def about_menu(r):
    """File > About... opens the About box; a click on OK closes it."""
    sample = r.frames("#302")
    r.s.start(r.args.fli)
    r.open_main()
    r.about_round(sample, lambda: r.menu(0), r.click_ok)


def menu_keys(r):
    """The menu by keyboard: F10, Down, Enter opens the About box; Alt held
    while F4 closes it leaves no menu open behind (Ctrl+A still works);
    Alt+F, x ends the program with exit code 0."""
    s = r.s
    sample = r.frames("#302")
    s.start(r.args.fli)
    r.open_main()
    r.check_playing(r.frames(r.args.fli))
    s.key("F10", "Down", "Return")
    about = r.wait_about()
    r.moment("about by keys")
    # A person holds Alt a while after the box has gone.
    s.xdotool("keydown", "alt")
    time.sleep(0.2)
    s.key("F4")
    r.wait_closed(about)
    time.sleep(0.4)
    s.xdotool("keyup", "alt")
    time.sleep(0.3)
    r.moment("after Alt+F4")
    r.about_round(sample, lambda: r.s.key("ctrl+a"), lambda box: r.s.key("Escape"))
    s.key("alt+f", "x")
    code = s.wait_exit(10)
    check(code == 0, "zoetra ended with exit code %s" % code)


def _ends_with_zero(r, how):
    r.s.start(r.args.fli)
    r.open_main()
    r.check_playing(r.frames(r.args.fli))
    how()
    code = r.s.wait_exit(10)
    check(code == 0, "zoetra ended with exit code %s" % code)


def exit_menu(r):
    """File > Exit ends the program with exit code 0."""
    _ends_with_zero(r, lambda: r.menu(1))


def exit_close(r):
    """The close control (the window manager's WM_DELETE_WINDOW request) ends
    the program with exit code 0."""
    _ends_with_zero(r, lambda: r.s.close_request(r.frame))


def exit_alt_f4(r):
    """Alt+F4 ends the program with exit code 0."""
    _ends_with_zero(r, lambda: r.s.key("alt+F4"))


def missing_file(r):
    """A missing file: the frame opens, its client area shows only the window
    background, no message box appears, and one line on standard error names
    the file and the reason."""
    s = r.s
    path = os.path.join(r.args.out, "no-such-animation.fli")
    s.start(path)
    main = r.open_main()
    # The window background (SYSCLR_WINDOW, white); a compositing manager may
    # show the window black for a moment before its first picture.
    colour = poll(lambda: e2e.uniform(r.client()) == (255, 255, 255) and (255, 255, 255), 5)
    check(colour, "the client area is not the window background alone (%s)" % (e2e.uniform(r.client()),))
    deadline = time.monotonic() + 1.5
    while time.monotonic() < deadline:
        check(e2e.uniform(r.client()) == colour, "the client area changes")
        check(s.windows() == [main], "another window besides the frame: %s" % s.windows())
        time.sleep(0.1)
    r.moment("missing")
    with open(s.log_path, "rb") as f:
        out = f.read()
    line = ("zoetra: %s: cannot open: no such file\n" % path).encode()
    check(out == line, "standard error should hold the one line %r, not %r" % (line, out))


def _about_over_main(r):
    """Opens the About box over the playing main window; (box, the box's
    top lines where they cover the main window, as a picture)."""
    s = r.s
    s.start(r.args.fli)
    r.open_main()
    r.check_playing(r.frames(r.args.fli))
    s.key("ctrl+a")
    about = r.wait_about()
    rows = r.uncovered(s.outer_geometry(about))
    if min(rows[2], rows[3]) < 16:
        s.move_aside(about)  # as about_round does: partly over the main window still
    time.sleep(0.3)
    return about, _box_title(r, about)


def _box_title(r, about):
    """The About box's title lines where they lie over the main window: they
    show only while the box is above it."""
    ax, ay, aw, _ = r.s.geometry(about)
    fx, _, fw, _ = r.s.geometry(r.frame)
    x0, x1 = max(ax, fx), min(ax + aw, fx + fw)
    check(x1 - x0 >= 40, "the About box does not overlap the main window")
    return r.s.shot().crop(x0, ay + 4, x1 - x0, 30)


def about_activate_owner(r):
    """A click on the main window while the About box is up (a window
    manager then activates and raises the main window) leaves the keyboard
    with the box and the box above the main window: Escape closes it."""
    s = r.s
    about, title = _about_over_main(r)
    cx, cy, cw, _ = r.s.client_rect()
    at = (cx + cw - 20, cy + 8)  # the main picture's top right, beside the box
    m = s.shadow

    def covered():
        bx, by, bw, bh = s.outer_geometry(about)
        return bx - m <= at[0] < bx + bw + m and by - m <= at[1] < by + bh + m
    if covered() and s.move_aside(about):
        time.sleep(0.3)
        title = _box_title(r, about)
    bx, by, bw, bh = s.outer_geometry(about)
    check(not covered(), "the About box at %dx%d+%d+%d covers the main picture's top right" % (bw, bh, bx, by))
    s.click(*at)
    time.sleep(0.5)
    r.moment("after the click on the main window")
    check(poll(lambda: _box_title(r, about) == title, 3), "the About box is no longer above the main window")
    check(about in s.windows(), "the About box is gone")
    s.key("Escape")
    r.wait_closed(about)
    r.check_playing(r.frames(r.args.fli))


def about_close_owner(r):
    """A close request on the main window while the About box is up does
    nothing (the owner of a modal box is disabled); once the box is closed,
    the same request ends the program with exit code 0."""
    s = r.s
    about, _ = _about_over_main(r)
    s.close_request(r.frame)
    time.sleep(1.0)
    check(s.running(), "zoetra ended on a close request to its disabled main window")
    check(about in s.windows(), "the About box is gone")
    s.key("Escape")
    r.wait_closed(about)
    r.check_playing(r.frames(r.args.fli))
    s.close_request(r.frame)
    code = s.wait_exit(10)
    check(code == 0, "zoetra ended with exit code %s" % code)


def menu_elsewhere(r):
    """A pull-down left open when the user clicks into another application
    (xlogo) closes, and the bar shows no selection: back in the window, Down
    and Enter pick nothing (no About box), and the picture plays on."""
    s = r.s
    fli = r.frames(r.args.fli)
    other = subprocess.Popen(["xlogo", "-geometry", "160x120+20+20"], env=s.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        check(poll(lambda: s.windows_named("xlogo"), 10), "no xlogo window")
        s.start(r.args.fli)
        r.open_main()
        r.check_playing(fli)
        _, _, w, _ = s.geometry(r.frame)
        # The window's own picture (mutter's copy of it on the screen was seen
        # to keep the selection for seconds after the window had dropped it).
        bar_before = s.window_picture(r.frame).crop(0, 0, w, r.menu_bar)
        r.open_menu()
        s.click(100, 80)  # into xlogo
        check(poll(lambda: s.window_picture(r.frame).crop(0, 0, w, r.menu_bar) == bar_before, 5),
              "the menu bar still shows a selection after a click into another application")
        r.moment("menu after a click elsewhere")
        cx, cy, cw, ch = s.client_rect()
        s.click(cx + cw - 20, cy + ch - 20)  # back: the click pauses the picture
        s.click(cx + cw - 20, cy + ch - 20)  # and resumes it
        s.key("Down", "Return")
        time.sleep(1.0)
        check(s.windows() == [r.frame], "a pull-down or a box is open: %s" % s.windows())
        r.check_playing(fli)
    finally:
        e2e.stop_process(other)


def _whole_picture(r, fli, what):
    """The main window shows its whole picture: the menu bar's white band
    with its item, and a frame of the animation filling the client area
    exactly (no part of it left black), which goes on playing."""
    if isinstance(r.s, e2e.WestonSession):
        r.s.main_rect = r.s.main_outer = None
    check(poll(lambda: r.s.windows_named(e2e.FRAME_TITLE), 5), "%s: the menu bar is not there" % what)
    try:
        r.check_playing(fli)
    except Failure as e:
        raise Failure("%s: %s" % (what, e))
    r.moment(what)


def _filled_beyond(r, what):
    """Where the main window's surface is larger than its picture (its
    place on the screen from the menu bar's top-left corner on), the rest
    of the screen is one colour: filled, with no part of an older picture."""
    s = r.s
    x, y, cx, cy = s.main_rect
    shot = s.shot()
    sw, sh = s.screen
    parts = [(x + cx, y, sw - x - cx, sh - y), (x, y + cy, cx, sh - y - cy)]
    colours = {e2e.uniform(shot.crop(*p)) for p in parts if p[2] > 0 and p[3] > 0}
    check(len(colours) == 1 and None not in colours,
          "%s: the surface beyond the picture is not filled with one colour (%s)" % (what, colours))


def compositor_resize(r):
    """The compositor gives the fixed-size main window other sizes than its
    own and takes them back: after each change the whole picture is there.
    sway tiles it into a larger space, floats it and tiles it again. KWin
    decorates it (its title bar alone above the menu bar), offers no
    maximise (no button) and refuses its "Window Maximize" and the restore
    (asked through KWin's scripting, which the shortcut and the window menu
    reach too): size and place kept; it makes it fullscreen (the picture at
    the top left, the rest of the screen filled) and puts it back, in its
    place and at its size."""
    s = r.s
    fli = r.frames(r.args.fli)
    s.start(r.args.fli)
    r.open_main()
    _whole_picture(r, fli, "as placed")
    if s.compositor == "sway":
        for state, what in (("enable", "floating"), ("disable", "tiled"), ("enable", "floating again")):
            s.swaymsg('[title="%s"]' % e2e.FRAME_TITLE, "floating", state)
            time.sleep(0.5)
            _whole_picture(r, fli, what)
        return
    check(s.compositor == "kwin", "no resize to ask of %s" % s.compositor)
    before = s.main_rect
    # KWin decorates it: its title bar alone above the menu bar (the frame
    # draws none of its own).
    above = before[1] - s.main_outer[1]
    check(16 <= above <= 45, "%d lines above the menu bar, not KWin's title bar alone" % above)
    told = s.kwin_script("return 'maximizable=' + win.maximizable + ' resizeable=' + win.resizeable;")
    check(told == "maximizable=false resizeable=false",
          "KWin offers to maximise or resize the fixed-size main window (%s)" % told)
    for state, what in (("true, true", "maximise asked"), ("false, false", "restore asked")):
        s.kwin_script("win.setMaximize(%s); return 'done';" % state)
        time.sleep(0.5)
        _whole_picture(r, fli, what)
        check(s.main_rect == before, "%s, the window went from %s to %s" % (what, before, s.main_rect))
    s.kwin_script("win.fullScreen = true; return 'done';")
    check(poll(lambda: s.kwin_script("return '' + win.fullScreen;") == "true", 3), "KWin keeps it windowed")
    time.sleep(0.5)
    _whole_picture(r, fli, "fullscreen")
    check(s.main_rect[:2] == (0, 0), "fullscreen, the menu bar is at %s" % (s.main_rect[:2],))
    _filled_beyond(r, "fullscreen")
    s.kwin_script("win.fullScreen = false; return 'done';")
    check(poll(lambda: s.kwin_script("return '' + win.fullScreen;") == "false", 3), "KWin keeps it fullscreen")
    time.sleep(0.5)
    _whole_picture(r, fli, "windowed again")
    check(s.main_rect == before, "windowed again, the window went from %s to %s" % (before, s.main_rect))


def maximise(r):
    """The window manager is asked to maximise the fixed-size main window
    (as fluxbox's window menu does): it keeps its size and place, and the
    whole picture."""
    s = r.s
    fli = r.frames(r.args.fli)
    s.start(r.args.fli)
    main = r.open_main()
    before = s.geometry(main)
    s.maximise(main)
    time.sleep(1)
    check(s.geometry(main) == before, "maximised, the window went from %s to %s" % (before, s.geometry(main)))
    _whole_picture(r, fli, "after maximise")


def manager_killed(r):
    """The window manager is killed while the program runs: the keyboard
    still reaches it (Ctrl+A opens the About box, Escape closes it), and
    once the keyboard has gone nowhere, a click into the window takes it, as
    on a bare server; a manager started again takes over, and
    Alt+F4 then ends the program."""
    s = r.s
    sample = r.frames("#302")
    s.start(r.args.fli)
    main = r.open_main()
    r.check_playing(r.frames(r.args.fli))
    e2e.stop_process(s.manager, group=True)
    s.manager = None
    time.sleep(0.5)
    r.moment("manager gone")
    r.about_round(sample, lambda: s.key("ctrl+a"), lambda about: s.key("Escape"))
    s.take_focus()
    x, y, w, _ = s.geometry(main)
    s.click(x + w - 10, y + r.menu_bar // 2)  # the menu bar right of its items
    r.about_round(sample, lambda: s.key("ctrl+a"), lambda about: s.key("Escape"))
    s._start_manager()
    time.sleep(0.5)
    r.about_round(sample, lambda: s.key("ctrl+a"), lambda about: s.key("Escape"))
    s.key("alt+F4")
    code = s.wait_exit(10)
    check(code == 0, "zoetra ended with exit code %s" % code)


def own_title_bar(r):
    """Where nobody decorates the window, the frame's own title bar: dragged,
    it moves the window with its picture; the system menu's Close, clicked,
    ends the program with exit code 0, as File > Exit does."""
    s = r.s
    fli = r.frames(r.args.fli)
    s.start(r.args.fli)
    r.open_main()
    r.check_playing(fli)
    tx, ty, tw, th = s.title_bar()
    check(10 <= th <= 40 and tw == e2e.CLIENT[0], "title bar %dx%d" % (tw, th))
    before = s.main_rect
    r.moment("title bar")
    # A press on the middle of the title bar, a move in steps, a release.
    s.xdotool("mousemove", tx + tw // 2, ty + th // 2)
    s.xdotool("mousedown", 1)
    for k in range(1, 11):
        s.xdotool("mousemove", tx + tw // 2 + 12 * k, ty + th // 2 + 8 * k)
        time.sleep(0.03)
    s.xdotool("mouseup", 1)
    s.main_rect = s.main_outer = None

    def moved():
        w = s.windows_named(e2e.FRAME_TITLE) and s.main_rect
        return w if w and w[:2] != before[:2] else None
    now = poll(moved, 5)
    check(now, "the window did not move (at %s)" % (s.main_rect,))
    check(abs(now[0] - (before[0] + 120)) <= 2 and abs(now[1] - (before[1] + 80)) <= 2,
          "the window moved from %s to %s, not by (+120, +80)" % (before[:2], now[:2]))
    r.check_playing(fli)
    r.moment("moved")
    # The system menu, from its button at the title bar's left end: its
    # Close is the item after the first line across the menu.
    tx, ty, tw, th = s.title_bar()
    s.click(tx + th // 2, ty + th // 2)
    time.sleep(0.3)
    shot = s.shot()
    stride = 3 * shot.width
    line = None
    for y in range(ty + th + 2, min(shot.height, ty + th + 200)):  # below the menu's own top edge
        row = shot.rgb[y * stride + 3 * (tx + 4):y * stride + 3 * (tx + 60)]
        if row == b"\0\0\0" * 56:
            line = y
            break
    check(line is not None, "no system menu below its button")
    r.moment("system menu")
    s.click(tx + 20, line + 4 + th // 2)
    code = s.wait_exit(10)
    check(code == 0, "zoetra ended with exit code %s" % code)


SCENARIOS = {f.__name__: f for f in (usage_box, with_file, click_pause, about_keys, about_menu, menu_keys,
                                      exit_menu, exit_close, exit_alt_f4, missing_file, about_activate_owner,
                                      about_close_owner, menu_elsewhere, own_title_bar, manager_killed,
                                      compositor_resize, maximise)}


def _refused(args, env, where):
    """Runs zoetra with `env` on a desktop it cannot use: it must end with
    exit code 1 well within a second; gives the lines of its standard error."""
    t0 = time.monotonic()
    try:
        out = subprocess.run([args.zoetra, args.fli], env=env, capture_output=True, timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("zoetra is still running 10 s later on %s" % where)
    spent = time.monotonic() - t0
    lines = out.stderr.decode(errors="replace").splitlines()
    check(out.returncode == 1, "exit code %d (%r)" % (out.returncode, lines))
    check(spent < 1.0, "it took %.2f s to end" % spent)
    return lines


def no_display(args):
    """DISPLAY names a display that no X server serves: one line on standard
    error that names it, exit code 1, well within a second. Needs no X
    server."""
    number = next(n for n in range(917, 1917) if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                  and not os.path.exists("/tmp/.X%d-lock" % n))
    env = {k: v for k, v in os.environ.items()
           if k not in ("WAYLAND_DISPLAY", "ZOETRA_DISPLAY", "SDL_VIDEODRIVER")}
    env["DISPLAY"] = ":%d" % number
    lines = _refused(args, env, "a display that cannot be opened")
    check(len(lines) == 1 and "cannot open display :%d" % number in lines[0],
          "standard error should be one line naming :%d, is %r" % (number, lines))


def no_seat(args):
    """A Wayland compositor without a seat (weston's headless back-end: no
    keyboard, no pointer): one line on standard error that says so, exit
    code 1, well within a second. Needs no X server."""
    home = os.path.abspath(os.path.join(args.out, "home", "no_seat"))
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, exist_ok=True)
    os.chmod(runtime, 0o700)
    socket = "zoetra-e2e-noseat"
    for stale in (socket, socket + ".lock"):
        if os.path.exists(os.path.join(runtime, stale)):
            os.remove(os.path.join(runtime, stale))
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "ZOETRA_DISPLAY", "SDL_VIDEODRIVER")}
    env["XDG_RUNTIME_DIR"] = runtime
    env["HOME"] = home
    with open(os.path.join(args.out, "no_seat.weston.log"), "wb") as log:
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"],
                                  env=env, start_new_session=True, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT)
    try:
        check(poll(lambda: weston.poll() is not None or os.path.exists(os.path.join(runtime, socket)), 20),
              "weston's headless back-end does not start within 20 s")
        check(weston.poll() is None, "weston ended at once")
        time.sleep(0.2)
        env["WAYLAND_DISPLAY"] = socket
        lines = _refused(args, env, "a compositor without a seat")
        check(len(lines) == 1 and "no seat" in lines[0] and socket in lines[0],
              "standard error should be one line that names %s and says it has no seat, is %r" % (socket, lines))
    finally:
        e2e.stop_process(weston, group=True)


# ---- pictures of any shape, high-density screens ----------------------------------

def wide_picture(r):
    """A 16,385 x 1 animation plays: the client area's bottom line shows the
    start of each picture as flicdump decodes it (the player draws from the
    lower-left corner), one after the other; the lines above stay the window
    background."""
    s = r.s
    wide = os.path.join(os.path.dirname(r.args.fli), "wide.fli")
    frames = r.frames(wide)
    check((frames.width, frames.height) == (16385, 1), "wide.fli is %d x %d" % (frames.width, frames.height))
    s.start(wide)
    r.open_main()
    x, y, w, h = r.s.client_rect()
    starts = {pic[:3 * w]: p for p, pic in enumerate(frames.pictures)}
    check(len(starts) == len(frames), "the pictures of wide.fli do not differ where they are shown")

    def bottom():
        shot = s.shot()
        return starts.get(shot.crop(x, y + h - 1, w, 1)), shot
    first = poll(lambda: bottom()[0] is not None, 10)
    check(first, "the client area's bottom line does not show a picture of the animation")
    before, shot = bottom()
    check(e2e.uniform(shot.crop(x, y, w, h - 1)) is not None, "the client area above the picture is not one colour")
    r.moment("wide")
    check(poll(lambda: bottom()[0] not in (None, before), 4), "the 16,385 x 1 animation does not play")


def _halved(crop, w, h):
    """The picture `crop` (w x h) with every 2 x 2 block made one pixel, or
    None when some block is not one colour."""
    stride = 3 * w
    rows = []
    for y in range(0, h, 2):
        line = crop[y * stride:(y + 1) * stride]
        if crop[(y + 1) * stride:(y + 2) * stride] != line:
            return None
        pixels = [line[i:i + 3] for i in range(0, stride, 6)]
        if b"".join(p + p for p in pixels) != line:
            return None
        rows.append(b"".join(pixels))
    return b"".join(rows)


def scale_two(r):
    """ZOETRA_SCALE=2: the whole desktop at twice the size. The main frame is
    640 pixels wide, centred on a desktop of half the screen; its client area
    shows the frames of the animation with every pixel as a 2 x 2 block, and
    they play."""
    s = r.s
    fli = r.frames(r.args.fli)
    s.env["ZOETRA_SCALE"] = "2"
    s.start(r.args.fli)
    main = s.wait_window(e2e.FRAME_TITLE)
    lx, ly, lw, lh = e2e.client_rect((e2e.SCREEN[0] // 2, e2e.SCREEN[1] // 2))
    cx, cy, cw, ch = 2 * lx, 2 * ly, 2 * lw, 2 * lh
    poll(lambda: (lambda g: (g[0], g[1] + g[3], g[2]) == (cx, cy + ch, cw))(s.geometry(main)), 3)  # as open_main
    x, y, w, h = s.geometry(main)
    check(w == 640, "the main frame is %d pixels wide" % w)
    check((x, y + h, w) == (cx, cy + ch, cw),
          "main window at %dx%d+%d+%d, the client area should fill its lower %dx%d at +%d+%d"
          % (w, h, x, y, cw, ch, cx, cy))
    check((h - ch) % 2 == 0 and 20 <= h - ch <= 80, "menu bar %d pixels high" % (h - ch))

    def shown():
        crop = s.shot().crop(cx, cy, cw, ch)
        half = _halved(crop, cw, ch)
        return half, (fli.positions(half) if half is not None else [])
    last = [None]

    def showing():
        last[0] = shown()
        return last[0][1]
    check(poll(showing, 10), "the client area does not show a frame of the animation in 2 x 2 pixels (%s)"
          % ("blocks of one colour" if last[0][0] is not None else "some 2 x 2 block is not one colour"))
    before = last[0][0]
    r.moment("scale 2")
    check(poll(lambda: showing() and last[0][0] != before, 4), "the picture does not change at scale 2")


def scale_two_small(r):
    """ZOETRA_SCALE=2 on a 640 x 480 screen: the whole frame, with what a
    manager puts around it above and below, lies on the screen where it can
    fit, else its title bar or its whole content does (its content
    fills the screen's width: a manager's side borders cannot fit beside it),
    and its client area shows the animation in 2 x 2 blocks."""
    s = r.s
    fli = r.frames(r.args.fli)
    s.env["ZOETRA_SCALE"] = "2"
    s.start(r.args.fli)
    main = s.wait_window(e2e.FRAME_TITLE)
    sw, sh = s.screen

    def whole():
        x, y, w, h = s.geometry(main)
        ox, oy, ow, oh = s.outer_geometry(main)
        if oh > s.work_area()[3]:
            # It cannot fit: beside the manager's panel (icewm's task bar
            # leaves 456 of the 480 lines, the frame needs 463), or at all
            # (KDE's Breeze title bar makes it 481 lines). Either its title
            # bar stays on the screen (the program's choice, and kwin's) or
            # its content (icewm keeps it inside its work area its own way);
            # the client's lines in view are checked below.
            return (ox, oy, ow, oh) if x >= 0 and x + w <= sw and y >= 0 and (oy >= 0 or y + h <= sh) else None
        return (ox, oy, ow, oh) if x >= 0 and x + w <= sw and oy >= 0 and oy + oh <= sh else None
    # A manager may place the frame after it is shown: the last word counts.
    time.sleep(0.5)
    check(poll(whole, 5), "the frame with its decorations at %dx%d+%d+%d is not wholly on the %dx%d screen"
          % (s.outer_geometry(main)[2:] + s.outer_geometry(main)[:2] + s.screen))
    x, y, w, h = s.geometry(main)
    check(w == 640 and h > 400, "the main window is %dx%d" % (w, h))
    cx, cy = x, y + h - 400
    # The lines of the client area above a manager's panel at the bottom of
    # the screen (fluxbox's tool bar stays in front of windows).
    rows = min(400, s.work_area()[3] - cy) // 2 * 2

    def showing():
        half = _halved(s.shot().crop(cx, cy, 640, rows), 640, rows)
        return half is not None and any(pic.startswith(half) for pic in fli.pictures)
    check(rows >= 300 and poll(showing, 10),
          "the client area (%d lines of it in view) does not show a frame of the animation in 2 x 2 pixels" % rows)
    r.moment("scale 2 at 640 x 480")


def no_window(r):
    """A display that opens but on which no window can be drawn into (SDL's
    Wayland back-end told to do without a renderer): one line on standard
    error, exit code 1, well within a second."""
    r.s.env["SDL_FRAMEBUFFER_ACCELERATION"] = "0"
    t0 = time.monotonic()
    r.s.start(r.args.fli)
    code = r.s.wait_exit(10)
    spent = time.monotonic() - t0
    with open(r.s.log_path, "rb") as f:
        lines = f.read().decode(errors="replace").splitlines()
    check(code == 1, "exit code %s" % code)
    check(len(lines) == 1 and "cannot make a window" in lines[0], "the output should be one line, is %r" % lines)
    check(spent < 1.0, "it took %.2f s to end" % spent)


SCENARIOS.update({f.__name__: f for f in (wide_picture, scale_two, scale_two_small, no_window)})
# Scenarios that start what they need themselves, without a Session.
ALONE = {f.__name__: f for f in (no_display, no_seat)}
# Scenarios on a screen of their own size.
SCREENS = {"scale_two_small": (640, 480)}


def where(e):
    """The scenario's own lines that led to the failure `e`, innermost last."""
    here = os.path.basename(__file__)
    steps = [f for f in traceback.extract_tb(e.__traceback__) if os.path.basename(f.filename) == here]
    return " < ".join("%s:%d" % (f.name, f.lineno) for f in reversed(steps[1:]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zoetra", required=True)
    ap.add_argument("--flicdump", required=True)
    ap.add_argument("--fli", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--wm", choices=sorted(e2e.MANAGERS), help="run it under this window manager")
    ap.add_argument("--wayland", choices=("weston", "sway", "mutter", "kwin"),
                    help="run it on this Wayland compositor, without X for the program")
    ap.add_argument("scenario", choices=sorted(SCENARIOS) + sorted(ALONE))
    args = ap.parse_args()
    if args.scenario in ALONE:
        try:
            ALONE[args.scenario](args)
        except (Failure, OSError, subprocess.SubprocessError) as e:
            print("FAIL %s: %s" % (args.scenario, e), file=sys.stderr)
            return 1
        print("ok %s" % args.scenario)
        return 0
    name = (args.wayland + "-" if args.wayland else args.wm + "-" if args.wm else "") + args.scenario
    try:
        screen = SCREENS.get(args.scenario, e2e.SCREEN)
        session = (e2e.WestonSession(name, args.zoetra, args.out, screen=screen, compositor=args.wayland)
                   if args.wayland else e2e.Session(name, args.zoetra, args.out, screen=screen, wm=args.wm))
        with session:
            SCENARIOS[args.scenario](Run(args, session))
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print("FAIL %s: %s (at %s)" % (name, e, where(e)), file=sys.stderr)
        log = os.path.join(args.out, name + ".log")
        if os.path.exists(log):
            print("program output: %s" % log, file=sys.stderr)
        return 1
    print("ok %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
