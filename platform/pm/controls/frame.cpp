// Frame windows: WinCreateStdWindow, the frame procedure, the layout of the
// menu bar and client inside the frame, and WinCalcFrameRect.
#include "controls/frame.h"

#include <cstring>
#include <mutex>

#include "controls/accel.h"
#include "controls/drawtext.h"
#include "controls/menu.h"
#include "controls/placement.h"
#include "controls/resources.h"
#include "controls/window_access.h"
#include "core/display.h"
#include "core/message.h"
#include "core/state.h"

namespace zoetra::pm {

// ---- frames ------------------------------------------------------------------------------

namespace {

// Handed to SetExt as the deleter of the record that OnCreate allocates with new. The cast must
// name that same type.
void FreeFrameData(void* p) { delete static_cast<FrameData*>(p); }

LONG SysValue(SHORT i) { return WinQuerySysValue(HWND_DESKTOP, i); }

}  // namespace

// The callers test the result for null before they use it, since a handle need not belong to a
// window that carries frame data.
FrameData* FrameOf(HWND hwnd) { return static_cast<FrameData*>(ExtOf(hwnd, EXT_FRAME)); }

// Walks up the parent chain under the core lock, starting with the window itself, so a frame
// yields its own handle and a control inside nested frames yields the nearest one. The walk ends
// without a result at a special window or at the top of the chain.
HWND FrameOfWindow(HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    for (Window* w = FindLiveWindow(hwnd); w && !w->special; w = w->parent) {
        if (w->extKind == EXT_FRAME) return w->handle;
    }
    return NULLHANDLE;
}

// Each creation flag maps to one decoration bit, independently of the others. The result goes to
// the native window and also decides, in OwnControlsFor, who draws the decorations.
std::uint32_t DecorForFlags(ULONG fl) {
    std::uint32_t d = drv::DECOR_NONE;
    if (fl & FCF_TITLEBAR) d |= drv::DECOR_TITLEBAR;
    if (fl & FCF_SYSMENU) d |= drv::DECOR_SYSMENU;
    if (fl & FCF_MINBUTTON) d |= drv::DECOR_MINIMIZE;
    if (fl & FCF_MAXBUTTON) d |= drv::DECOR_MAXIMIZE;
    if (fl & FCF_SIZEBORDER) d |= drv::DECOR_SIZEBORDER;
    if (fl & FCF_BORDER) d |= drv::DECOR_BORDER;
    return d;
}

// Layout, painting and WinCalcFrameRect all take the border thickness from here, so they agree on
// where the inside begins. FCF_DLGBORDER takes precedence over FCF_BORDER, and both results stay 0
// where the frame has no border of its own to draw.
void FrameBorder(ULONG fl, LONG* pcx, LONG* pcy) {
    *pcx = *pcy = 0;
    if (!(fl & FCF_DLGBORDER)) {
        // The thin border comes with the desktop's decorations, or with the
        // frame's own where it draws them.
        if ((fl & FCF_BORDER) && OwnControlsFor(fl)) {
            *pcx = SysValue(SV_CXBORDER);
            *pcy = SysValue(SV_CYBORDER);
        }
        return;
    }
    // A window manager's frame is the border already; one inside it would
    // make two.
    if (FramedByDesktop(fl)) return;
    *pcx = SysValue(SV_CXDLGFRAME);
    *pcy = SysValue(SV_CYDLGFRAME);
}

// Without FCF_TITLEBAR this is false whatever the desktop wants, so in FrameBorder a frame with
// FCF_BORDER alone gets no thickness.
bool OwnControlsFor(ULONG fl) { return (fl & FCF_TITLEBAR) && DesktopWantsOwnDecorations(DecorForFlags(fl)); }

namespace {

// The client rectangle of a frame rectangle (fToClient) or the reverse.
void CalcFrame(const FrameData& fd, bool hasMenu, RECTL* r, bool fToClient) {
    LONG bx = 0, by = 0;
    FrameBorder(fd.flCreate, &bx, &by);
    const LONG menu = hasMenu ? SysValue(SV_CYMENU) : 0;
    const LONG title = OwnTitleBarCy(fd);
    // The sign lets one set of formulas serve both directions. With a border of 4, no own title
    // bar and a menu of 20, the frame (0,0)-(200,100) gives the client (4,4)-(196,76), and the
    // reverse adds the same amounts back. The title bar and menu count only at yTop, the upper
    // edge.
    const LONG s = fToClient ? 1 : -1;
    r->xLeft += s * bx;
    r->xRight -= s * bx;
    r->yBottom += s * by;
    r->yTop -= s * (by + title + menu);
    // A frame smaller than its border, title and menu gives an empty client instead of an inverted
    // one: a width of 6 with borders of 4 gives edges 4 and 2, and the right one is raised to 4.
    // Such a clamped rectangle no longer converts back to the original frame.
    if (fToClient) {
        if (r->xRight < r->xLeft) r->xRight = r->xLeft;
        if (r->yTop < r->yBottom) r->yTop = r->yBottom;
    }
}

}  // namespace

// Runs on each WM_SIZE and once at the end of WinCreateStdWindow, when the client is known. A
// window without frame data is left alone.
void FormatFrame(HWND hwndFrame) {
    FrameData* fd = FrameOf(hwndFrame);
    if (!fd) return;
    RECTL r{};
    WinQueryWindowRect(hwndFrame, &r);
    // The stored handle can outlive the menu window, so it counts only while it still names a
    // window. Otherwise the client takes the menu's room.
    const bool hasMenu = fd->hwndMenu && WinIsWindow(NULLHANDLE, fd->hwndMenu);
    LONG bx = 0, by = 0;
    FrameBorder(fd->flCreate, &bx, &by);
    FormatOwnFrameControls(hwndFrame, *fd, RECTL{r.xLeft + bx, r.yBottom + by, r.xRight - bx, r.yTop - by});
    const LONG title = OwnTitleBarCy(*fd);
    if (hasMenu) {
        const LONG cy = SysValue(SV_CYMENU);
        LONG cx = r.xRight - r.xLeft - 2 * bx;
        if (cx < 0) cx = 0;
        // Positions name the lower left corner, so y is the bar's bottom edge. With a frame height
        // of 100, a border of 4, no own title bar and a menu of 20 it is 76, exactly the client's
        // top from CalcFrame.
        WinSetWindowPos(fd->hwndMenu, NULLHANDLE, static_cast<SHORT>(bx), static_cast<SHORT>(r.yTop - by - title - cy),
                        static_cast<SHORT>(cx), static_cast<SHORT>(cy), SWP_SIZE | SWP_MOVE);
    }
    if (fd->hwndClient) {
        RECTL c = r;
        CalcFrame(*fd, hasMenu, &c, true);
        WinSetWindowPos(fd->hwndClient, NULLHANDLE, static_cast<SHORT>(c.xLeft), static_cast<SHORT>(c.yBottom),
                        static_cast<SHORT>(c.xRight - c.xLeft), static_cast<SHORT>(c.yTop - c.yBottom),
                        SWP_SIZE | SWP_MOVE);
    }
}

namespace {

void PaintFrame(HWND hwnd) {
    RECTL rcl{};
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
    if (!hps) return;
    FrameData* fd = FrameOf(hwnd);
    // Only the invalid rectangle from WinBeginPaint is filled, in the dialog colour when the frame
    // serves a dialog.
    WinFillRect(hps, &rcl, (fd && fd->dialog) ? kDialogBackground : SYSCLR_MENU);
    LONG bx = 0, by = 0;
    if (fd) FrameBorder(fd->flCreate, &bx, &by);
    if (bx > 0 && by > 0) {
        RECTL w{};
        WinQueryWindowRect(hwnd, &w);
        // A dark line outside and inside, the border colour between.
        auto frameRect = [&](RECTL o, LONG t, LONG clr) {
            // Four strips of thickness t along the inside of o: bottom, top, left and right. They
            // overlap at the corners, which does no harm with a single colour.
            RECTL s[4] = {{o.xLeft, o.yBottom, o.xRight, o.yBottom + t},
                          {o.xLeft, o.yTop - t, o.xRight, o.yTop},
                          {o.xLeft, o.yBottom, o.xLeft + t, o.yTop},
                          {o.xRight - t, o.yBottom, o.xRight, o.yTop}};
            for (RECTL& x : s) WinFillRect(hps, &x, clr);
        };
        // The full band goes first, since the one-pixel lines are painted over it.
        frameRect(w, bx, SYSCLR_ACTIVEBORDER);
        frameRect(w, 1, SYSCLR_WINDOWFRAME);
        // This rectangle's outermost pixel is the border's innermost one: with bx 4 and xLeft 0
        // the line covers column 3, and the inside starts at 4. With a border of 1 it would fall
        // on the outer line, so it is skipped.
        RECTL in{w.xLeft + bx - 1, w.yBottom + by - 1, w.xRight - bx + 1, w.yTop - by + 1};
        if (bx > 1 && by > 1) frameRect(in, 1, SYSCLR_WINDOWFRAME);
    }
    WinEndPaint(hps);
}

// One id serves the menu, the accelerator table and the icon. Each is optional: a resource that
// cannot be loaded or parsed leaves the frame without it, and creation goes on.
void AddFrameControls(HWND hwndFrame, FrameData* fd, HMODULE hmod, USHORT id) {
    std::vector<BYTE> bytes;
    if ((fd->flCreate & FCF_MENU) && LoadResourceBytes(hmod, RT_MENU, id, &bytes)) {
        MenuTemplate menu;
        if (ParseMenuTemplate(bytes.data(), bytes.size(), &menu)) fd->hwndMenu = CreateMenuBar(hwndFrame, menu);
    }
    if ((fd->flCreate & FCF_ACCELTABLE) && LoadResourceBytes(hmod, RT_ACCELTABLE, id, &bytes)) {
        fd->hasAccel = ParseAccelTable(bytes.data(), bytes.size(), &fd->accel);
    }
    if ((fd->flCreate & FCF_ICON) && LoadResourceBytes(hmod, RT_POINTER, id, &bytes)) {
        IconImage icon;
        if (ParseIconResource(bytes.data(), bytes.size(), &icon)) SetNativeIcon(hwndFrame, icon.argb, icon.cx, icon.cy);
    }
}

MRESULT OnCreate(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    auto* fd = new FrameData();
    const auto* cd = static_cast<const FrameCreateData*>(PVOIDFROMMP(mp1));
    if (cd) fd->flCreate = cd->flCreate;
    // Only a top-level frame has a native window to decorate.
    fd->ownControls = WinQueryWindow(hwnd, QW_PARENT, FALSE) == HWND_DESKTOP && OwnControlsFor(fd->flCreate);
    // Until SetExt succeeds the record belongs to this function, which must delete it on failure.
    // Afterwards it belongs to the window, and FrameOf can find it.
    if (!SetExt(hwnd, EXT_FRAME, fd, &FreeFrameData)) {
        delete fd;
        return MRFROMSHORT(1);  // creation fails
    }
    SetNativeDecor(hwnd, DecorForFlags(fd->flCreate));
    const auto* cs = static_cast<const CREATESTRUCT*>(PVOIDFROMMP(mp2));
    SetNativeTitle(hwnd, (cs && cs->pszText) ? cs->pszText : "");
    AddOwnFrameControls(hwnd, fd);
    return MRFROMSHORT(0);
}

}  // namespace

// Cases that return have dealt with the message; those that break go on to WinDefWindowProc.
MRESULT FrameWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd, mp1, mp2);
    case WM_ADJUSTWINDOWPOS: KeepFrameOnDesktop(hwnd, static_cast<SWP*>(PVOIDFROMMP(mp1))); break;
    case WM_SIZE: FormatFrame(hwnd); return MRFROMSHORT(0);
    case WM_PAINT: PaintFrame(hwnd); return MRFROMSHORT(0);
    case WM_COMMAND:
    case WM_HELP:
        // Commands of the menu and of the accelerators go on to the client.
        if (FrameData* fd = FrameOf(hwnd); fd && fd->hwndClient) return WinSendMsg(fd->hwndClient, msg, mp1, mp2);
        return MRFROMSHORT(0);
    case WM_SYSCOMMAND:
        // Closing from the system menu becomes an ordinary WM_CLOSE to the frame itself, which the
        // case below passes to the client. So the client decides, and only a frame without one
        // gets the default handling.
        if (SHORT1FROMMP(mp1) == SC_CLOSE) {
            WinSendMsg(hwnd, WM_CLOSE, nullptr, nullptr);
        } else if (SHORT1FROMMP(mp1) == SC_MINIMIZE) {
            if (FrameData* fd = FrameOf(hwnd); fd && (fd->flCreate & FCF_MINBUTTON)) MinimizeNative(hwnd);
        }
        return MRFROMSHORT(0);
    case WM_CLOSE:
        if (FrameData* fd = FrameOf(hwnd); fd && fd->hwndClient) return WinSendMsg(fd->hwndClient, WM_CLOSE, mp1, mp2);
        break;
    case WM_SETFOCUS:
        // The frame hands the focus on to its client.
        if (SHORT1FROMMP(mp2)) {
            FrameData* fd = FrameOf(hwnd);
            // The focus is passed on only while the frame still holds it, so a window that has
            // taken it meanwhile keeps it. Dialog frames are left out.
            if (fd && fd->hwndClient && !fd->dialog && WinQueryFocus(HWND_DESKTOP, FALSE) == hwnd) {
                WinSetFocus(HWND_DESKTOP, fd->hwndClient);
            }
        }
        return MRFROMSHORT(0);
    case WM_ACTIVATE:
        if (SHORT1FROMMP(mp1)) NoteActivated(hwnd);
        if (FrameData* fd = FrameOf(hwnd)) {
            fd->active = SHORT1FROMMP(mp1) != 0;
            if (fd->hwndTitleBar) WinInvalidateRect(fd->hwndTitleBar, nullptr, FALSE);
        }
        return MRFROMSHORT(0);
    case PMM_CANCELMODE:
        // The window stopped being the active one: a menu left open (the
        // menu bar's or the system menu's) closes.
        EndMenuMode(hwnd);
        return MRFROMSHORT(0);
    case WM_SETWINDOWPARAMS: {
        // The default procedure runs first because it stores the new text, which WindowText then
        // reads for the native title.
        MRESULT mr = WinDefWindowProc(hwnd, msg, mp1, mp2);
        const auto* wp = static_cast<const WNDPARAMS*>(PVOIDFROMMP(mp1));
        if (wp && (wp->fsStatus & WPM_TEXT)) {
            SetNativeTitle(hwnd, WindowText(hwnd));
            if (FrameData* fd = FrameOf(hwnd); fd && fd->hwndTitleBar)
                WinInvalidateRect(fd->hwndTitleBar, nullptr, FALSE);
        }
        return mr;
    }
    default: break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace zoetra::pm

