// The focus, the active window and the pointer capture.
#include "core/display.h"
#include "core/geometry.h"
#include "core/message.h"
#include "core/state.h"
#include "core/window.h"

using namespace zoetra::pm;

namespace zoetra::pm {

// Moves the focus, and the active window with it, in two steps: the new state is stored under
// Core::lock, then the lock is released and the window procedures are told, so a procedure can
// call back in without deadlock. Focus, active window and capture are kept as handles and looked
// up again at each query, so a destroyed window reads as NULLHANDLE.
BOOL SetFocusTo(HWND hwnd) {
    Core& c = TheCore();
    HWND oldFocus, oldActive, newActive;
    {
        std::lock_guard<std::mutex> g(c.lock);
        Window* w = nullptr;
        if (hwnd != NULLHANDLE) {
            w = FindLiveWindow(hwnd);
            if (!w) return FALSE;
        }
        oldFocus = FindLiveWindow(c.focus) ? c.focus : NULLHANDLE;
        oldActive = FindLiveWindow(c.active) ? c.active : NULLHANDLE;
        Window* top = w ? TopLevelOf(w) : nullptr;
        newActive = top ? top->handle : NULLHANDLE;
        c.focus = hwnd;
        c.active = newActive;
        // Moving the focus between children of the same top-level window does not raise it.
        if (top && newActive != oldActive) {
            top->native.raise = true;
            NoteNativeChange(top);
        }
    }
    if (newActive != oldActive) {
        if (oldActive) {
            // The old window hears of its deactivation before the new one is activated; the
            // WM_SETFOCUS pair follows.
            CallWindowProc(oldActive, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(oldActive));
            WinPostMsg(oldActive, PMM_CANCELMODE, nullptr, nullptr);
        }
        if (newActive) CallWindowProc(newActive, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(newActive));
    }
    if (oldFocus != hwnd) {
        if (oldFocus) CallWindowProc(oldFocus, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMSHORT(FALSE));
        if (hwnd) CallWindowProc(hwnd, WM_SETFOCUS, MPFROMHWND(oldFocus), MPFROMSHORT(TRUE));
    }
    return TRUE;
}

}  // namespace zoetra::pm

BOOL WinSetFocus(HWND /*hwndDesktop*/, HWND hwndFocus) { return SetFocusTo(hwndFocus); }

HWND WinQueryFocus(HWND /*hwndDesktop*/, BOOL /*fLock*/) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    return FindLiveWindow(TheCore().focus) ? TheCore().focus : NULLHANDLE;
}

BOOL WinSetCapture(HWND /*hwndDesktop*/, HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    // NULLHANDLE ends the capture; a dead window leaves the present one in place.
    if (hwnd != NULLHANDLE && !FindLiveWindow(hwnd)) return FALSE;
    TheCore().capture = hwnd;
    return TRUE;
}

HWND WinQueryCapture(HWND /*hwndDesktop*/, BOOL /*fLock*/) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    return FindLiveWindow(TheCore().capture) ? TheCore().capture : NULLHANDLE;
}
