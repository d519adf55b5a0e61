// The SDL display driver: one SDL window, renderer and streaming texture per
// top-level window of the core.
//
// What the native side can show, on X11:
//  - A window whose decorations include DECOR_TITLEBAR gets the window
//    manager's frame: title bar with the title and icon, close control, border.
//    Without DECOR_SIZEBORDER it is not resizable; SDL then sets the minimum
//    and maximum size to the window's size, which window managers honour by
//    offering no maximize button and no sizing border. Whether a minimize
//    button is shown is the window manager's choice (X11 has no portable way
//    to ask for one or to take it away). The frame is put around the content
//    where it stands (static gravity), and framesWindow() tells the core so
//    (a manager is seen by _NET_SUPPORTING_WM_CHECK when the driver opens).
//  - A window without DECOR_TITLEBAR is borderless: X11 has no portable
//    "border only" decoration, so a thin or dialog border without a title bar
//    (DECOR_BORDER, DECOR_DIALOG) is for the core to draw inside the surface.
//  - DECOR_DIALOG windows are typed as dialogs and kept above their owner
//    (transient for it); an undecorated window with an owner (a pull-down menu)
//    is a popup menu: the window manager neither moves, decorates nor focuses it.
//  - Without a window manager (bare X server, Xvfb) windows have no
//    decorations at all and appear exactly where they are put; the title and
//    the icon are stored on the window but nobody shows them; focus follows the
//    pointer until raise() or a click into a window sets it; nothing sends
//    close requests.
//  - Under Wayland the compositor places windows: positions are not honoured.
//
// Threads: everything but wake() and framesWindow() (which reads what was
// found at opening) runs on the core's display thread. On X11,
// wake() writes to an eventfd that waitEvent() polls beside the X connection:
// SDL's own wake-up (a user event) is a client message that makes a round
// trip through the X server, on every frame of an animation. Elsewhere it
// pushes one user event (at most one in the queue at a time), which is thread
// safe in SDL and interrupts SDL_WaitEventTimeout.
//
// Drawing: no renderer. present() copies the damaged rectangle straight into
// the window's surface (SDL's window framebuffer, an X shared-memory image)
// and notes it; commit() puts only the noted rectangles on the screen, one
// request per changed window. An exposed window is shown again from its
// surface without asking the core; EXPOSE is reported when the surface was
// made anew (a new size).
//
// Scale: on a high-density screen every pixel of the core is shown as an
// N x N block (sdl_scale.h). The core sees a desktop N times smaller and
// never learns of N: positions and sizes given to the driver and pointer
// positions it reports are converted here, and nowhere else.
#include "drv/driver.h"

#include "api/win.h"
#include "sdl_scale.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the code above.
#include <SDL_syswm.h>

