// The SDL display driver: one SDL window per top-level window of the core,
// drawn into a shared-memory image of its own on X11, else its window surface.
//
// What the native side can show, on X11:
//  - A window whose decorations include DECOR_TITLEBAR gets the window
//    manager's frame: title bar with the title and icon, close control, border.
//    Without DECOR_SIZEBORDER it is not resizable; SDL then sets the minimum
//    and maximum size to the window's size, which window managers honour by
//    offering no maximize button and no sizing border (one that maximises it
//    all the same is undone: keepFixedSize). Whether a minimize
//    button is shown is the window manager's choice (X11 has no portable way
//    to ask for one or to take it away). The frame is put around the content
//    where it stands (static gravity), and framesWindow() tells the core so
//    (a manager is seen when the driver opens: FindWindowManager).
//  - A window without DECOR_TITLEBAR is borderless: X11 has no portable
//    "border only" decoration, so a thin or dialog border without a title bar
//    (DECOR_BORDER, DECOR_DIALOG) is for the core to draw inside the surface.
//    A manager that knows no desktop conventions (twm) frames it all the
//    same; framesWindow() then says so for every window.
//  - DECOR_DIALOG windows are typed as dialogs and kept above their owner
//    (transient for it); an undecorated window with an owner (a pull-down menu)
//    is a popup menu: the window manager neither moves, decorates nor focuses it.
//  - Without a window manager (bare X server, Xvfb) windows have no
//    decorations at all and appear exactly where they are put; the title and
//    the icon are stored on the window but nobody shows them; focus follows the
//    pointer until raise() or a click into a window sets it; nothing sends
//    close requests.
//  - Under Wayland the compositor places top-level windows: positions are
//    not honoured, and raise() cannot give the keyboard. Title bars come
//    only from a compositor that decorates windows (see OpenVideo). A window
//    without DECOR_SIZEBORDER tells the compositor its one size as its
//    minimum and maximum (SDL does not): compositors then offer no maximise,
//    and a tiling one (sway) floats it as it floats dialogs. A size the
//    compositor imposes all the same (its tiling) is kept, not asked back:
//    the picture is shown at the top left and the rest filled. Asking it
//    back would make SDL present a frame in a buffer of the imposed size
//    first, whose part that the window then shows was never drawn. A
//    dialog tells the compositor its owner once shown as well (SDL drops
//    the owner given to a hidden window there).
//
// Threads: everything but wake() and framesWindow() (which reads what was
// found at opening) runs on the core's display thread. On X11,
// wake() writes to an eventfd that waitEvent() polls beside the X connection:
// SDL's own wake-up (a user event) is a client message that makes a round
// trip through the X server, on every frame of an animation. Elsewhere it
// pushes one user event (at most one in the queue at a time), which is thread
// safe in SDL and interrupts SDL_WaitEventTimeout.
//
// Drawing: no renderer. On X11 each window's picture is a shared-memory
// image of the driver's own (sdl_shm.h), offered to the core as the window's
// mirror: the thread that draws a frame writes it straight into the image and
// puts it (mirrorReady, putMirror), and present() copies the core's surface
// into it and puts it at once, each under the surface's lock. Elsewhere the
// picture is SDL's window surface: present() copies into it and commit() puts
// the changed rectangles, one request per changed window. An exposure, a
// restore and every size change (SDL's surface is then made anew) are
// reported as EXPOSE: the core shows the whole picture again by the same
// road. platform/pm/core/README.md follows a frame from the core to the server.
//
// Scale: on a high-density screen every pixel of the core is shown as an
// N x N block (sdl_scale.h). The core sees a desktop N times smaller:
// positions and sizes given to the driver and pointer positions it reports
// are converted here; the core meets N only in a mirror's blocks.
#include "sdl_driver.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdl_scale.h"

