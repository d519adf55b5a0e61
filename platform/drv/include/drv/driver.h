// The display driver interface: what the window core needs from a display.
//
// The window core owns every window, every surface and all painting. A driver
// only shows native windows (one per top-level window of the core), copies
// damaged rectangles of the core's surfaces onto them, and reports input.
//
// Coordinates on this side of the boundary are top-down pixels: x grows to the
// right, y grows downwards, (0, 0) is the top-left pixel of the desktop or of
// a native window's content area, and a rectangle's right and bottom edges are
// exclusive. The window core converts from its own lower-left coordinates in
// exactly one place (the core's surface code); drivers never see API coordinates.
//
// Surfaces are 32-bit XRGB (0x00RRGGBB in a uint32_t, high byte ignored),
// rows top-down, `stride` pixels from one row to the next.
//
// Threads: the core makes every call except wake(), mirrorReady(),
// putMirror() and the questions of what the desktop puts around a window
// (framesWindow(), frameAbove(), wantsOwnDecorations()) on one thread, the
// thread that runs the message loop of the first message queue (the display
// thread). wake() may be called from any thread, at any time, also while
// another thread is inside waitEvent(). mirrorReady() and putMirror() come
// from the thread that draws, with the lock of the window's surface held, the
// lock under which present() is called too: one road, one lock, for every
// picture of a window.
//
// Choosing a driver: the environment variable ZOETRA_DISPLAY names one of the
// table in drivers.cpp ("headless" or "sdl"). When it is unset, the sdl driver
// is used if a display exists (DISPLAY or WAYLAND_DISPLAY is set) and has been
// built; otherwise WinInitialize fails with the message "needs a display". The
// headless driver is never chosen without being named.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace zoetra::drv {

// A native window of the driver; 0 is none.
typedef std::uint32_t NativeWindow;

struct Rect {
    std::int32_t x;
    std::int32_t y;
    std::int32_t cx;
    std::int32_t cy;
};

// A read-only view of (part of) a core surface, top-down XRGB.
struct SurfaceView {
    const std::uint32_t* pixels;  // row 0 is the top row
    std::int32_t cx;
    std::int32_t cy;
    std::int32_t stride;  // in pixels
};

// A driver's own picture of a native window that the core draws into
// straight from the drawing thread and puts on the screen from there, so that
// a frame reaches the display in one pass and wakes no other thread: the
// window's shared-memory image on X11, top-down XRGB, every pixel of the core
// an N x N block (N = scale: the one place where the core meets the scale).
// It stays valid until the next create, setSize or destroy of its window.
struct Mirror {
    std::uint32_t* pixels = nullptr;  // null: the driver has none
    std::int32_t pitch = 0;           // native pixels from one row to the next
    std::int32_t cx = 0;              // size in the core's pixels
    std::int32_t cy = 0;
    std::int32_t scale = 1;
    void* image = nullptr;  // the driver's own, for mirrorReady and putMirror
};