using namespace zoetra::pm;

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flStyleClient, HMODULE hmod, USHORT idResources, PHWND phwndClient) {
    if (phwndClient) *phwndClient = NULLHANDLE;
    EnsureFrameClasses();
    FrameCreateData cd{pflCreateFlags ? *pflCreateFlags : 0, hmod, idResources};
    // The frame starts with no size and without WS_VISIBLE, so nothing shows before the menu and
    // client are in place. The creation data may live on the stack, as OnCreate reads it during
    // this call.
    const HWND hwndFrame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, (flStyle & ~WS_VISIBLE) | WS_CLIPCHILDREN, 0,
                                           0, 0, 0, NULLHANDLE, HWND_TOP, idResources, &cd, nullptr);
    if (!hwndFrame) return NULLHANDLE;
    FrameData* fd = FrameOf(hwndFrame);
    if (!fd) {
        WinDestroyWindow(hwndFrame);
        return NULLHANDLE;
    }
    AddFrameControls(hwndFrame, fd, hmod, idResources);
    // A class may be given as a number in the pointer, such as 0xFFFF0003, which must not be
    // dereferenced; hence the test of the upper bits comes first. A null or empty name means a
    // frame without a client.
    if (pszClientClass && (reinterpret_cast<std::uintptr_t>(pszClientClass) >> 16 == 0xFFFFu || *pszClientClass)) {
        const HWND hwndClient =
            WinCreateWindow(hwndFrame, pszClientClass, nullptr, flStyleClient | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                            0, hwndFrame, HWND_BOTTOM, FID_CLIENT, nullptr, nullptr);
        if (!hwndClient) {
            WinDestroyWindow(hwndFrame);
            return NULLHANDLE;
        }
        // Creating the client runs its window procedure, which may have destroyed the frame, so
        // the record is looked up again instead of using the old pointer.
        fd = FrameOf(hwndFrame);
        if (!fd) return NULLHANDLE;
        fd->hwndClient = hwndClient;
        if (phwndClient) *phwndClient = hwndClient;
    }
    // The client was created with zero size and gets its place here, before the frame is shown.
    FormatFrame(hwndFrame);
    if (flStyle & WS_VISIBLE) WinShowWindow(hwndFrame, TRUE);
    return hwndFrame;
}

// Converts the rectangle in place, from frame to client when fClient is set and back otherwise,
// with the frame's present menu counted in.
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient) {
    if (!prcl) return FALSE;
    FrameData* fd = FrameOf(hwndFrame);
    if (!fd) return FALSE;
    const bool hasMenu = fd->hwndMenu && WinIsWindow(NULLHANDLE, fd->hwndMenu);
    CalcFrame(*fd, hasMenu, prcl, fClient != FALSE);
    return TRUE;
}