namespace zoetra::drv::sdl {

namespace {

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    SDL_Rect r;
    SDL_UnionRect(&a, &b, &r);
    return r;
}

// Whether SDL can make a window that the driver can draw into. A back-end
// that opens but cannot (SDL 2.26's Wayland told to do without a renderer)
// would leave the program running with nothing on the screen. False with
// one line on stderr.
bool CanMakeWindows(const char* video) {
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    const bool ok = w && SDL_GetWindowSurface(w);
    if (!ok) {
        const char* why = SDL_GetError();
        std::fprintf(stderr, "zoetra: SDL cannot make a window to draw into on %s (%s)\n",
                     video ? video : "this display", why && *why ? why : "SDL gives no reason");
    }
    if (w) SDL_DestroyWindow(w);
    return ok;
}

// Without a session bus, SDL's input-method set-up (IBus and Fcitx are
// reached through D-Bus) has libdbus try to start one for the display: a fork
// of this whole process and a dbus-launch looked for along PATH, about 2 ms
// before the first picture, and a bus daemon left behind where dbus-launch
// exists. No bus, no input method on it: the address is then
// named as unusable. A bus that libdbus would find by itself (the variable,
// or the user's bus in XDG_RUNTIME_DIR) is left to it.
void DoNotStartASessionBus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st;
        if (stat((std::string(run) + "/bus").c_str(), &st) == 0) return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

SdlDriver* SdlDriver::open() {
    // Ordinary signal handling (Ctrl+C ends the program), the screen saver
    // left alone, a compositor left in charge, no quit event when the last
    // window closes (closing is the core's business), and the click that
    // activates a window delivered to it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    DoNotStartASessionBus();
    if (!OpenVideo()) {
        return nullptr;
    }
    const char* video = SDL_GetCurrentVideoDriver();
    const bool x11 = video && std::strcmp(video, "x11") == 0;
    if (x11) {
        WatchX11Connection();
        // Window surfaces are the X server's shared-memory images, not
        // textures of a renderer: exact pixels on every X server, no GL
        // context per window, no limit on a texture's side.
        // SDL_FRAMEBUFFER_ACCELERATION in the environment still chooses
        // otherwise. Wayland has no such images in SDL: there a window's
        // surface is a renderer's texture, as SDL chooses by default.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    }
    if (!CanMakeWindows(video)) {
        SDL_Quit();
        return nullptr;
    }
    SdlDriver* d = new SdlDriver();
    d->wayland_ = video && std::strcmp(video, "wayland") == 0;
    const Manager manager = FindWindowManager(&d->frameProbe_);
    d->windowManager_ = manager != Manager::Absent;
    d->framesTitled_ = manager == Manager::Conventions || manager == Manager::Plain;
    d->framesAll_ = manager == Manager::Plain;
    // A bare X server has nobody to move a window on its behalf (SDL's hit
    // test asks the manager), so there frames stay as they are; a Wayland
    // compositor without decorations moves a window on its request.
    d->ownDecorations_ = manager == Manager::Undecorated;
    if (SDL_GetDisplayBounds(0, &d->display_) != 0) {
        d->display_ = SDL_Rect{0, 0, 0, 0};
    }
    if (x11) {
        d->scale_ = ScaleForXDisplay(nullptr, d->display_.w, d->display_.h);
        d->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        d->usePutter_ = std::getenv("SDL_FRAMEBUFFER_ACCELERATION") == nullptr;
    } else {
        d->scale_ = ScaleFactor(ScaleSettingFromEnvironment(), nullptr);
    }
    const Uint32 t = SDL_RegisterEvents(1);
    if (t != static_cast<Uint32>(-1)) {
        d->wakeType_ = t;
    }
    SDL_StartTextInput();
    d->kmod_ = static_cast<Uint16>(SDL_GetModState());
    return d;
}

SdlDriver::~SdlDriver() {
    for (auto& [id, n] : natives_) {
        n.shm.reset();  // done on the server before the window goes
        SDL_DestroyWindow(n.window);
    }
    natives_.clear();
    putter_.reset();
    SDL_Quit();
    if (wakeFd_ >= 0) close(wakeFd_);
}

Native* SdlDriver::find(NativeWindow w) {
    auto it = natives_.find(w);
    return it == natives_.end() ? nullptr : &it->second;
}

void SdlDriver::desktopSize(std::int32_t* pcx, std::int32_t* pcy) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) == 0) {
        display_ = r;
    }
    if (pcx) *pcx = display_.w / scale_;
    if (pcy) *pcy = display_.h / scale_;
}