namespace zoetra::drv {

namespace {

struct Native {
    SDL_Window* window = nullptr;
    SDL_Rect changed{0, 0, 0, 0};  // of the surface, in native pixels, not yet on the screen
    int x = 0;                     // content position in the core's desktop coordinates
    int y = 0;
    int nativeCx = 0;              // the size last asked for, in native pixels
    int nativeCy = 0;
};

// X11 takes window sizes and positions of 16 bits.
constexpr int kMaxNative = 32767;

int ToNative(std::int64_t v, int scale) {
    return static_cast<int>(std::clamp<std::int64_t>(v * scale, -kMaxNative, kMaxNative));
}

// Each of n pixels S times in a row (a fixed S lets the compiler unroll it).
template <int S>
void Widen(std::uint32_t* dst, const std::uint32_t* src, int n) {
    for (int x = 0; x < n; ++x) {
        for (int k = 0; k < S; ++k) dst[S * x + k] = src[x];
    }
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    SDL_Rect r;
    SDL_UnionRect(&a, &b, &r);
    return r;
}

std::uint16_t Mods(Uint16 kmod) {
    std::uint16_t m = 0;
    if (kmod & KMOD_SHIFT) m |= MOD_SHIFT;
    if (kmod & KMOD_CTRL) m |= MOD_CTRL;
    if (kmod & KMOD_ALT) m |= MOD_ALT;
    return m;
}

// The platform's virtual key for an SDL key, 0 for character keys.
std::uint16_t VirtualKey(const SDL_Keysym& ks) {
    const bool num = (ks.mod & KMOD_NUM) != 0;
    switch (ks.sym) {
    case SDLK_BACKSPACE: return VK_BACKSPACE;
    case SDLK_TAB: return (ks.mod & KMOD_SHIFT) ? VK_BACKTAB : VK_TAB;
    case SDLK_RETURN: return VK_NEWLINE;
    case SDLK_KP_ENTER: return VK_ENTER;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CTRL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_ALT;
    case SDLK_ESCAPE: return VK_ESC;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PAGEUP;
    case SDLK_PAGEDOWN: return VK_PAGEDOWN;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    // The keypad's second meaning, with Num Lock off.
    case SDLK_KP_8: return num ? 0 : VK_UP;
    case SDLK_KP_2: return num ? 0 : VK_DOWN;
    case SDLK_KP_4: return num ? 0 : VK_LEFT;
    case SDLK_KP_6: return num ? 0 : VK_RIGHT;
    case SDLK_KP_7: return num ? 0 : VK_HOME;
    case SDLK_KP_1: return num ? 0 : VK_END;
    case SDLK_KP_9: return num ? 0 : VK_PAGEUP;
    case SDLK_KP_3: return num ? 0 : VK_PAGEDOWN;
    case SDLK_KP_0: return num ? 0 : VK_INSERT;
    case SDLK_KP_PERIOD: return num ? 0 : VK_DELETE;
    default: break;
    }
    if (ks.sym >= SDLK_F1 && ks.sym <= SDLK_F12) {
        return static_cast<std::uint16_t>(VK_F1 + (ks.sym - SDLK_F1));
    }
    if (ks.sym >= SDLK_F13 && ks.sym <= SDLK_F24) {
        return static_cast<std::uint16_t>(VK_F1 + 12 + (ks.sym - SDLK_F13));
    }
    return 0;
}

// The character a key stands for without modifiers: ASCII keys, plus the
// control characters of Backspace, Tab, Enter and Escape.
std::uint32_t PlainChar(SDL_Keycode sym) {
    if (sym == SDLK_KP_ENTER) return '\r';
    if (sym >= 0x08 && sym < 0x7F && (sym >= 0x20 || sym == '\b' || sym == '\t' || sym == '\r' || sym == 0x1B)) {
        return static_cast<std::uint32_t>(sym);
    }
    return 0;
}

// Decodes UTF-8 text into code points; malformed bytes are skipped.
template <typename Fn>
void ForEachCodePoint(const char* s, std::size_t n, Fn fn) {
    std::size_t i = 0;
    while (i < n && s[i] != '\0') {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t u;
        std::size_t len;
        if (c < 0x80) {
            u = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            u = c & 0x07;
            len = 4;
        } else {
            ++i;
            continue;
        }
        if (i + len > n) {
            return;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            u = (u << 6) | (cc & 0x3F);
        }
        if (!ok) {
            ++i;
            continue;
        }
        i += len;
        if (u >= 0x20 && u != 0x7F) {
            fn(u);
        }
    }
}

class SdlDriver final : public Driver {
public:
    static SdlDriver* open();
    ~SdlDriver() override;

    const char* name() const override { return "sdl"; }
    void desktopSize(std::int32_t* pcx, std::int32_t* pcy) override;
    NativeWindow create(const NativeWindowDesc& desc) override;
    void destroy(NativeWindow w) override;
    void setTitle(NativeWindow w, const char* utf8) override;
    void setIcon(NativeWindow w, const std::uint32_t* argb, std::int32_t cx, std::int32_t cy) override;
    void setPosition(NativeWindow w, std::int32_t x, std::int32_t y) override;
    void setSize(NativeWindow w, std::int32_t cx, std::int32_t cy) override;
    void show(NativeWindow w, bool visible) override;
    void raise(NativeWindow w) override;
    void present(NativeWindow w, const SurfaceView& surface, const Rect& damage) override;
    void commit() override;
    bool framesWindow(std::uint32_t decor) override { return windowManager_ && (decor & DECOR_TITLEBAR) != 0; }
    bool waitEvent(Event* pev, std::int32_t timeoutMs) override;
    void wake() override;

private:
    SdlDriver() = default;
    Native* find(NativeWindow w);
    void findXConnection(SDL_Window* win);
    bool waitX(std::int32_t timeoutMs, Uint64 start);
    bool translate(const SDL_Event& e, Event* pev);
    bool translateKey(const SDL_KeyboardEvent& k, Event* pev);
    void queueText(NativeWindow w, const char* text, std::uint16_t mods);

