// What SDL does not tell of an X desktop.
#include "sdl_desktop.h"
#include "sdl_driver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zoetra::drv::sdl {

namespace {

// The compositor's look for the driver being opened: once, before SDL's own
// connection. Display thread.
CompositorLook gLook;
bool gLooked = false;

// Errors that a program can earn without a fault of its own, and survives:
//  - Where wake() goes through SDL's user event, SDL wakes its waiting thread
//    with a client message sent to one of the windows over a second X
//    connection. When the display thread destroys that window meanwhile, the
//    server may see the destruction first and answer with BadWindow
//    (X_SendEvent); SDL reads that answer only at SDL_Quit.
//  - A focus or stacking request races with the window manager, which owns
//    the frame around the window and may not have mapped it yet, or has just
//    taken it away: BadMatch or BadWindow on X_SetInputFocus (the window is
//    not viewable), X_ConfigureWindow or X_CirculateWindow.
// Xlib's default handler ends the process with exit code 1 on any of them
// ("X Error of failed request: ..."). A handler that drops them is put in
// place before SDL opens the display, so that SDL finds it, calls it from its
// own and puts it back. Every other error goes on to the handler there was
// before.
XErrorHandler gXlibErrorHandler = nullptr;
// Request codes of the core protocol (<X11/Xproto.h> clashes with the API's BOOL).
constexpr unsigned char kXConfigureWindow = 12;
constexpr unsigned char kXCirculateWindow = 13;
constexpr unsigned char kXSendEvent = 25;
constexpr unsigned char kXSetInputFocus = 42;

int DropSurvivableErrors(Display* dpy, XErrorEvent* e) {
    if (SurvivableXError(e->error_code, e->request_code)) return 0;
    return gXlibErrorHandler ? gXlibErrorHandler(dpy, e) : 0;
}

void FilterSurvivableErrors() {
    static bool installed = false;  // once: later drivers find it in place
    if (!installed) {
        gXlibErrorHandler = XSetErrorHandler(&DropSurvivableErrors);
        installed = true;
    }
}

// SDL's X11 start opens an input method: libX11's own, unless XMODIFIERS
// names an input-method server, which first parses the locale's Compose
// file, about half a megabyte of text and 5 to 7 ms before the first
// picture. The program reads no composed text: its keys are accelerators,
// the menu's keys and ASCII mnemonic letters, which no Compose sequence or
// dead key yields. So the X11 start is given an empty Compose file, unless
// the user names one (XCOMPOSEFILE). What this costs: a dead key or a
// Compose sequence (the locale's, or ~/.XCompose's) does not combine in the
// program's windows; the letter after a dead key comes alone. An
// input-method server (IBus, Fcitx over XIM) is not affected. Not for
// Wayland: xkbcommon refuses an empty file, saying so on stderr. The name
// stays for the life of the process, so that an input method opened again
// later does without the file too. True when the name is the driver's.
bool NameNoComposeFile() {
    if (std::getenv("XCOMPOSEFILE")) return false;
    return setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
}

}  // namespace

bool SurvivableXError(int errorCode, int requestCode) {
    switch (requestCode) {
    case kXSendEvent: return errorCode == BadWindow;
    case kXSetInputFocus:
    case kXConfigureWindow:
    case kXCirculateWindow: return errorCode == BadMatch || errorCode == BadWindow;
    default: return false;
    }
}

namespace {

// Dispatches events of the connection until *done or the time is up.
void DispatchUntil(wl_display* dpy, const bool* done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!*done) {
        while (wl_display_prepare_read(dpy) != 0) {
            if (wl_display_dispatch_pending(dpy) < 0) return;
        }
        wl_display_flush(dpy);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(dpy), POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(dpy);
            return;
        }
        if (wl_display_read_events(dpy) != 0 || wl_display_dispatch_pending(dpy) < 0) return;
    }
}

