// A window manager that comes and goes while the program runs (X11): every
// manager owns the selection WM_S<screen> while it manages the screen. When
// it loses its owner (the manager died or was ended), nobody moves the focus
// any more: the driver takes it over as on a bare server (a click gives the
// focus, and the window that had it gets it back). A new owner is a new
// manager, which takes over again.
#include "sdl_driver.h"

#include <X11/extensions/Xfixes.h>

#include <string>

namespace zoetra::drv::sdl {

void SdlDriver::watchManager(Display* dpy) {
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
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void SdlDriver::onSystemEvent(const SDL_SysWMmsg& m) {
    if (m.subsystem != SDL_SYSWM_X11 || fixesEvent_ < 0) return;
    const XEvent& x = m.msg.x11.event;
    if (x.type == fixesEvent_ + XFixesSelectionNotify) {
        const auto& s = reinterpret_cast<const XFixesSelectionNotifyEvent&>(x);
        if (s.selection != managerSelection_) return;
        const bool managed = s.subtype == XFixesSetSelectionOwnerNotify && s.owner != None;
        if (managed == windowManager_) return;
        windowManager_ = managed;
        refocus_ = !managed;
    }
    // The manager's frames go with it, and each window comes back onto the
    // root window: the focus goes to the one that had it once it is
    // viewable there again (before, it would fall with the frame).
    if (refocus_ && (x.type == ReparentNotify || x.type == MapNotify || x.type == fixesEvent_ + XFixesSelectionNotify))
        giveFocusBack();
}

void SdlDriver::giveFocusBack() {
    Native* n = find(lastFocus_);
    if (!n) {
        refocus_ = false;
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(n->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* dpy = info.info.x11.display;
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, info.info.x11.window, &root, &parent, &children, &count)) return;
    if (children) XFree(children);
    if (parent != root || !CanTakeFocus(n->window)) return;
    SDL_SetWindowInputFocus(n->window);
    refocus_ = false;
}

}  // namespace zoetra::drv::sdl