    std::unordered_map<NativeWindow, Native> natives_;  // by SDL window id
    std::deque<Event> pending_;                          // translated, not yet handed out
    SDL_Rect display_{0, 0, 0, 0};                       // native pixels
    int scale_ = 1;
    Uint32 wakeType_ = SDL_USEREVENT;
    int wakeFd_ = -1;              // eventfd written by wake(), on X11
    std::atomic<bool> woken_{false};  // wake() since waitEvent last returned for it
    bool mustPump_ = true;         // the X connection may have sent something
    // SDL's X connection, known from the first window on; wake() reads it.
    std::atomic<Display*> xdisplay_{nullptr};
    // Modifiers as of the last key event handed out. SDL's own state runs
    // ahead: it has already seen every event of the batch being read.
    Uint16 kmod_ = KMOD_NONE;
    std::atomic<bool> wakeQueued_{false};
    bool windowManager_ = false;  // the desktop frames, places and focuses windows
};

// Where wake() goes through SDL's user event, SDL wakes its waiting thread
// with a client message sent to one of the windows over a second X connection. When the
// display thread destroys that window meanwhile, the server may see the
// destruction first and answer the message with BadWindow; SDL reads that
// answer only when it closes the connection at SDL_Quit, after it has put
// back the error handler it found, and Xlib's default one ends the process
// with exit code 1 ("X Error of failed request: BadWindow ... X_SendEvent").
// That error is harmless: a handler that drops it is put in place before SDL
// opens the display, so that SDL finds it, calls it from its own and puts it
// back. Every other error goes on to the handler there was before.
XErrorHandler gXlibErrorHandler = nullptr;
// X_SendEvent of the core protocol (<X11/Xproto.h> clashes with the API's BOOL).
constexpr unsigned char kXSendEvent = 25;

int IgnoreLateWakeUp(Display* dpy, XErrorEvent* e) {
    if (e->error_code == BadWindow && e->request_code == kXSendEvent) return 0;
    return gXlibErrorHandler ? gXlibErrorHandler(dpy, e) : 0;
}

void FilterLateWakeUps() {
    static bool installed = false;  // once: later drivers find it in place
    if (!installed) {
        gXlibErrorHandler = XSetErrorHandler(&IgnoreLateWakeUp);
        installed = true;
    }
}

// Opens SDL's video on a display that shows windows to a person: the
// back-end that SDL_VIDEODRIVER names, else X11 or Wayland as DISPLAY and
// WAYLAND_DISPLAY say. SDL would otherwise fall back to its off-screen driver,
// where the program waits for ever for input that cannot come. False with one
// line on stderr naming the display.
bool OpenVideo() {
    FilterLateWakeUps();
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (named && *named) {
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
        SDL_SetHint(SDL_HINT_VIDEODRIVER, b.driver);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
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

// Whether a window manager runs on the X display: one that follows the
// desktop conventions names its check window on the root window, and the
// check window names itself (a stale property left by a manager that died
// does not).
bool HasWindowManager() {
    const char* video = SDL_GetCurrentVideoDriver();
    if (!video) return false;
    if (std::strcmp(video, "x11") != 0) {
        return std::strcmp(video, "wayland") == 0;  // the compositor frames every window
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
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
    const Window w = checkWindow(DefaultRootWindow(dpy));
    const bool managed = w != None && checkWindow(w) == w;
    XSync(dpy, False);
    XSetErrorHandler(before);
    XCloseDisplay(dpy);
    return managed;
}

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
    // Window surfaces are the X server's shared-memory images, not textures
    // of a renderer: exact pixels on every X server, no GL context per
    // window, no limit on a texture's side. SDL_FRAMEBUFFER_ACCELERATION in
    // the environment still chooses otherwise.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (!OpenVideo()) {
        return nullptr;
    }
    SdlDriver* d = new SdlDriver();
    d->windowManager_ = HasWindowManager();
    if (SDL_GetDisplayBounds(0, &d->display_) != 0) {
        d->display_ = SDL_Rect{0, 0, 0, 0};
    }
    const char* video = SDL_GetCurrentVideoDriver();
    if (video && std::strcmp(video, "x11") == 0) {
        d->scale_ = sdl::ScaleForXDisplay(nullptr);
        d->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    } else {
        d->scale_ = sdl::ScaleFactor(std::getenv("ZOETRA_SCALE"), nullptr);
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
    for (auto& [id, n] : natives_) SDL_DestroyWindow(n.window);
    natives_.clear();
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
    SDL_Window* win = SDL_CreateWindow(desc.title ? desc.title : "", display_.x + ToNative(desc.rect.x, scale_),
                                       display_.y + ToNative(desc.rect.y, scale_), ToNative(cx, scale_),
                                       ToNative(cy, scale_), flags);
    Native n;
    n.window = win;
    n.x = desc.rect.x;
    n.y = desc.rect.y;
    n.nativeCx = ToNative(cx, scale_);
    n.nativeCy = ToNative(cy, scale_);
    // An accelerated window surface (an OpenGL renderer) makes the X window
    // anew: the type hint must still hold.
    SDL_Surface* surface = win ? SDL_GetWindowSurface(win) : nullptr;
    if (dialog) {
        SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "");
    }
    if (!win) {
        std::fprintf(stderr, "zoetra: SDL cannot create a window: %s\n", SDL_GetError());
        return 0;
    }
    if (!surface) {
        std::fprintf(stderr, "zoetra: SDL cannot draw into a window: %s\n", SDL_GetError());
        SDL_DestroyWindow(win);
        return 0;
    }
    SDL_FillRect(surface, nullptr, 0);  // black until the core presents its surface
    n.changed = SDL_Rect{0, 0, surface->w, surface->h};
    findXConnection(win);
    if (dialog && desc.owner != 0) {
        if (Native* owner = find(desc.owner)) {
            SDL_SetWindowModalFor(win, owner->window);
        }
    }
    if (decor & DECOR_TITLEBAR) {
        KeepContentInPlace(win);
    }
    const NativeWindow id = SDL_GetWindowID(win);
    natives_[id] = n;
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
    SDL_DestroyWindow(it->second.window);
    natives_.erase(it);
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [w](const Event& e) { return e.window == w; }),
                   pending_.end());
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
        SDL_SetWindowPosition(n->window, display_.x + ToNative(x, scale_), display_.y + ToNative(y, scale_));
    }
}