// SDL's Wayland back-end needs a seat (a keyboard or a pointer): on a
// compositor without one (weston's headless back-end) it crashes in its
// start-up (SIGSEGV, without a word). The program's own look comes first;
// false with one line on stderr when there is none. A compositor that does
// not answer in time is left to SDL, which says what is wrong.
bool SeatOrSay(const char* name) {
    const CompositorLook look = LookAtCompositor();
    if (!look.answered || look.seat) return true;
    std::fprintf(stderr, "zoetra: the Wayland display %s has no seat (no keyboard, no pointer) to use it with\n",
                 name && *name ? name : "wayland-0");
    return false;
}

}  // namespace

// Opens SDL's video on a display that shows windows to a person: the
// back-end that SDL_VIDEODRIVER names, else X11 or Wayland as DISPLAY and
// WAYLAND_DISPLAY say. SDL would otherwise fall back to its off-screen driver,
// where the program waits for ever for input that cannot come. False with one
// line on stderr naming the display.
bool OpenVideo() {
    FilterSurvivableErrors();
    gLooked = false;
    // On Wayland, SDL 2.26 draws title bars itself through libdecor where
    // the compositor offers none, and that path fails: a window closed while
    // libdecor still holds its frame crashes a later event dispatch
    // (SIGSEGV), and the keyboard does not come back to a window after a
    // box above it closes. Without it, a compositor that decorates windows
    // (xdg-decoration) gives the title bars; one that does not (weston)
    // shows none, and the core draws its own decorations (LookAtCompositor).
    // SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR in the environment still chooses.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0", SDL_HINT_DEFAULT);
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (named && *named) {
        if (std::strcmp(named, "wayland") == 0 && !SeatOrSay(std::getenv("WAYLAND_DISPLAY"))) return false;
        if (std::strcmp(named, "x11") == 0) NameNoComposeFile();
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        std::fprintf(stderr, "zoetra: cannot open a display with SDL_VIDEODRIVER=%s (SDL: %s)\n", named,
                     SDL_GetError());
        return false;
    }
    struct BackEnd {
        const char* driver;
        const char* variable;
        const char* what;
    };
    const BackEnd backEnds[] = {{"x11", "DISPLAY", "display"}, {"wayland", "WAYLAND_DISPLAY", "Wayland display"}};
    std::string failed;
    for (const BackEnd& b : backEnds) {
        const char* name = std::getenv(b.variable);
        if (!name || !*name) continue;
        if (std::strcmp(b.driver, "wayland") == 0 && !SeatOrSay(name)) return false;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, b.driver);
        const bool noCompose = std::strcmp(b.driver, "x11") == 0 && NameNoComposeFile();
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        if (noCompose) unsetenv("XCOMPOSEFILE");
        failed += failed.empty() ? "" : ", nor ";
        failed += std::string(b.what) + " " + name + " (SDL: " + SDL_GetError() + ")";
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    SDL_Quit();
    if (failed.empty()) {
        std::fprintf(stderr, "zoetra: cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
    } else {
        std::fprintf(stderr, "zoetra: cannot open %s\n", failed.c_str());
    }
    return false;
}

CompositorLook LookAtCompositor() {
    if (gLooked) return gLook;
    gLooked = true;
    CompositorLook& look = gLook;
    look = CompositorLook{};
    wl_display* dpy = wl_display_connect(nullptr);
    if (!dpy) return look;
    struct Answer {
        CompositorLook look;
        wl_seat* seats[8] = {};
        int nSeats = 0;
        bool done = false;
    } answer;
    static const wl_seat_listener kSeat = {
        [](void* data, wl_seat*, std::uint32_t capabilities) {
            if (capabilities & (WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER))
                static_cast<Answer*>(data)->look.seat = true;
        },
        [](void*, wl_seat*, const char*) {}};
    static const wl_registry_listener kRegistry = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
            auto* a = static_cast<Answer*>(data);
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) a->look.decorates = true;
            if (std::strcmp(interface, "wl_seat") == 0 && a->nSeats < 8) {
                // Its capabilities come as an event once it is bound.
                auto* seat = static_cast<wl_seat*>(
                    wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
                if (seat) {
                    wl_seat_add_listener(seat, &kSeat, a);
                    a->seats[a->nSeats++] = seat;
                }
            }
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    static const wl_callback_listener kDone = {
        [](void* data, wl_callback*, std::uint32_t) { static_cast<Answer*>(data)->done = true; }};
    wl_registry* registry = wl_display_get_registry(dpy);
    if (registry) {
        wl_registry_add_listener(registry, &kRegistry, &answer);
        // Two round trips: the first names every global, the second brings
        // the seats' capabilities.
        for (int trip = 0; trip < 2; ++trip) {
            answer.done = false;
            wl_callback* sync = wl_display_sync(dpy);
            if (!sync) break;
            wl_callback_add_listener(sync, &kDone, &answer);
            DispatchUntil(dpy, &answer.done, std::chrono::milliseconds(1000));
            wl_callback_destroy(sync);
            if (!answer.done) break;
        }
        look.answered = answer.done;
        look.decorates = answer.look.decorates;
        look.seat = answer.look.seat;
        for (int i = 0; i < answer.nSeats; ++i) wl_seat_destroy(answer.seats[i]);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(dpy);
    return look;
}

// Asks the window manager to put its frame around the window where it
// stands (static gravity), so that the content area is where the core put it,
// as on a desktop whose frames the program draws itself. By default a manager
// moves the content down and right by its title bar and border.
void KeepContentInPlace(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long supplied = 0;
    if (!XGetWMNormalHints(info.info.x11.display, info.info.x11.window, hints, &supplied)) hints->flags = 0;
    hints->flags |= PWinGravity;
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(info.info.x11.display, info.info.x11.window, hints);
    XFree(hints);
}

namespace {

// Asks a manager that follows the desktop conventions for the frame it would
// put around a window not yet mapped (_NET_REQUEST_FRAME_EXTENTS); it answers
// with the property _NET_FRAME_EXTENTS on that window (left, right, top,
// bottom), which FrameProbe::top() reads.
void AskFrameExtents(Display* dpy, Window root, FrameProbe* probe) {
    const Window w = XCreateSimpleWindow(dpy, root, 0, 0, 320, 200, 0, 0, 0);
    XSelectInput(dpy, w, PropertyChangeMask);
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = w;
    ask.xclient.message_type = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    ask.xclient.format = 32;
    XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ask);
    XFlush(dpy);
    probe->dpy = dpy;
    probe->window = w;
    probe->asked = std::chrono::steady_clock::now();
}

}  // namespace

FrameProbe::~FrameProbe() {
    if (dpy) XCloseDisplay(dpy);
}

int FrameProbe::top() {
    if (!dpy) return -1;
    // A manager that answers does so at once; the time since the question
    // was asked (while SDL made its first window) mostly covers the wait.
    const auto deadline = asked + std::chrono::milliseconds(20);
    const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    int found = -1;
    bool synced = false;
    for (;;) {
        XEvent ev;
        bool answered = false;
        while (XCheckTypedWindowEvent(dpy, window, PropertyNotify, &ev))
            answered = answered || ev.xproperty.atom == extents;
        if (answered) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                                   &data) == Success &&
                type == XA_CARDINAL && format == 32 && count == 4 && data) {
                found = static_cast<int>(std::clamp<long>(reinterpret_cast<long*>(data)[2], 0, 1000));
            }
            if (data) XFree(data);
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Time is up; an answer that the server already has (a loaded
            // machine runs the manager late) comes before the reply to one
            // round trip, and counts.
            if (synced) break;
            XSync(dpy, False);
            synced = true;
            continue;
        }
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) < 0) break;
        XEventsQueued(dpy, QueuedAfterReading);
    }
    XCloseDisplay(dpy);  // the window goes with the connection
    dpy = nullptr;
    return found;
}

