// The frame's own controls, where nobody decorates its native window (a
// Wayland compositor that draws no title bars): the title bar (FID_TITLEBAR)
// with the frame's text, the system menu (FID_SYSMENU, a menu whose one item
// is the system-menu button) and the minimize button (FID_MINMAX, a menu of
// one button), drawn in the platform's colours. The system menu holds the
// platform's items; those that do not apply to the frame are greyed. A press
// on the title bar moves the window: the desktop does it, told where the
// title bar lies (the native window's move handle).
#include <algorithm>
#include <vector>

#include "controls/drawtext.h"
#include "controls/frame.h"
#include "controls/menu.h"
#include "controls/window_access.h"

namespace zoetra::pm {

namespace {

MenuItemTemplate Item(const char* text, USHORT id, bool enabled) {
    MenuItemTemplate it;
    it.afStyle = MIS_TEXT | MIS_SYSCOMMAND;
    it.afAttribute = enabled ? 0 : MIA_DISABLED;
    it.id = id;
    it.text = text;
    return it;
}

MenuItemTemplate Separator() {
    MenuItemTemplate it;
    it.afStyle = MIS_SEPARATOR;
    return it;
}

// The system menu's items for a frame of these creation flags. Only Close
// and, with a minimize button, Minimize apply: the frame cannot be restored
// (it is never maximized, and minimized it is not on the screen to be used),
// moved or sized from the keyboard (the desktop moves it only on a press on
// its title bar), maximized, nor switched from (this platform has no task
// list).
std::vector<MenuItemTemplate> SystemMenuItems(ULONG fl) {
    return {
        Item("~Restore\tAlt+F5", SC_RESTORE, false),
        Item("~Move\tAlt+F7", SC_MOVE, false),
        Item("~Size\tAlt+F8", SC_SIZE, false),
        Item("Mi~nimize\tAlt+F9", SC_MINIMIZE, (fl & FCF_MINBUTTON) != 0),
        Item("Ma~ximize\tAlt+F10", SC_MAXIMIZE, false),
        Separator(),
        Item("~Close\tAlt+F4", SC_CLOSE, true),
        Separator(),
        Item("~Switch to...\tCtrl+Esc", SC_TASKMANAGER, false),
    };
}

HWND CreateButtonBar(HWND hwndFrame, USHORT fid, MenuItemTemplate button) {
    MenuTemplate t;
    t.items.push_back(std::move(button));
    return CreateMenuBar(hwndFrame, t, fid);
}

LONG TitleBarHeight() { return WinQuerySysValue(HWND_DESKTOP, SV_CYMENU); }

MRESULT PaintTitleBar(HWND hwnd) {
    RECTL upd{};
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (!hps) return MRFROMSHORT(0);
    const HWND frame = WinQueryWindow(hwnd, QW_PARENT, FALSE);
    const FrameData* fd = FrameOf(frame);
    const bool active = fd && fd->active;
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    WinFillRect(hps, &r, active ? SYSCLR_ACTIVETITLE : SYSCLR_INACTIVETITLE);
    const std::string title = WindowText(frame);
    RECTL t{r.xLeft + 2, r.yBottom, r.xRight - 2, r.yTop};
    WinDrawText(hps, static_cast<SHORT>(title.size()), title.c_str(), &t, active ? SYSCLR_TITLETEXT : SYSCLR_MENUTEXT,
                SYSCLR_ACTIVETITLE, DT_CENTER | DT_VCENTER);
    WinEndPaint(hps);
    return MRFROMSHORT(0);
}

}  // namespace

LONG OwnTitleBarCy(const FrameData& fd) { return fd.ownControls ? TitleBarHeight() : 0; }

void AddOwnFrameControls(HWND hwndFrame, FrameData* fd) {
    if (!fd->ownControls) return;
    const ULONG fl = fd->flCreate;
    MenuItemTemplate sys;
    sys.afStyle = MIS_BITMAP | MIS_SUBMENU;
    sys.id = SC_SYSMENU;
    sys.submenu = SystemMenuItems(fl);
    const HWND hwndSys = (fl & FCF_SYSMENU) ? CreateButtonBar(hwndFrame, FID_SYSMENU, sys) : NULLHANDLE;
    MenuItemTemplate min;
    min.afStyle = MIS_BITMAP | MIS_SYSCOMMAND;
    min.id = SC_MINIMIZE;
    const HWND hwndMin = (fl & FCF_MINBUTTON) ? CreateButtonBar(hwndFrame, FID_MINMAX, min) : NULLHANDLE;
    const HWND hwndTitle = WinCreateWindow(hwndFrame, WC_TITLEBAR, nullptr, WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                           hwndFrame, HWND_TOP, FID_TITLEBAR, nullptr, nullptr);
    if (FrameData* now = FrameOf(hwndFrame)) {
        now->hwndSysMenu = hwndSys;
        now->hwndMinMax = hwndMin;
        now->hwndTitleBar = hwndTitle;
    }
}

void FormatOwnFrameControls(HWND hwndFrame, const FrameData& fd, const RECTL& inside) {
    if (!fd.ownControls) return;
    const LONG cy = TitleBarHeight();
    const LONG y = inside.yTop - cy;
    LONG left = inside.xLeft, right = inside.xRight;
    auto place = [](HWND h, LONG x, LONG py, LONG cx, LONG pcy) {
        if (h)
            WinSetWindowPos(h, NULLHANDLE, static_cast<SHORT>(x), static_cast<SHORT>(py),
                            static_cast<SHORT>(std::max<LONG>(cx, 0)), static_cast<SHORT>(pcy), SWP_SIZE | SWP_MOVE);
    };
    // Square buttons at the ends, the title bar between them.
    if (fd.hwndSysMenu) {
        place(fd.hwndSysMenu, left, y, cy, cy);
        left += cy;
    }
    if (fd.hwndMinMax) {
        right -= cy;
        place(fd.hwndMinMax, right, y, cy, cy);
    }
    place(fd.hwndTitleBar, left, y, right - left, cy);
    SetNativeMoveHandle(hwndFrame, RECTL{left, y, std::max(left, right), y + cy});
}

void DrawFrameGlyph(HPS hps, const RECTL& r, USHORT id, bool pressed) {
    // A button face with a dark edge towards the title bar, and its mark
    // in the middle: the system menu's bar, the minimize button's arrow
    // pointing down.
    RECTL face = r;
    WinFillRect(hps, &face, pressed ? SYSCLR_MENUTEXT : SYSCLR_MENU);
    const LONG ink = pressed ? SYSCLR_MENU : SYSCLR_MENUTEXT;
    const LONG side = id == SC_MINIMIZE ? r.xLeft : r.xRight - 1;
    RECTL edges[2] = {{r.xLeft, r.yBottom, r.xRight, r.yBottom + 1}, {side, r.yBottom, side + 1, r.yTop}};
    for (RECTL& e : edges) WinFillRect(hps, &e, SYSCLR_WINDOWFRAME);
    const LONG cx = r.xRight - r.xLeft, cy = r.yTop - r.yBottom;
    const LONG mx = r.xLeft + cx / 2, my = r.yBottom + cy / 2;
    if (id == SC_MINIMIZE) {
        // Rows of the triangle, widest at the top.
        const LONG half = std::max<LONG>(cx / 4, 2);
        for (LONG k = 0; k <= half; ++k) {
            RECTL row{mx - (half - k), my + half / 2 - k, mx + (half - k) + 1, my + half / 2 - k + 1};
            WinFillRect(hps, &row, ink);
        }
        return;
    }
    const LONG w = std::max<LONG>(cx / 2, 4);
    RECTL bar{mx - w / 2, my - 1, mx - w / 2 + w, my + 2};
    WinFillRect(hps, &bar, ink);
}

MRESULT TitleBarWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_PAINT: return PaintTitleBar(hwnd);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace zoetra::pm