void SdlDriver::setSize(NativeWindow w, std::int32_t cx, std::int32_t cy) {
    if (Native* n = find(w)) {
        // The window's surface is made anew, empty: the core presents it all.
        n->nativeCx = ToNative(std::max(1, cx), scale_);
        n->nativeCy = ToNative(std::max(1, cy), scale_);
        SDL_SetWindowSize(n->window, n->nativeCx, n->nativeCy);
    }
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
    // A window manager may have placed it on mapping; put it back.
    SDL_SetWindowPosition(n->window, display_.x + ToNative(n->x, scale_), display_.y + ToNative(n->y, scale_));
}

void SdlDriver::raise(NativeWindow w) {
    if (Native* n = find(w)) {
        SDL_RaiseWindow(n->window);
        SDL_SetWindowInputFocus(n->window);  // without a window manager nobody else does
    }
}

void SdlDriver::present(NativeWindow w, const SurfaceView& surface, const Rect& damage) {
    Native* n = find(w);
    if (!n || !surface.pixels || surface.cx <= 0 || surface.cy <= 0 || surface.stride < surface.cx) {
        return;
    }
    SDL_Surface* out = SDL_GetWindowSurface(n->window);
    if (!out || !out->pixels) {
        return;
    }
    // Clip to the surface and to the window (they differ while a new size
    // is on its way), whatever the caller promised.
    const int s = scale_;
    const int x0 = std::max(0, damage.x), y0 = std::max(0, damage.y);
    const long long x1 =
        std::min<long long>({surface.cx, out->w / s, static_cast<long long>(damage.x) + std::max(0, damage.cx)});
    const long long y1 =
        std::min<long long>({surface.cy, out->h / s, static_cast<long long>(damage.y) + std::max(0, damage.cy)});
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const int cx = static_cast<int>(x1 - x0), cy = static_cast<int>(y1 - y0);
    const SDL_Rect native{x0 * s, y0 * s, cx * s, cy * s};
    const bool direct =
        out->format->format == SDL_PIXELFORMAT_RGB888 || out->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_MUSTLOCK(out) && SDL_LockSurface(out) != 0) {
        return;
    }
    const int bpp = out->format->BytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(native.w) * bpp;
    std::vector<std::uint32_t> row;  // one scaled row, for a window format other than XRGB
    if (!direct) row.resize(static_cast<std::size_t>(native.w));
    for (int y = 0; y < cy; ++y) {
        const std::uint32_t* src = surface.pixels + static_cast<std::ptrdiff_t>(y0 + y) * surface.stride + x0;
        char* line = static_cast<char*>(out->pixels) + static_cast<std::ptrdiff_t>(native.y + y * s) * out->pitch +
                     static_cast<std::ptrdiff_t>(native.x) * bpp;
        std::uint32_t* dst = direct ? reinterpret_cast<std::uint32_t*>(line) : row.data();
        switch (s) {
        case 1: std::memcpy(dst, src, static_cast<std::size_t>(cx) * 4); break;
        case 2: Widen<2>(dst, src, cx); break;
        case 3: Widen<3>(dst, src, cx); break;
        default:
            for (int x = 0; x < cx; ++x) std::fill_n(dst + x * s, s, src[x]);
            break;
        }
        if (!direct) {
            SDL_ConvertPixels(native.w, 1, SDL_PIXELFORMAT_RGB888, dst, native.w * 4, out->format->format, line,
                              out->pitch);
        }
        // The other lines of the block repeat the first.
        for (int k = 1; k < s; ++k) std::memcpy(line + static_cast<std::ptrdiff_t>(k) * out->pitch, line, bytes);
    }
    if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
    n->changed = Union(n->changed, native);
}

