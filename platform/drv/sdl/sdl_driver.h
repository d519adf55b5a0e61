// The SDL display driver's parts, shared by its files:
//   sdl_driver.cpp   opening, native windows, present and commit
//   sdl_events.cpp   SDL's events into the core's, waiting and waking
//   sdl_desktop.cpp  what SDL does not tell of an X desktop: opening only a
//                    display a person sees, the window manager, frame gravity
//   sdl_scale.cpp    the whole-number scale of high-density screens
//   sdl_lost.cpp     a display that goes away under the program
//   sdl_manager.cpp  a window manager that goes away, or comes, while it runs
#pragma once

#include "drv/driver.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "sdl_shm.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the code above.
#include <SDL_syswm.h>

namespace zoetra::drv::sdl {

struct Native {
    SDL_Window* window = nullptr;
    SDL_Rect changed{0, 0, 0, 0};  // of SDL's surface, in native pixels, not yet on the screen
    int x = 0;                     // content position in the core's desktop coordinates
    int y = 0;
    int nativeCx = 0;  // the size last asked for, in native pixels
    int nativeCy = 0;
    int shownCx = 0;  // the size the desktop gave it, in native pixels
    int shownCy = 0;
    std::unique_ptr<ShmImage> shm;    // on X11: the window's own image, else SDL's window surface
    SDL_Rect moveHandle{0, 0, 0, 0};  // native pixels where a press moves the window
    bool framed = false;              // the window manager frames it
    bool frameLooked = false;         // its frame has been measured once it was placed
    NativeWindow modalFor = 0;        // the owner of a dialog, which it is kept above
};

// X11 takes window sizes and positions of 16 bits.
constexpr int kMaxNative = 32767;

inline int ToNative(std::int64_t v, int scale) {
    return static_cast<int>(std::clamp<std::int64_t>(v * scale, -kMaxNative, kMaxNative));
}

// The question to the manager about its frame, on a connection of its own:
// top() gives the answer in the screen's pixels, or -1 when the manager gives
// none within a bound (20 ms from the question), once; display thread.
struct FrameProbe {
    FrameProbe() = default;
    FrameProbe(const FrameProbe&) = delete;
    FrameProbe& operator=(const FrameProbe&) = delete;
    ~FrameProbe();
    int top();

    Display* dpy = nullptr;
    Window window = 0;
    std::chrono::steady_clock::time_point asked;
};

// One SDL window per top-level window of the core, drawn into a shared-memory
// image of its own on X11 (sdl_shm.h), else through its window surface.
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
    Mirror mirror(NativeWindow w) override;
    bool mirrorReady(const Mirror& m) override;
    void putMirror(const Mirror& m, const Rect& rect) override;
    bool framesWindow(std::uint32_t decor) override;
    std::int32_t frameAbove(std::uint32_t decor) override;
    bool wantsOwnDecorations(std::uint32_t decor) override;
    void setMoveHandle(NativeWindow w, const Rect& r) override;
    void minimize(NativeWindow w) override;
    bool waitEvent(Event* pev, std::int32_t timeoutMs) override;
    void wake() override;

private:
    SdlDriver() = default;
    Native* find(NativeWindow w);
    void findXConnection(SDL_Window* win);
    bool waitX(std::int32_t timeoutMs, Uint64 start);
    // SDL's event into the core's (false: none for the core), one handler a
    // kind of event (sdl_events.cpp).
    bool translate(const SDL_Event& e, Event* pev);
    bool restatesHeldKey(const SDL_Event& e);
    bool onWindowEvent(const SDL_WindowEvent& w, Event* pev);
    bool onButton(const SDL_MouseButtonEvent& b, Event* pev);
    bool onMotion(const SDL_MouseMotionEvent& m, Event* pev);
    bool onKey(const SDL_KeyboardEvent& k, bool restated, Event* pev);
    bool onText(const SDL_TextInputEvent& t, Event* pev);
    Event pointerEvent(Event::Kind kind, NativeWindow w, Sint32 x, Sint32 y) const;
    // Pixels of a window (sdl_driver.cpp): where present() writes, and what
    // the window shows again when the display asks for it.
    struct WindowPixels {
        char* pixels;
        int pitch;  // bytes
        int cx;
        int cy;
        Uint32 format;
    };
    bool makePicture(Native& n, SDL_Window* win);
    bool lockPicture(Native& n, WindowPixels* pic);
    void unlockPicture(Native& n);
    void clearPicture(Native& n);
    bool translateKey(const SDL_KeyboardEvent& k, Event* pev);
    void keepFixedSize(Native& n, const SDL_WindowEvent& w);
    // On Wayland a window of one size tells it as its minimum and maximum.
    void tellOneSize(Native& n);
    void queueText(NativeWindow w, const char* text, std::uint16_t mods);
    // The window manager coming and going (sdl_manager.cpp).
    void watchManager(Display* dpy);
    void onSystemEvent(const SDL_SysWMmsg& m);
    void noteManager(bool managed);
    void noteParent(Native& n, bool onRoot);  // a window's parent is now the root window, or not
    void putBack(Native& n);
    void giveFocusBack();
    void keepFrameOnScreen(Native& n);
    // Puts the window's content at (x, y), native pixels of the screen.
    void moveTo(Native& n, int x, int y);

