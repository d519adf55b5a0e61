// The window core's calls for tests on the headless display.
#include "core_test_support.h"

#include <chrono>
#include <thread>

#include "core/display.h"
#include "core/geometry.h"
#include "core/state.h"
#include "headless_test_support.h"

namespace zoetra::pm::test {

namespace headless = zoetra::drv::headless;

// The lock covers only the anchor lookup: a window procedure run by the dispatch below may call
// NativeOf, which locks the same non-recursive mutex. A thread without an anchor gets false, as
// after WM_QUIT.
bool Pump(int ms) {
    HAB hab;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        hab = AnchorOfThisThread();
    }
    if (!hab) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        QMSG q{};
        while (WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE)) {
            if (q.msg == WM_QUIT) {
                WinPostMsg(NULLHANDLE, WM_QUIT, q.mp1, q.mp2);  // leave it for the real loop
                PumpDisplay();
                return false;
            }
            WinDispatchMsg(hab, &q);
        }
        PumpDisplay();
        // Checked only after draining and presenting, so ms = 0 still does one full round.
        if (std::chrono::steady_clock::now() >= until) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A child yields its top-level window's id; a dead handle yields 0.
drv::NativeWindow NativeOf(HWND hwndTop) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwndTop);
    Window* top = w ? TopLevelOf(w) : nullptr;
    return top ? top->native.id : 0;
}

bool DesktopPixelOf(HWND hwnd, LONG x, LONG y, std::int32_t* px, std::int32_t* py) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwnd);
    if (!w || !px || !py) return false;
    const POINTL o = OriginOnDesktop(w);
    // Converts a one-pixel cell, not a point, because y flips: on a desktop 480 rows high, y 0..1
    // becomes row 479.
    const drv::Rect r = DesktopToNative(RECTL{o.x + x, o.y + y, o.x + x + 1, o.y + y + 1});
    *px = r.x;
    *py = r.y;
    return true;
}

// Only injects; run Pump afterwards to dispatch the resulting messages.
bool ClickWindow(HWND hwnd, LONG x, LONG y, int button) {
    std::int32_t dx, dy;
    if (!DesktopPixelOf(hwnd, x, y, &dx, &dy)) return false;
    headless::Click(dx, dy, button);
    return true;
}

bool PixelAt(HWND hwnd, LONG x, LONG y, std::uint32_t* prgb) {
    drv::NativeWindow id;
    std::int32_t wx, wy;
    {
        // The id and position are copied out under the lock, so the window isn't touched once it
        // is released.
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindLiveWindow(hwnd);
        Window* top = w ? TopLevelOf(w) : nullptr;
        if (!top || !top->native.id || !prgb) return false;
        const POINTL o = OriginInTopLevel(w);
        id = top->native.id;
        WindowToNative(top, POINTL{o.x + x, o.y + y}, &wx, &wy);
    }
    headless::Capture pic;
    // Points outside the picture fail and leave *prgb unchanged.
    if (!headless::WindowPicture(id, &pic) || wx < 0 || wy < 0 || wx >= pic.cx || wy >= pic.cy) return false;
    *prgb = pic.at(wx, wy);
    return true;
}

}  // namespace zoetra::pm::test
