// The records that the controls keep in the core's windows, and the native
// window details they set.
#include "controls/window_access.h"

#include <algorithm>
#include <mutex>

#include "core/display.h"
#include "core/geometry.h"
#include "core/state.h"
#include "text/text.h"

namespace zoetra::pm {

// These functions let the controls reach a window by handle instead of by pointer. Most take
// Core::lock, resolve the handle, read or change the Window and let go, so a caller must not
// already hold the lock, which is not recursive. A handle that does not resolve gives null, false
// or zero, or makes a setter do nothing. The native setters go through WithTopLevel to the core's
// Locked functions, while WindowText uses the public text calls.
void* ExtOf(HWND hwnd, std::uint32_t tag) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = static_cast<Window*>(TheCore().table.find(hwnd, Kind::Window));
    return (w && w->extKind == tag) ? w->ext : nullptr;
}

bool SetExt(HWND hwnd, std::uint32_t tag, void* p, void (*freeFn)(void*)) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = static_cast<Window*>(TheCore().table.find(hwnd, Kind::Window));
    // The first record stays: a second SetExt fails whatever its tag, and the caller then still
    // owns p.
    if (!w || w->ext) return false;
    w->ext = p;
    w->extFree = freeFn;
    w->extKind = tag;
    return true;
}

void SetWindowProc(HWND hwnd, PFNWP pfn) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    if (Window* w = FindLiveWindow(hwnd)) w->pfn = pfn;
}

bool IsClass(HWND hwnd, PCSZ pszClass) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwnd);
    // className is compared in ClassKey form, where a numeric class name has become "#<number>".
    return w && w->className == ClassKey(pszClass);
}

ULONG ClassStyleOf(HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwnd);
    return w ? w->classStyle : 0;
}

HWND TopLevelWindowOf(HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwnd);
    Window* t = w ? TopLevelOf(w) : nullptr;
    // Hands out the handle, not the pointer, because the pointer is only good while the lock is
    // held.
    return t ? t->handle : NULLHANDLE;
}

namespace {

// Runs f with Core::lock held, so f may call only functions that expect the lock. Child windows
// and dead handles are skipped silently.
template <class F>
void WithTopLevel(HWND hwnd, F f) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwnd);
    if (w && w->isTopLevel()) f(w);
}

}  // namespace

void SetNativeDecor(HWND hwnd, std::uint32_t decor) {
    WithTopLevel(hwnd, [&](Window* w) { SetNativeDecorLocked(w, decor); });
}

std::string WindowText(HWND hwnd) {
    const SHORT n = WinQueryWindowTextLength(hwnd);
    if (n <= 0) return {};
    // One extra char takes the terminator: a text of 5 gets a buffer of 6, and the resize to the
    // returned count drops the spare.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    const SHORT got = WinQueryWindowText(hwnd, static_cast<SHORT>(s.size()), s.data());
    s.resize(static_cast<std::size_t>(std::max<SHORT>(got, 0)));
    return s;
}

void SetNativeTitle(HWND hwnd, const std::string& cp437) {
    // A CP437 character needs at most 3 bytes in UTF-8, so 10 characters get 31 bytes with the
    // terminator.
    std::vector<char> utf8(cp437.size() * 3 + 1);
    text::Cp437ToUtf8(cp437, utf8.data(), utf8.size());
    WithTopLevel(hwnd, [&](Window* w) { SetNativeTitleLocked(w, utf8.data()); });
}

void SetNativeIcon(HWND hwnd, const std::vector<std::uint32_t>& argb, int cx, int cy) {
    WithTopLevel(hwnd, [&](Window* w) { SetNativeIconLocked(w, argb.data(), cx, cy); });
}

void RaiseNative(HWND hwnd) {
    WithTopLevel(hwnd, [&](Window* w) {
        // Only a request; the driver is called later, on the display thread.
        w->native.raise = true;
        NoteNativeChange(w);
    });
}

void SetNativeMoveHandle(HWND hwnd, const RECTL& rcl) {
    WithTopLevel(hwnd, [&](Window* w) { SetNativeMoveHandleLocked(w, rcl); });
}

void MinimizeNative(HWND hwnd) {
    WithTopLevel(hwnd, [&](Window* w) { MinimizeNativeLocked(w); });
}

}  // namespace zoetra::pm
