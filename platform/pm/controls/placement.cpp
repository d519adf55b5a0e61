// Names and places of top-level frames on the desktop.
#include "controls/placement.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/frame.h"
#include "controls/window_access.h"
#include "core/display.h"
#include "core/state.h"

namespace zoetra::pm {

namespace {

// A window manager's title bar and border, which the desktop's size leaves
// out: a window it frames keeps that much room above its content (static
// gravity puts the frame around the content where the content is). The
// driver knows it in the screen's pixels, from the manager where it tells.
LONG RoomAbove(HWND hwndFrame) {
    const FrameData* fd = FrameOf(hwndFrame);
    return fd ? DesktopFrameAbove(DecorForFlags(fd->flCreate)) : 0;
}

// A dialog's push buttons lie along its bottom edge.
bool KeepsBottom(HWND hwndFrame) {
    const FrameData* fd = FrameOf(hwndFrame);
    return fd && fd->dialog.has_value();
}

// The first text among the windows below hwnd, depth first.
std::string FirstText(HWND hwnd, int depth) {
    if (depth > 16) return {};
    for (HWND c = WinQueryWindow(hwnd, QW_TOP, FALSE); c; c = WinQueryWindow(c, QW_NEXT, FALSE)) {
        std::string s = WindowText(c);
        if (s.empty()) s = FirstText(c, depth + 1);
        if (!s.empty()) return s;
    }
    return {};
}

bool OnDesktop(HWND hwnd) { return hwnd && WinQueryWindow(hwnd, QW_PARENT, FALSE) == HWND_DESKTOP; }

// Where a frame at (x, y) of cx x cy goes to lie on the desktop; false when
// it lies there already (or has no size yet).
bool Refit(HWND hwndFrame, LONG x, LONG y, LONG cx, LONG cy, POINTL* p) {
    if (cx <= 0 || cy <= 0) return false;
    RECTL desk{};
    WinQueryWindowRect(HWND_DESKTOP, &desk);
    *p = FitOnDesktop(x, y, cx, cy, desk.xRight - desk.xLeft, desk.yTop - desk.yBottom, RoomAbove(hwndFrame),
                      KeepsBottom(hwndFrame));
    return p->x != x || p->y != y;
}

}  // namespace

void NameForManager(HWND hwndFrame) {
    if (!OnDesktop(hwndFrame) || !WindowText(hwndFrame).empty()) return;
    std::string name;
    if (const HWND owner = TopLevelWindowOf(WinQueryWindow(hwndFrame, QW_OWNER, FALSE)); owner && owner != hwndFrame) {
        name = WindowText(owner);
    }
    if (name.empty()) name = FirstText(hwndFrame, 0);
    // One line of it: a title is no place for a paragraph.
    name = name.substr(0, std::min(name.find_first_of("\r\n"), name.size()));
    if (!name.empty()) SetNativeTitle(hwndFrame, name);
}

POINTL FitOnDesktop(LONG x, LONG y, LONG cx, LONG cy, LONG deskCx, LONG deskCy, LONG roomAbove, bool keepBottom) {
    const LONG top = deskCy - std::clamp<LONG>(roomAbove, 0, deskCy);
    POINTL p{x, y};
    p.x = cx >= deskCx ? 0 : std::clamp<LONG>(x, 0, deskCx - cx);
    p.y = cy >= top ? (keepBottom ? 0 : top - cy) : std::clamp<LONG>(y, 0, top - cy);
    return p;
}

bool FramedByDesktop(ULONG flCreate) { return DesktopFramesWindow(DecorForFlags(flCreate)); }

void KeepFrameOnDesktop(HWND hwndFrame, SWP* pswp) {
    if (!pswp || !OnDesktop(hwndFrame) || !(pswp->fs & (SWP_MOVE | SWP_SIZE))) return;
    SWP now{};
    if (!WinQueryWindowPos(hwndFrame, &now)) return;
    const LONG x = (pswp->fs & SWP_MOVE) ? pswp->x : now.x, y = (pswp->fs & SWP_MOVE) ? pswp->y : now.y;
    const LONG cx = (pswp->fs & SWP_SIZE) ? pswp->cx : now.cx, cy = (pswp->fs & SWP_SIZE) ? pswp->cy : now.cy;
    POINTL p;
    if (!Refit(hwndFrame, x, y, cx, cy, &p)) return;
    pswp->x = static_cast<SHORT>(p.x);
    pswp->y = static_cast<SHORT>(p.y);
    pswp->fs |= SWP_MOVE;
}

void PrepareForDesktop(HWND hwnd) {
    NameForManager(hwnd);
    SWP now{};
    POINTL p;
    if (OnDesktop(hwnd) && WinQueryWindowPos(hwnd, &now) && Refit(hwnd, now.x, now.y, now.cx, now.cy, &p)) {
        WinSetWindowPos(hwnd, NULLHANDLE, static_cast<SHORT>(p.x), static_cast<SHORT>(p.y), 0, 0, SWP_MOVE);
    }
}

}  // namespace zoetra::pm