// Writes n pixels of src as N x N blocks (N = scale) at dst, a native row
// with `pitch` pixels to the next one.
inline void ScaleRow(std::uint32_t* dst, std::int32_t pitch, const std::uint32_t* src, std::int32_t n,
                     std::int32_t scale) {
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(scale) * sizeof *dst;
    switch (scale) {
    case 1: std::memcpy(dst, src, bytes); return;
    case 2:
        for (std::int32_t x = 0; x < n; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
        break;
    case 3:  // the usual high-density factors get their own loops
        for (std::int32_t x = 0; x < n; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        break;
    default:
        for (std::int32_t x = 0; x < n; ++x)
            for (std::int32_t k = 0; k < scale; ++k) dst[scale * x + k] = src[x];
        break;
    }
    // The other lines of the block repeat the first.
    for (std::int32_t k = 1; k < scale; ++k) std::memcpy(dst + static_cast<std::ptrdiff_t>(k) * pitch, dst, bytes);
}

// Decorations of a native window (the core derives them from the frame
// creation flags; a top-level window that is not a frame has none).
enum : std::uint32_t {
    DECOR_NONE = 0,
    DECOR_TITLEBAR = 1u << 0,
    DECOR_SYSMENU = 1u << 1,   // the close control
    DECOR_MINIMIZE = 1u << 2,  // a minimize button
    DECOR_MAXIMIZE = 1u << 3,  // a maximize button
    DECOR_SIZEBORDER = 1u << 4,
    DECOR_BORDER = 1u << 5,
    DECOR_DIALOG = 1u << 6,  // a dialog (may sit above its owner)
};

struct NativeWindowDesc {
    Rect rect;            // content area in desktop coordinates (top-down)
    std::uint32_t decor;  // DECOR_* bits
    const char* title;    // UTF-8, may be null
    NativeWindow owner;   // 0 or the native window this one belongs to
    bool visible;         // shown at once
};

// Keyboard modifiers in key and button events.
enum : std::uint16_t {
    MOD_SHIFT = 1u << 0,
    MOD_CTRL = 1u << 1,
    MOD_ALT = 1u << 2,
};

struct Event {
    enum Kind : std::uint8_t {
        NONE = 0,
        BUTTON_DOWN,  // button 1..3 pressed at (x, y)
        BUTTON_UP,    // button 1..3 released at (x, y)
        MOTION,       // the pointer moved to (x, y)
        KEY_DOWN,     // a key went down (or repeats)
        KEY_UP,       // a key went up
        CLOSE,        // the user asked to close the window (close control, Alt+F4 by the desktop)
        EXPOSE,       // part of the window must be shown again (rect)
        FOCUS_IN,     // the native window became the active one
        FOCUS_OUT,    // the native window stopped being the active one
        QUIT,         // the display is going away
    };
    Kind kind;
    // The native window the event belongs to. For pointer events, 0 means that
    // (x, y) is in desktop coordinates and the core finds the window under it;
    // otherwise (x, y) is relative to that native window's content area.
    NativeWindow window;
    std::int32_t x;
    std::int32_t y;
    std::uint8_t button;     // 1, 2 or 3 for BUTTON_*
    std::uint16_t mods;      // MOD_* bits, for buttons and keys
    std::uint16_t vkey;      // VK_* of api/win.h for KEY_*, 0 for a plain character key
    std::uint32_t ch;        // Unicode character of KEY_DOWN, 0 if none. With
                             // Ctrl or Alt held this is the key's unmodified
                             // character ('a' for Ctrl+A).
    std::uint16_t scancode;  // hardware scan code if known, else 0
    bool repeat;             // KEY_DOWN of a key that was down already: it
                             // repeats, or the display reports it held as one
                             // of its windows gains the focus
    Rect rect;               // EXPOSE: the part to show again (cx == 0: all)
};

// The operations. A driver is created by its factory, used by the core on the
// display thread and deleted by the core at the last WinTerminate.
//
// Every call has a default that does nothing (no windows, no input: the
// display that the core holds while no driver is open), so a driver writes
// only what its display has. The default wait sleeps until the time-out or
// wake(); a driver that reports input overrides waitEvent and wake together.
class Driver {
public:
    virtual ~Driver() = default;

    virtual const char* name() const { return "none"; }

    // Size of the desktop in pixels (left as it is: the core's 640 x 480).
    virtual void desktopSize(std::int32_t* /*pcx*/, std::int32_t* /*pcy*/) {}

    // Native windows. create returns 0 when the window cannot be made.
    virtual NativeWindow create(const NativeWindowDesc& /*desc*/) { return 0; }
    virtual void destroy(NativeWindow /*w*/) {}
    virtual void setTitle(NativeWindow /*w*/, const char* /*utf8*/) {}
    // Icon: top-down 32-bit ARGB (alpha in the high byte), cx * cy pixels.
    virtual void setIcon(NativeWindow /*w*/, const std::uint32_t* /*argb*/, std::int32_t /*cx*/, std::int32_t /*cy*/) {}
    // Position of the content area's top-left pixel in desktop coordinates.
    virtual void setPosition(NativeWindow /*w*/, std::int32_t /*x*/, std::int32_t /*y*/) {}
    virtual void setSize(NativeWindow /*w*/, std::int32_t /*cx*/, std::int32_t /*cy*/) {}
    virtual void show(NativeWindow /*w*/, bool /*visible*/) {}
    // Bring the window above the others (and make it the active one).
    virtual void raise(NativeWindow /*w*/) {}
    // Whether a native window with these decorations gets a frame of its own
    // from the desktop (a window manager's border around its title bar); the
    // core then draws no border of its own inside it. Any thread; the answer
    // stays the same while the driver is open.
    virtual bool framesWindow(std::uint32_t /*decor*/) { return false; }
    // Lines (the core's pixels) that the desktop's frame of such a window
    // takes above its content, its title bar and border, where framesWindow
    // says that it frames one: the manager's own figure where it has told
    // it, else a title bar's usual height. Any thread, like framesWindow.
    virtual std::int32_t frameAbove(std::uint32_t /*decor*/) { return 0; }
    // Whether the desktop draws no decorations of its own for such a
    // window but moves it when the window asks (a Wayland compositor that
    // refuses to decorate): the core then draws the title bar, system menu
    // and buttons inside the window, and a press on the title bar that
    // moveHandle() covers moves the window. Any thread, like framesWindow.
    virtual bool wantsOwnDecorations(std::uint32_t /*decor*/) { return false; }
    // The part of a native window (in its content's coordinates, the core's
    // pixels) where a press of button 1 moves the window, as a title bar
    // does: cx 0 for none. Asked before the window is first shown.
    virtual void setMoveHandle(NativeWindow /*w*/, const Rect& /*r*/) {}
    // Shows the window as an icon (the minimize button's and the system
    // menu's Minimize).
    virtual void minimize(NativeWindow /*w*/) {}

    // Copy `damage` (in the surface's coordinates, already clipped to it) of
    // the window's surface onto the native window. The core holds the
    // surface's lock during the call: copy and return, never call the core.
    // A window with a mirror is put on the screen before the call returns
    // (once the lock is given up, another thread may write the mirror);
    // others may wait for commit(). The surface normally has the native
    // window's size; should they differ (a resize in progress, a size the
    // desktop imposed), copy only what both have and fill the rest.
    virtual void present(NativeWindow /*w*/, const SurfaceView& /*surface*/, const Rect& /*damage*/) {}
    // After a round of present() calls (one or more windows), without any
    // lock held: show what present() copied and did not show yet. Windows
    // whose content did not change need not be drawn again.
    virtual void commit() {}
    // The window's mirror, if the driver keeps one (pixels null otherwise);
    // the core asks again after each create, setSize and show.
    virtual Mirror mirror(NativeWindow /*w*/) { return Mirror{}; }
    // Whether the mirror may be written now: the display has finished
    // reading what was put last. Never waits. Any thread, the surface's lock
    // held.
    virtual bool mirrorReady(const Mirror& /*m*/) { return false; }
    // Puts `rect` (the core's pixels, inside the mirror) on the screen now.
    // Any thread, the surface's lock held.
    virtual void putMirror(const Mirror& /*m*/, const Rect& /*rect*/) {}

    // Wait up to timeoutMs milliseconds (-1: without limit, 0: poll) for an
    // event. Returns true with *pev filled, false on time-out or after wake().
    virtual bool waitEvent(Event* /*pev*/, std::int32_t timeoutMs) {
        std::unique_lock<std::mutex> g(idle_.lock);
        auto woken = [&] { return idle_.woken; };
        if (timeoutMs < 0)
            idle_.cv.wait(g, woken);
        else
            idle_.cv.wait_for(g, std::chrono::milliseconds(timeoutMs), woken);
        idle_.woken = false;
        return false;
    }
    // Makes a waitEvent in progress (or the next one) return. Any thread.
    // The core may call it while holding its own locks (a draw from another
    // thread wakes the display thread), so it must not wait for anything that
    // present() or waitEvent() hold (posting an event to a queue is right).
    virtual void wake() {
        {
            std::lock_guard<std::mutex> g(idle_.lock);
            idle_.woken = true;
        }
        idle_.cv.notify_all();
    }

private:
    // What the default wait sleeps on.
    struct Idle {
        std::mutex lock;
        std::condition_variable cv;
        bool woken = false;
    };
    Idle idle_;
};

// A factory returns a new driver, or null (with a message on stderr) when the
// display it needs cannot be opened.
typedef Driver* (*DriverFactory)();

// The driver that the environment asks for (see "Choosing a driver" above),
// newly made from the table of drivers.cpp; null with a message on stderr
// when there is none.
Driver* OpenDriver();

// ZOETRA_DISPLAY=test names the driver that a test gives SetTestDriver
// (platform/drv/test_support/drv_test_support.h).

// The factories of the table's drivers, each defined in the driver's folder
// (platform/drv/<name>/). A driver whose library is built optionally is in
// the table under ZOETRA_HAVE_<NAME>_DRIVER, which its library gives the table.
Driver* CreateHeadlessDriver();
Driver* CreateSdlDriver();

}  // namespace zoetra::drv