void SdlDriver::commit() {
    for (auto& [id, n] : natives_) {
        if (n.changed.w > 0 && n.changed.h > 0 && (SDL_GetWindowFlags(n.window) & SDL_WINDOW_SHOWN)) {
            SDL_UpdateWindowSurfaceRects(n.window, &n.changed, 1);
            n.changed = SDL_Rect{0, 0, 0, 0};
        }
    }
}

void SdlDriver::queueText(NativeWindow w, const char* text, std::uint16_t mods) {
    ForEachCodePoint(text, SDL_TEXTINPUTEVENT_TEXT_SIZE, [&](std::uint32_t u) {
        Event e{};
        e.kind = Event::KEY_DOWN;
        e.window = w;
        e.mods = static_cast<std::uint16_t>(mods & MOD_SHIFT);
        e.ch = u;
        pending_.push_back(e);
    });
}

bool SdlDriver::translateKey(const SDL_KeyboardEvent& k, Event* pev) {
    const SDL_Keysym& ks = k.keysym;
    Event e{};
    e.window = k.windowID;
    e.vkey = VirtualKey(ks);
    e.mods = Mods(ks.mod);
    if (k.type == SDL_KEYUP) {
        e.kind = Event::KEY_UP;
        e.ch = PlainChar(ks.sym);
        if (e.ch < 0x20) e.ch = 0;
        if (e.vkey == 0 && e.ch == 0) return false;
        *pev = e;
        return true;
    }
    e.kind = Event::KEY_DOWN;
    e.repeat = k.repeat != 0;

    // The text the key produced comes as the very next event, if any.
    SDL_Event next;
    bool hasText = false;
    char text[SDL_TEXTINPUTEVENT_TEXT_SIZE] = {};
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT &&
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
        hasText = true;
        std::memcpy(text, next.text.text, sizeof text);
        text[sizeof text - 1] = '\0';
    }
    const bool ctrl = (ks.mod & KMOD_CTRL) != 0;
    const bool lalt = (ks.mod & KMOD_LALT) != 0;
    const bool ralt = (ks.mod & KMOD_RALT) != 0;
    if (ctrl || lalt || (ralt && !hasText)) {
        // Shortcuts: the key's own character, whatever text it made.
        e.ch = PlainChar(ks.sym);
    } else if (hasText) {
        // AltGr (right Alt with text) is part of typing, not a modifier.
        e.mods = static_cast<std::uint16_t>(e.mods & ~MOD_ALT);
        bool first = true;
        ForEachCodePoint(text, sizeof text, [&](std::uint32_t u) {
            if (first) {
                e.ch = u;
                first = false;
                return;
            }
            Event more{};
            more.kind = Event::KEY_DOWN;
            more.window = e.window;
            more.mods = static_cast<std::uint16_t>(e.mods & MOD_SHIFT);
            more.ch = u;
            pending_.push_back(more);
        });
    } else {
        const std::uint32_t c = PlainChar(ks.sym);
        e.ch = (c < 0x20) ? c : 0;  // a character key without text (a dead key) has none
    }
    if (e.vkey == 0 && e.ch == 0) {
        return false;  // nothing the core could use
    }
    *pev = e;
    return true;
}