void SdlDriver::findXConnection(SDL_Window* win) {
    if (xdisplay_ || wakeFd_ < 0) {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) {
        xdisplay_.store(info.info.x11.display);
        watchManager(info.info.x11.display);
    }
}

NativeWindow SdlDriver::create(const NativeWindowDesc& desc) {
    const std::uint32_t decor = desc.decor;
    const int cx = std::max(1, desc.rect.cx);
    const int cy = std::max(1, desc.rect.cy);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!(decor & DECOR_TITLEBAR)) {
        flags |= SDL_WINDOW_BORDERLESS;
        if (decor == DECOR_NONE && desc.owner != 0) {
            flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
        }
    }
    if (decor & DECOR_SIZEBORDER) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    const bool dialog = (decor & DECOR_DIALOG) != 0 && !(flags & SDL_WINDOW_POPUP_MENU);
    if (dialog) {
        SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
    }
    SDL_Window* win =
        SDL_CreateWindow(desc.title ? desc.title : "", display_.x + ToNative(desc.rect.x, scale_),
                         display_.y + ToNative(desc.rect.y, scale_), ToNative(cx, scale_), ToNative(cy, scale_), flags);
    Native n;
    n.window = win;
    n.x = desc.rect.x;
    n.y = desc.rect.y;
    n.nativeCx = ToNative(cx, scale_);
    n.nativeCy = ToNative(cy, scale_);
    n.shownCx = n.nativeCx;
    n.shownCy = n.nativeCy;
    // An accelerated window surface (an OpenGL renderer) makes the X window
    // anew: the type hint must still hold.
    const bool drawable = win && makePicture(n, win);
    if (dialog) {
        SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "");
    }
    if (!win) {
        std::fprintf(stderr, "zoetra: SDL cannot create a window: %s\n", SDL_GetError());
        return 0;
    }
    if (!drawable) {
        std::fprintf(stderr, "zoetra: SDL cannot draw into a window: %s\n", SDL_GetError());
        SDL_DestroyWindow(win);
        return 0;
    }
    n.changed = SDL_Rect{0, 0, n.nativeCx, n.nativeCy};
    findXConnection(win);
    if (dialog && desc.owner != 0) {
        if (Native* owner = find(desc.owner)) {
            SDL_SetWindowModalFor(win, owner->window);
            n.modalFor = desc.owner;
        }
    }
    AskForDecorations(win, decor);
    n.framed = framesWindow(decor);
    if (n.framed) {
        KeepContentInPlace(win);
    }
    const NativeWindow id = SDL_GetWindowID(win);
    natives_[id] = std::move(n);
    if (desc.visible) {
        show(id, true);
    }
    return id;
}

void SdlDriver::destroy(NativeWindow w) {
    auto it = natives_.find(w);
    if (it == natives_.end()) {
        return;
    }
    it->second.shm.reset();
    SDL_DestroyWindow(it->second.window);
    natives_.erase(it);
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [w](const Event& e) { return e.window == w; }),
                   pending_.end());
}

bool SdlDriver::framesWindow(std::uint32_t decor) {
    // An older manager frames even a window that asks for no decorations
    // (only pull-down menus, which no manager manages, escape it).
    return framesTitled_ && ((decor & DECOR_TITLEBAR) != 0 || framesAll_);
}

std::int32_t SdlDriver::frameAbove(std::uint32_t decor) {
    // A title bar and border as most managers draw them, where the manager
    // does not tell: the room is the screen's, whatever the scale.
    constexpr int kUsualFrameTop = 24;
    if (!framesWindow(decor)) return 0;
    {
        std::lock_guard<std::mutex> g(frameProbeLock_);
        if (frameProbe_.dpy) {
            const int answer = frameProbe_.top();
            if (answer > frameTop_) frameTop_ = answer;
        }
    }
    const int told = frameTop_.load();
    const int top = told >= 0 ? told : kUsualFrameTop;
    return (top + scale_ - 1) / scale_;
}

