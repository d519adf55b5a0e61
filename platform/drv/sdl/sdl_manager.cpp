// What the window manager does while the program runs (X11).
//  - It comes and goes: a manager owns the selection WM_S<screen> while it
//    manages the screen, and a manager that frames windows takes them into
//    its frames. When the selection loses its owner or a window comes back
//    to the root window (the manager died or was ended), nobody places the
//    windows or moves the focus any more: the driver takes over as on a bare
//    server (every window where the core put it, a click gives the focus,
//    and the window that had it gets it back). A new owner, or a window
//    framed again, is a new manager, which takes over again (a window that
//    changes parents while mapped is seen by its UnmapNotify: SDL keeps the
//    ReparentNotify after it to itself). Keys that SDL
//    hands on without a window (it saw the focus go and not come back, as
//    when a manager ends unseen) go to the window that had the focus last
//    (onKey).
//  - It frames a window: the core keeps room for the frame above the content
//    (Driver::frameAbove), which the manager tells when asked, or not. Once a
//    window is placed, its frame is measured: the room for later windows, and
//    a window whose frame reaches above the screen (a manager that placed it
//    higher than asked, or whose frame is taller than the room kept) is moved
//    down so that its title bar is on the screen.
#include "sdl_driver.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <string>

namespace zoetra::drv::sdl {

namespace {

template <class Natives>
Native* NativeOfXWindow(Natives& natives, Window w) {
    for (auto& [id, n] : natives) {
        Display* dpy = nullptr;
        Window xwin = None;
        if (X11WindowOf(n.window, &dpy, &xwin) && xwin == w) return &n;
    }
    return nullptr;
}

}  // namespace

void SdlDriver::watchManager(Display* dpy) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    int errorBase = 0;
    if (!XFixesQueryExtension(dpy, &fixesEvent_, &errorBase)) {
        fixesEvent_ = -1;
        return;
    }
    const std::string name = "WM_S" + std::to_string(DefaultScreen(dpy));
    managerSelection_ = XInternAtom(dpy, name.c_str(), False);
    // Told of a new owner, of the owner's window destroyed and of its client
    // gone, without racing with a window that may already be gone.
    XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), managerSelection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
}

void SdlDriver::onSystemEvent(const SDL_SysWMmsg& m) {
    if (m.subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = m.msg.x11.event;
    if (fixesEvent_ >= 0 && x.type == fixesEvent_ + XFixesSelectionNotify) {
        const auto& s = reinterpret_cast<const XFixesSelectionNotifyEvent&>(x);
        if (s.selection == managerSelection_)
            noteManager(s.subtype == XFixesSetSelectionOwnerNotify && s.owner != None);
    } else if (x.type == ReparentNotify) {
        // A manager frames a window by making it the child of its frame, and
        // gives it back to the root window when it ends.
        const XReparentEvent& r = x.xreparent;
        Native* n = r.window == r.event ? NativeOfXWindow(natives_, r.window) : nullptr;
        if (n) noteParent(*n, r.parent == DefaultRootWindow(r.display));
    } else if (x.type == UnmapNotify) {
        // A window that changes parents while mapped is unmapped first, and
        // SDL takes the ReparentNotify (and the MapNotify) that follows an
        // UnmapNotify off its queue unseen. So a manager that owns no
        // selection (fluxbox, twm) and ends is seen here: a framed window
        // that SDL still shows is on the root window now. (One the program
        // hides is no longer shown; a manager's own unmap, as it minimises a
        // window, leaves it in its frame.)
        const XUnmapEvent& u = x.xunmap;
        Native* n = u.window == u.event ? NativeOfXWindow(natives_, u.window) : nullptr;
        if (n && n->framed && (SDL_GetWindowFlags(n->window) & SDL_WINDOW_SHOWN)) {
            const bool onRoot = OnRootWindow(n->window);
            if (onRoot == windowManager_) noteParent(*n, onRoot);
        }
    }
    // The focus goes to the window that had it once it is viewable on the
    // root window again (before, it would fall with the manager's frame).
    if (refocus_ && (x.type == ReparentNotify || x.type == MapNotify)) giveFocusBack();
}

void SdlDriver::noteParent(Native& n, bool onRoot) {
    // In a frame: a manager frames it. On the root window: none does.
    noteManager(!onRoot);
    if (onRoot) putBack(n);
}

void SdlDriver::noteManager(bool managed) {
    if (managed == windowManager_) return;
    windowManager_ = managed;
    refocus_ = !managed;
    if (managed) return;
    for (auto& [id, n] : natives_) putBack(n);
    giveFocusBack();
}

void SdlDriver::putBack(Native& n) {
    // As on a bare server, the window is where the core put it: a manager
    // that ends leaves it where its frame began.
    if (!OnRootWindow(n.window)) return;  // still in the frame: when it comes back
    moveTo(n, display_.x + ToNative(n.x, scale_), display_.y + ToNative(n.y, scale_));
}

void SdlDriver::giveFocusBack() {
    Native* n = find(lastFocus_);
    if (!n) {
        refocus_ = false;
        return;
    }
    if (!OnRootWindow(n->window) || !CanTakeFocus(n->window)) return;
    SDL_SetWindowInputFocus(n->window);
    refocus_ = false;
}

namespace {

// The height of the desktop's work area, what its panels leave of the
// screen, where the manager tells it (_NET_WORKAREA, the first desktop's);
// else the screen's.
int WorkAreaHeight(Display* dpy, Window root, int screen) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int h = screen;
    if (XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4 && data) {
        h = static_cast<int>(std::clamp<long>(reinterpret_cast<long*>(data)[3], 1, screen));
    }
    if (data) XFree(data);
    return h;
}

}  // namespace

void SdlDriver::keepFrameOnScreen(Native& n) {
    Display* dpy = nullptr;
    Window own = None;
    if (!n.framed || n.frameLooked || !windowManager_ || !X11WindowOf(n.window, &dpy, &own)) return;
    // The manager's frame: the child of the root window that holds ours.
    Window frame = own, root = None;
    for (int depth = 0; depth < 16; ++depth) {
        Window parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, frame, &root, &parent, &children, &count)) return;
        if (children) XFree(children);
        if (parent == root || parent == None) break;
        frame = parent;
    }
    if (frame == own) return;  // not framed (yet)
    Window child = None;
    int contentY = 0, x = 0, frameY = 0, ignored = 0;
    unsigned cx = 0, cy = 0, border = 0, depthBits = 0;
    Window r = None;
    if (!XTranslateCoordinates(dpy, own, root, 0, 0, &x, &contentY, &child) ||
        !XGetGeometry(dpy, frame, &r, &ignored, &frameY, &cx, &cy, &border, &depthBits))
        return;
    n.frameLooked = true;
    const int top = contentY - frameY;  // the frame's own border counts
    if (top <= 0 || top > 1000) return;
    frameTop_ = std::max(frameTop_.load(), top);
    // A frame taller than the desktop's work area (a task bar takes part of
    // the screen) is the manager's to place: it keeps windows inside that
    // area its own way, and a move of ours would only start it again.
    if (frameY >= display_.y || static_cast<int>(cy + 2 * border) > WorkAreaHeight(dpy, root, display_.h)) return;
    moveTo(n, x, contentY + (display_.y - frameY));
}

}  // namespace zoetra::drv::sdl