bool SdlDriver::translate(const SDL_Event& ev, Event* pev) {
    Event e{};
    switch (ev.type) {
    case SDL_QUIT:
        e.kind = Event::QUIT;
        *pev = e;
        return true;
    case SDL_WINDOWEVENT: {
        Native* n = find(ev.window.windowID);
        if (!n) return false;
        e.window = ev.window.windowID;
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE: e.kind = Event::CLOSE; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: e.kind = Event::FOCUS_IN; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: e.kind = Event::FOCUS_OUT; break;
        case SDL_WINDOWEVENT_EXPOSED:
            // The surface still holds the picture; what is still to be put
            // on the screen goes with it.
            SDL_UpdateWindowSurface(n->window);
            n->changed = SDL_Rect{0, 0, 0, 0};
            return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A size that the core did not ask for (a window manager's) gives
            // a new, empty surface: the core shows it all again.
            if (ev.window.data1 == n->nativeCx && ev.window.data2 == n->nativeCy) return false;
            if (SDL_Surface* out = SDL_GetWindowSurface(n->window)) SDL_FillRect(out, nullptr, 0);
            e.kind = Event::EXPOSE;
            break;
        default: return false;
        }
        *pev = e;
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Native* n = find(ev.button.windowID);
        if (!n) return false;
        if (ev.type == SDL_MOUSEBUTTONDOWN && !windowManager_ &&
            !(SDL_GetWindowFlags(n->window) & SDL_WINDOW_INPUT_FOCUS)) {
            // Without a window manager a click does not move the X focus.
            SDL_SetWindowInputFocus(n->window);
        }
        switch (ev.button.button) {
        case SDL_BUTTON_LEFT: e.button = 1; break;
        case SDL_BUTTON_RIGHT: e.button = 2; break;
        case SDL_BUTTON_MIDDLE: e.button = 3; break;
        default: return false;
        }
        e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? Event::BUTTON_DOWN : Event::BUTTON_UP;
        e.window = ev.button.windowID;
        e.x = sdl::FromNative(ev.button.x, scale_);
        e.y = sdl::FromNative(ev.button.y, scale_);
        e.mods = Mods(kmod_);
        *pev = e;
        return true;
    }
    case SDL_MOUSEMOTION:
        if (!find(ev.motion.windowID)) return false;
        e.kind = Event::MOTION;
        e.window = ev.motion.windowID;
        e.x = sdl::FromNative(ev.motion.x, scale_);
        e.y = sdl::FromNative(ev.motion.y, scale_);
        e.mods = Mods(kmod_);
        *pev = e;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        kmod_ = ev.key.keysym.mod;
        if (!find(ev.key.windowID)) return false;
        return translateKey(ev.key, pev);
    case SDL_TEXTINPUT:
        // Text without a key of its own (composed characters, input methods).
        if (!find(ev.text.windowID)) return false;
        queueText(ev.text.windowID, ev.text.text, Mods(kmod_));
        if (pending_.empty()) return false;
        *pev = pending_.front();
        pending_.pop_front();
        return true;
    default:
        return false;
    }
}