bool SdlDriver::wantsOwnDecorations(std::uint32_t decor) { return ownDecorations_ && (decor & DECOR_TITLEBAR) != 0; }

void SdlDriver::setMoveHandle(NativeWindow w, const Rect& r) {
    Native* n = find(w);
    if (!n) return;
    n->moveHandle = SDL_Rect{ToNative(r.x, scale_), ToNative(r.y, scale_), ToNative(std::max(0, r.cx), scale_),
                             ToNative(std::max(0, r.cy), scale_)};
    // The desktop's own move, started by SDL on a press there (display
    // thread, inside SDL's event pump).
    auto hit = [](SDL_Window* win, const SDL_Point* p, void* data) {
        const Native* on = static_cast<SdlDriver*>(data)->find(SDL_GetWindowID(win));
        return on && SDL_PointInRect(p, &on->moveHandle) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
    };
    SDL_SetWindowHitTest(n->window, n->moveHandle.w > 0 ? +hit : nullptr, this);
}

void SdlDriver::minimize(NativeWindow w) {
    if (Native* n = find(w)) SDL_MinimizeWindow(n->window);
}

void SdlDriver::setTitle(NativeWindow w, const char* utf8) {
    if (Native* n = find(w)) {
        SDL_SetWindowTitle(n->window, utf8 ? utf8 : "");
    }
}

void SdlDriver::setIcon(NativeWindow w, const std::uint32_t* argb, std::int32_t cx, std::int32_t cy) {
    Native* n = find(w);
    if (!n || !argb || cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) {
        return;
    }
    // SDL copies the pixels; the surface only borrows them.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(argb), cx, cy, 32, cx * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (s) {
        SDL_SetWindowIcon(n->window, s);
        SDL_FreeSurface(s);
    }
}

void SdlDriver::setPosition(NativeWindow w, std::int32_t x, std::int32_t y) {
    if (Native* n = find(w)) {
        n->x = x;
        n->y = y;
        moveTo(*n, display_.x + ToNative(x, scale_), display_.y + ToNative(y, scale_));
    }
}

void SdlDriver::setSize(NativeWindow w, std::int32_t cx, std::int32_t cy) {
    if (Native* n = find(w)) {
        // The window's surface is made anew, empty: the core presents it all.
        n->nativeCx = ToNative(std::max(1, cx), scale_);
        n->nativeCy = ToNative(std::max(1, cy), scale_);
        n->shownCx = n->nativeCx;
        n->shownCy = n->nativeCy;
        tellOneSize(*n);  // SDL keeps a size within them
        SDL_SetWindowSize(n->window, n->nativeCx, n->nativeCy);
        if (n->shm && !n->shm->resize(n->nativeCx, n->nativeCy)) {
            n->shm.reset();  // no memory for the new size: SDL's surface then
            clearPicture(*n);
        }
    }
}

void SdlDriver::tellOneSize(Native& n) {
    if (!wayland_ || (SDL_GetWindowFlags(n.window) & SDL_WINDOW_RESIZABLE)) return;
    // SDL refuses a minimum above the maximum and a maximum below the
    // minimum: the minimum comes down first, then both take the size.
    int minCx = 0, minCy = 0;
    SDL_GetWindowMinimumSize(n.window, &minCx, &minCy);
    SDL_SetWindowMinimumSize(n.window, std::max(1, std::min(minCx, n.nativeCx)),
                             std::max(1, std::min(minCy, n.nativeCy)));
    SDL_SetWindowMaximumSize(n.window, n.nativeCx, n.nativeCy);
    SDL_SetWindowMinimumSize(n.window, n.nativeCx, n.nativeCy);
}