    std::unordered_map<NativeWindow, Native> natives_;  // by SDL window id
    std::deque<Event> pending_;                         // translated, not yet handed out
    SDL_Rect display_{0, 0, 0, 0};                      // native pixels
    int scale_ = 1;
    Uint32 wakeType_ = SDL_USEREVENT;
    int wakeFd_ = -1;                 // eventfd written by wake(), on X11
    std::atomic<bool> woken_{false};  // wake() since waitEvent last returned for it
    bool mustPump_ = true;            // the X connection may have sent something
    // SDL's X connection, known from the first window on; wake() reads it.
    std::atomic<Display*> xdisplay_{nullptr};
    // Modifiers as of the last key event handed out. SDL's own state runs
    // ahead: it has already seen every event of the batch being read.
    Uint16 kmod_ = KMOD_NONE;
    // The last event gave a window the focus (at focusTime_, SDL's
    // milliseconds), or restated a modifier held then.
    bool restating_ = false;
    Uint32 focusTime_ = 0;
    std::atomic<bool> wakeQueued_{false};
    bool windowManager_ = false;  // the desktop frames, places and focuses windows
    int fixesEvent_ = -1;         // XFixes' first event number on SDL's connection, -1: no watch
    Atom managerSelection_ = 0;   // WM_S<screen>
    bool refocus_ = false;        // the manager went: the focus is to go back to lastFocus_
    NativeWindow lastFocus_ = 0;  // the window that last gained the focus
    bool usePutter_ = false;      // X11, unless SDL_FRAMEBUFFER_ACCELERATION is set (to anything)
    bool putterTried_ = false;
    std::unique_ptr<ShmPutter> putter_;  // X11 with shared memory; null elsewhere
    bool framesTitled_ = false;          // it frames a window with a title bar
    bool framesAll_ = false;             // and windows without one too
    // Screen pixels the manager's frame takes above a window's content, as
    // it told or as measured around a window (-1: not known yet); any
    // thread reads it (frameAbove).
    std::atomic<int> frameTop_{-1};
    FrameProbe frameProbe_;  // the manager asked for its frame, not yet answered
    std::mutex frameProbeLock_;
    bool ownDecorations_ = false;  // nobody decorates, but a window moves when it asks (Wayland)
    bool wayland_ = false;         // SDL's Wayland back-end: the compositor chooses sizes and places
};

// The X desktop (sdl_desktop.cpp).

// Opens SDL's video on a display that shows windows to a person: the
// back-end that SDL_VIDEODRIVER names, else X11 or Wayland as DISPLAY and
// WAYLAND_DISPLAY say. False with one line on stderr naming the display.
bool OpenVideo();
// Asks the window manager to put its frame around the window where it stands.
void KeepContentInPlace(SDL_Window* win);
// Asks the window manager for the decorations and functions of DECOR_* bits
// only (a window with a title bar; others keep SDL's "none").
void AskForDecorations(SDL_Window* win, std::uint32_t decor);
// Who frames the windows: nobody; a window manager that follows the desktop
// conventions (or a Wayland compositor that decorates windows), which leaves
// a window without a title bar undecorated; an older manager, seen only by
// the rules every manager keeps, which frames every window it manages (twm);
// or a Wayland compositor that places and focuses windows but draws no
// decorations (weston).
// A manager that follows the conventions is asked, in *probe, for the lines
// its frame takes above a window's content.
enum class Manager { Absent, Conventions, Plain, Undecorated };
Manager FindWindowManager(FrameProbe* probe);
// What the Wayland compositor of WAYLAND_DISPLAY offers, looked at once over
// a connection of the driver's own (each round trip within a second): an
// answer at all, a seat with a keyboard or a pointer, and decorations drawn
// by the compositor (xdg-decoration).
struct CompositorLook {
    bool answered = false;
    bool seat = false;
    bool decorates = false;
};
CompositorLook LookAtCompositor();
// Whether an X window is viewable, so that it can take the focus (false
// off X11).
bool CanTakeFocus(SDL_Window* win);
// The X display and window of an SDL window; false off X11.
bool X11WindowOf(SDL_Window* win, Display** dpy, ::Window* xwin);
// Whether the X window is a child of the root window (no manager's frame
// holds it); false off X11 or when the server cannot tell.
bool OnRootWindow(SDL_Window* win);

// A display that goes away (sdl_lost.cpp): one line naming it on standard
// error and exit code 1, at once. WatchX11Connection puts the handler of a
// broken X connection in place; LeaveIfWaylandLost leaves when win's Wayland
// connection has failed (SDL's quit event then stands for it).
void WatchX11Connection();
void LeaveIfWaylandLost(SDL_Window* win);

}  // namespace zoetra::drv::sdl