bool SdlDriver::waitEvent(Event* pev, std::int32_t timeoutMs) {
    if (!pev) {
        return false;
    }
    if (!pending_.empty()) {
        *pev = pending_.front();
        pending_.pop_front();
        return true;
    }
    const Uint64 start = SDL_GetTicks64();
    for (;;) {
        SDL_Event ev;
        int got;
        if (xdisplay_.load()) {
            // SDL reads the X connection only when it has something: a pump
            // costs several system calls, and a frame of an animation wakes
            // this thread twice.
            got = SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (got == 0 && mustPump_) {
                mustPump_ = false;
                SDL_PumpEvents();
                got = SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            }
            if (got <= 0) {
                if (!waitX(timeoutMs, start)) return false;
                continue;
            }
        } else if (timeoutMs < 0) {
            got = SDL_WaitEvent(&ev);
        } else {
            const Uint64 spent = SDL_GetTicks64() - start;
            const Uint64 limit = static_cast<Uint64>(timeoutMs);
            got = spent >= limit ? SDL_PollEvent(&ev) : SDL_WaitEventTimeout(&ev, static_cast<int>(limit - spent));
        }
        if (!got) {
            return false;
        }
        if (ev.type == wakeType_) {
            wakeQueued_.store(false);
            return false;
        }
        if (translate(ev, pev)) {
            return true;
        }
    }
}

// Waits for the X connection to have something to read; false after wake()
// or when the time is up.
bool SdlDriver::waitX(std::int32_t timeoutMs, Uint64 start) {
    Display* dpy = xdisplay_.load();
    std::uint64_t count;
    if (woken_.exchange(false)) {
        (void)!read(wakeFd_, &count, sizeof count);
        return false;
    }
    // Events that Xlib already read (while waiting for a reply) are not on
    // the socket any more.
    if (XEventsQueued(dpy, QueuedAlready) > 0) {
        mustPump_ = true;
        return true;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
        const Uint64 spent = SDL_GetTicks64() - start;
        if (spent >= static_cast<Uint64>(timeoutMs)) return false;
        wait = static_cast<int>(static_cast<Uint64>(timeoutMs) - spent);
    }
    // Before sleeping: requests still in Xlib's buffer go out (their answers
    // may be what we wait for). Flushing costs system calls even when the
    // buffer is empty, so a mere look (no time to wait) does without, and so
    // does a wait after the server has answered the last request made (as
    // after a frame's put, which ends with a round trip): the buffer went out
    // before that answer, and Xlib queued every event read with it.
    if (LastKnownRequestProcessed(dpy) + 1 != NextRequest(dpy)) XFlush(dpy);
    if (XEventsQueued(dpy, QueuedAlready) > 0) {
        mustPump_ = true;
        return true;
    }
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = poll(fds, 2, wait);
    if (r < 0) {
        return errno == EINTR;
    }
    if (fds[0].revents) {
        mustPump_ = true;
    }
    if (fds[1].revents & POLLIN) {
        (void)!read(wakeFd_, &count, sizeof count);
        woken_.store(false);
        return false;
    }
    return r > 0;
}

void SdlDriver::wake() {
    if (wakeFd_ >= 0) {
        // Before the first window the X connection is not known, and
        // waitEvent waits in SDL: both are woken.
        if (!woken_.exchange(true)) {
            const std::uint64_t one = 1;
            (void)!write(wakeFd_, &one, sizeof one);
        }
        if (xdisplay_.load()) return;
    }
    if (wakeQueued_.exchange(true)) {
        return;  // one is on its way
    }
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = wakeType_;
    if (SDL_PushEvent(&ev) != 1) {
        wakeQueued_.store(false);
    }
}

}  // namespace

Driver* CreateSdlDriver() {
    return SdlDriver::open();
}

}  // namespace zoetra::drv