void SdlDriver::moveTo(Native& n, int x, int y) {
    // SDL keeps the place it was asked for (a later size is asked for with
    // it), and takes the manager's frame extents off it, as for a window
    // that a manager moves by its frame. A window framed with static
    // gravity has its content's own place (also once the manager is gone and
    // SDL still holds its extents): the driver asks for that itself after SDL.
    SDL_SetWindowPosition(n.window, x, y);
    Display* dpy = nullptr;
    ::Window xwin = None;
    if (!n.framed || !X11WindowOf(n.window, &dpy, &xwin)) return;
    XMoveWindow(dpy, xwin, x, y);
    XFlush(dpy);
}

void SdlDriver::show(NativeWindow w, bool visible) {
    Native* n = find(w);
    if (!n) {
        return;
    }
    if (!visible) {
        SDL_HideWindow(n->window);
        return;
    }
    SDL_ShowWindow(n->window);
    tellOneSize(*n);  // before its first picture, when a compositor looks at it
    if (wayland_) {
        // A dialog's owner too, which SDL's Wayland back-end tells the
        // compositor only for a shown window: it keeps the box above its
        // owner (KWin raised the owner over it on a click) and places it
        // by it.
        if (Native* owner = find(n->modalFor)) SDL_SetWindowModalFor(n->window, owner->window);
    }
    // A window manager may have placed it on mapping; put it back.
    moveTo(*n, display_.x + ToNative(n->x, scale_), display_.y + ToNative(n->y, scale_));
}

void SdlDriver::raise(NativeWindow w) {
    if (Native* n = find(w)) {
        lastFocus_ = w;  // the core's active window, should a manager go
        SDL_RaiseWindow(n->window);
        // Without a window manager nobody else moves the focus. A window that
        // a manager has mapped but not yet framed cannot take it.
        if (CanTakeFocus(n->window)) SDL_SetWindowInputFocus(n->window);
    }
}

bool SdlDriver::makePicture(Native& n, SDL_Window* win) {
    if (usePutter_) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) {
            if (!putterTried_) {
                putterTried_ = true;
                putter_ = ShmPutter::open(info.info.x11.display);
            }
            if (putter_) n.shm = putter_->create(info.info.x11.window, n.nativeCx, n.nativeCy);
        }
    }
    if (n.shm) return true;  // shared memory comes cleared: black
    SDL_Surface* surface = SDL_GetWindowSurface(win);
    if (!surface) return false;
    SDL_FillRect(surface, nullptr, 0);  // black until the core presents its surface
    return true;
}

bool SdlDriver::lockPicture(Native& n, WindowPixels* pic) {
    if (n.shm) {
        n.shm->settle();  // the server has finished reading the last put
        *pic = WindowPixels{reinterpret_cast<char*>(n.shm->pixels()), n.shm->pitch(), n.shm->cx(), n.shm->cy(),
                            SDL_PIXELFORMAT_RGB888};
        return true;
    }
    SDL_Surface* out = SDL_GetWindowSurface(n.window);
    if (!out || !out->pixels) return false;
    if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) return false;
    *pic = WindowPixels{static_cast<char*>(out->pixels), out->pitch, out->w, out->h, out->format->format};
    return true;
}