// Tells the window manager which of its decorations and functions a window
// with a title bar has (the Motif hints, which most managers read): only
// what its decorations ask for, so that no button does nothing (SDL asks for
// all of them, maximise and resize too, for any window with a border).
void AskForDecorations(SDL_Window* win, std::uint32_t decor) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!(decor & DECOR_TITLEBAR) || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    enum : unsigned long {
        kHintsFunctions = 1,
        kHintsDecorations = 2,
        kFuncResize = 2,
        kFuncMove = 4,
        kFuncMinimize = 8,
        kFuncMaximize = 16,
        kFuncClose = 32,
        kDecorBorder = 2,
        kDecorResizeH = 4,
        kDecorTitle = 8,
        kDecorMenu = 16,
        kDecorMinimize = 32,
        kDecorMaximize = 64,
    };
    unsigned long functions = kFuncMove, decorations = kDecorBorder | kDecorTitle;
    if (decor & DECOR_SYSMENU) {
        functions |= kFuncClose;
        decorations |= kDecorMenu;
    }
    if (decor & DECOR_MINIMIZE) {
        functions |= kFuncMinimize;
        decorations |= kDecorMinimize;
    }
    if (decor & DECOR_MAXIMIZE) {
        functions |= kFuncMaximize;
        decorations |= kDecorMaximize;
    }
    if (decor & DECOR_SIZEBORDER) {
        functions |= kFuncResize;
        decorations |= kDecorResizeH;
    }
    // flags, functions, decorations, input mode, status
    const long hints[5] = {static_cast<long>(kHintsFunctions | kHintsDecorations), static_cast<long>(functions),
                           static_cast<long>(decorations), 0, 0};
    Display* dpy = info.info.x11.display;
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    XChangeProperty(dpy, info.info.x11.window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

// Whether a window manager runs on the X display. One that follows the
// desktop conventions names its check window on the root window, and the
// check window names itself (a stale property left by a manager that died
// does not). Any manager at all (twm sets no check window) owns the selection
// WM_S<screen>, or, if older still, holds the one redirect of the root
// window's structure that a display allows.
Manager FindWindowManager(FrameProbe* probe) {
    const char* video = SDL_GetCurrentVideoDriver();
    if (!video) return Manager::Absent;
    if (std::strcmp(video, "x11") != 0) {
        if (std::strcmp(video, "wayland") != 0) return Manager::Absent;
        return LookAtCompositor().decorates ? Manager::Conventions : Manager::Undecorated;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return Manager::Absent;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    auto checkWindow = [&](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(dpy, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data) {
            found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) XFree(data);
        return found;
    };
    // A check window that is gone makes the second query fail; its errors are
    // not worth a message.
    XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window root = DefaultRootWindow(dpy);
    const Window w = checkWindow(root);
    Manager found = w != None && checkWindow(w) == w ? Manager::Conventions : Manager::Absent;
    if (found == Manager::Absent) {
        const std::string selection = "WM_S" + std::to_string(DefaultScreen(dpy));
        XWindowAttributes a;
        if (XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False)) != None ||
            (XGetWindowAttributes(dpy, root, &a) && (a.all_event_masks & SubstructureRedirectMask) != 0)) {
            found = Manager::Plain;
        }
    }
    XSync(dpy, False);
    XSetErrorHandler(before);
    // The connection stays with the question to the manager, if asked.
    if (found == Manager::Conventions)
        AskFrameExtents(dpy, root, probe);
    else
        XCloseDisplay(dpy);
    return found;
}

// Whether the window is viewable: mapped, and so is every window around it
// (a window manager's frame too). Only such a window can take the focus.
bool X11WindowOf(SDL_Window* win, Display** dpy, ::Window* xwin) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!win || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *dpy = info.info.x11.display;
    *xwin = info.info.x11.window;
    return true;
}

bool CanTakeFocus(SDL_Window* win) {
    Display* dpy = nullptr;
    ::Window xwin = None;
    if (!X11WindowOf(win, &dpy, &xwin)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, xwin, &a) && a.map_state == IsViewable;
}

bool OnRootWindow(SDL_Window* win) {
    Display* dpy = nullptr;
    ::Window xwin = None, root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!X11WindowOf(win, &dpy, &xwin) || !XQueryTree(dpy, xwin, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    return parent == root;
}

}  // namespace zoetra::drv::sdl