void SdlDriver::unlockPicture(Native& n) {
    if (n.shm) return;
    SDL_Surface* out = SDL_GetWindowSurface(n.window);
    if (out && SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
}

void SdlDriver::present(NativeWindow w, const SurfaceView& surface, const Rect& damage) {
    Native* n = find(w);
    if (!n || !surface.pixels || surface.cx <= 0 || surface.cy <= 0 || surface.stride < surface.cx) {
        return;
    }
    WindowPixels out;
    if (!lockPicture(*n, &out)) {
        return;
    }
    // Clip to the surface and to the window (they differ while a new size
    // is on its way), whatever the caller promised.
    const int s = scale_;
    const int x0 = std::max(0, damage.x), y0 = std::max(0, damage.y);
    const long long x1 =
        std::min<long long>({surface.cx, out.cx / s, static_cast<long long>(damage.x) + std::max(0, damage.cx)});
    const long long y1 =
        std::min<long long>({surface.cy, out.cy / s, static_cast<long long>(damage.y) + std::max(0, damage.cy)});
    if (x0 >= x1 || y0 >= y1) {
        unlockPicture(*n);
        return;
    }
    const int cx = static_cast<int>(x1 - x0), cy = static_cast<int>(y1 - y0);
    const SDL_Rect native{x0 * s, y0 * s, cx * s, cy * s};
    const bool direct = out.format == SDL_PIXELFORMAT_RGB888 || out.format == SDL_PIXELFORMAT_ARGB8888;
    const int bpp = SDL_BYTESPERPIXEL(out.format);
    std::vector<std::uint32_t> block;  // one scaled block of lines, for a window format other than XRGB
    if (!direct) block.resize(static_cast<std::size_t>(native.w) * s);
    for (int y = 0; y < cy; ++y) {
        const std::uint32_t* src = surface.pixels + static_cast<std::ptrdiff_t>(y0 + y) * surface.stride + x0;
        char* line = out.pixels + static_cast<std::ptrdiff_t>(native.y + y * s) * out.pitch +
                     static_cast<std::ptrdiff_t>(native.x) * bpp;
        if (direct) {
            ScaleRow(reinterpret_cast<std::uint32_t*>(line), out.pitch / 4, src, cx, s);
            continue;
        }
        ScaleRow(block.data(), native.w, src, cx, s);
        SDL_ConvertPixels(native.w, s, SDL_PIXELFORMAT_RGB888, block.data(), native.w * 4, out.format, line, out.pitch);
    }
    unlockPicture(*n);
    if (!n->shm) {
        n->changed = Union(n->changed, native);
        return;
    }
    // The image is the mirror that other threads draw into once the
    // surface's lock is given up: it goes to the server now, under the lock.
    n->shm->put(native.x, native.y, native.w, native.h);
    if (x0 == 0 && y0 == 0 && x1 == surface.cx && y1 == surface.cy) n->shm->fillBeyond(n->shownCx, n->shownCy);
}

Mirror SdlDriver::mirror(NativeWindow w) {
    Native* n = find(w);
    if (!n || !n->shm) return Mirror{};
    ShmImage& im = *n->shm;
    return Mirror{im.pixels(), im.pitch() / 4, im.cx() / scale_, im.cy() / scale_, scale_, &im};
}

bool SdlDriver::mirrorReady(const Mirror& m) { return m.image && static_cast<ShmImage*>(m.image)->ready(); }

void SdlDriver::putMirror(const Mirror& m, const Rect& rect) {
    if (!m.image || rect.cx <= 0 || rect.cy <= 0) return;
    auto* im = static_cast<ShmImage*>(m.image);
    const int s = m.scale;
    const int x0 = std::max(0, rect.x) * s, y0 = std::max(0, rect.y) * s;
    const int x1 = std::min(im->cx(), (rect.x + rect.cx) * s), y1 = std::min(im->cy(), (rect.y + rect.cy) * s);
    if (x0 < x1 && y0 < y1) im->put(x0, y0, x1 - x0, y1 - y0);
}

void SdlDriver::clearPicture(Native& n) {
    // SDL's surface was made anew for the new size: black, and put whole
    // with the next commit, so that what the core's picture does not cover
    // is filled. An image of our own keeps the size asked for, and its
    // picture.
    if (n.shm) return;
    if (SDL_Surface* out = SDL_GetWindowSurface(n.window)) {
        SDL_FillRect(out, nullptr, 0);
        n.changed = SDL_Rect{0, 0, out->w, out->h};
    }
}

void SdlDriver::commit() {
    for (auto& [id, n] : natives_) {
        if (n.shm || n.changed.w <= 0 || n.changed.h <= 0 || !(SDL_GetWindowFlags(n.window) & SDL_WINDOW_SHOWN))
            continue;
        SDL_UpdateWindowSurfaceRects(n.window, &n.changed, 1);
        n.changed = SDL_Rect{0, 0, 0, 0};
    }
}

}  // namespace zoetra::drv::sdl

namespace zoetra::drv {

Driver* CreateSdlDriver() { return sdl::SdlDriver::open(); }

}  // namespace zoetra::drv
