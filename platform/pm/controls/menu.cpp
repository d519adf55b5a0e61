// Menus: the menu bar inside the frame and its pull-downs, drawn by the core
// in the system font, with mnemonics, mouse and keyboard use.
//
// A pull-down is a child of the frame placed above the client (so it is
// clipped to the frame). While a menu is open ("menu mode") the bar has the
// focus; the keys reach it as WM_CHAR, and a press anywhere outside the open
// menus closes them (see MenuFilterPointer). Choosing an item posts
// WM_COMMAND (WM_SYSCOMMAND for MIS_SYSCOMMAND, WM_HELP for MIS_HELP) to the
// frame with the source CMDSRC_MENU; the frame hands commands to its client.
#include <algorithm>

#include "controls/drawtext.h"
#include "controls/frame.h"
#include "controls/menu.h"
#include "controls/mnemonic.h"
#include "controls/queue_state.h"
#include "controls/window_access.h"

namespace zoetra::pm {

namespace {

constexpr LONG kBarPadX = 7;  // around a bar item's text
constexpr LONG kBarStartX = 3;
constexpr LONG kPullPadX = 10;  // left and right inside a pull-down
constexpr LONG kPullGap = 20;   // between an item's text and its shortcut
constexpr LONG kPullPadY = 2;   // above and below an item's text
constexpr LONG kSeparatorCy = 7;

struct MenuCreate {
    const std::vector<MenuItemTemplate>* items;
    bool isBar;
    HWND hwndFrame;
    HWND hwndBar;
    HWND hwndParentMenu;
};

struct MenuData {
    bool isBar = false;
    HWND hwndFrame = NULLHANDLE;
    HWND hwndBar = NULLHANDLE;
    HWND hwndParentMenu = NULLHANDLE;
    std::vector<MenuItemTemplate> items;
    std::vector<RECTL> rects;  // item rectangles in the menu's coordinates
    int sel = -1;
    HWND hwndSub = NULLHANDLE;  // the pull-down open for item sel
    // The bar only.
    bool active = false;
    HWND hwndFocusSave = NULLHANDLE;
};

// The bar in menu mode is its queue's: menu mode runs on the thread of the
// frame's queue, and each queue has at most one bar in it.
HWND ActiveBarOfThisQueue() {
    const QueueState* s = ThisQueueState();
    return s ? s->activeBar : NULLHANDLE;
}

void SetActiveBarOfThisQueue(HWND hwndBar) {
    if (QueueState* s = ThisQueueState()) s->activeBar = hwndBar;
}

void ForgetActiveBar(HWND hwndBar) {
    if (QueueState* s = ThisQueueState(); s && s->activeBar == hwndBar) s->activeBar = NULLHANDLE;
}

void FreeMenuData(void* p) { delete static_cast<MenuData*>(p); }

MenuData* MenuOf(HWND hwnd) { return static_cast<MenuData*>(ExtOf(hwnd, EXT_MENU)); }

const text::Font* MenuFont() { return text::SystemFont(); }

LONG FontHeight() {
    const text::Font* f = MenuFont();
    return f ? text::Metrics(f).height : 16;
}

LONG TextCx(std::string_view s) {
    const text::Font* f = MenuFont();
    return f ? text::TextWidth(f, s, text::TF_MNEMONIC) : static_cast<LONG>(s.size()) * 7;
}

bool Selectable(const MenuItemTemplate& it) {
    return !(it.afStyle & MIS_SEPARATOR) && !(it.afAttribute & MIA_DISABLED);
}

unsigned MnemonicOf(const MenuItemTemplate& it) { return FoldMnemonic(text::MnemonicChar(it.text)); }

// A bar of the frame's own buttons (its system menu, its minimize button)
// rather than of texts.
bool ButtonBar(const MenuData* md) { return md->isBar && !md->items.empty() && (md->items[0].afStyle & MIS_BITMAP); }

// Item rectangles of a bar of height cy, or of a pull-down; *pcx/*pcy get a
// pull-down's size.
void Layout(MenuData* md, LONG cyBar, LONG* pcx, LONG* pcy) {
    md->rects.assign(md->items.size(), RECTL{0, 0, 0, 0});
    if (md->isBar) {
        if (ButtonBar(md)) {
            // Square buttons, side by side, that fill the bar.
            for (std::size_t i = 0; i < md->items.size(); ++i) {
                const LONG x = static_cast<LONG>(i) * cyBar;
                md->rects[i] = RECTL{x, 0, x + cyBar, cyBar};
            }
            return;
        }
        LONG x = kBarStartX;
        for (std::size_t i = 0; i < md->items.size(); ++i) {
            const LONG w = TextCx(md->items[i].text) + 2 * kBarPadX;
            md->rects[i] = RECTL{x, 0, x + w, cyBar - 1};  // the bottom line stays free
            x += w;
        }
        return;
    }
    LONG left = 0, right = 0, cy = 0;
    const LONG cyItem = FontHeight() + 2 * kPullPadY;
    for (const MenuItemTemplate& it : md->items) {
        if (it.afStyle & MIS_SEPARATOR) {
            cy += kSeparatorCy;
            continue;
        }
        text::TabSplit s = text::SplitAtTab(it.text);
        left = std::max(left, TextCx(s.left));
        LONG r = TextCx(s.right);
        if (it.afStyle & MIS_SUBMENU) r = std::max(r, TextCx(">"));
        right = std::max(right, r);
        cy += cyItem;
    }
    const LONG cx = 1 + kPullPadX + left + (right ? kPullGap + right : 0) + kPullPadX + 1;
    const LONG total = 1 + kPullPadY + cy + kPullPadY + 1;
    // Items from the top down.
    LONG top = total - 1 - kPullPadY;
    for (std::size_t i = 0; i < md->items.size(); ++i) {
        const LONG h = (md->items[i].afStyle & MIS_SEPARATOR) ? kSeparatorCy : cyItem;
        md->rects[i] = RECTL{1, top - h, cx - 1, top};
        top -= h;
    }
    if (pcx) *pcx = cx;
    if (pcy) *pcy = total;
}

void EnsureLayout(HWND hwnd, MenuData* md) {
    if (md->rects.size() == md->items.size() && !md->items.empty()) return;
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    Layout(md, r.yTop - r.yBottom, nullptr, nullptr);
}

int HitTest(HWND hwnd, MenuData* md, LONG x, LONG y) {
    EnsureLayout(hwnd, md);
    for (std::size_t i = 0; i < md->rects.size(); ++i) {
        const RECTL& r = md->rects[i];
        if (x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop) return static_cast<int>(i);
    }
    return -1;
}

void InvalidateItem(HWND hwnd, MenuData* md, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= md->rects.size()) return;
    RECTL r = md->rects[i];
    WinInvalidateRect(hwnd, &r, FALSE);
}

// The outline of a menu: a line under the bar, a frame around a pull-down.
void PaintOutline(HPS hps, const MenuData* md, const RECTL& win) {
    if (ButtonBar(md)) return;  // the buttons draw their own edges
    if (md->isBar) {
        RECTL line{win.xLeft, win.yBottom, win.xRight, win.yBottom + 1};
        WinFillRect(hps, &line, SYSCLR_WINDOWFRAME);
        return;
    }
    RECTL edges[4] = {{win.xLeft, win.yBottom, win.xRight, win.yBottom + 1},
                      {win.xLeft, win.yTop - 1, win.xRight, win.yTop},
                      {win.xLeft, win.yBottom, win.xLeft + 1, win.yTop},
                      {win.xRight - 1, win.yBottom, win.xRight, win.yTop}};
    for (RECTL& e : edges) WinFillRect(hps, &e, SYSCLR_WINDOWFRAME);
}

// The text of a pull-down item: its label on the left, its shortcut (or the
// submenu's mark) on the right.
void PaintPullDownText(HPS hps, const MenuItemTemplate& it, const RECTL& r, LONG fg, LONG bg) {
    const text::TabSplit s = text::SplitAtTab(it.text);
    const std::string left(s.left), right(s.right);
    RECTL t{r.xLeft + kPullPadX - 1, r.yBottom, r.xRight - kPullPadX + 1, r.yTop};
    WinDrawText(hps, static_cast<SHORT>(left.size()), left.c_str(), &t, fg, bg, DT_LEFT | DT_VCENTER | DT_MNEMONIC);
    const std::string shortcut = !right.empty() ? right : (it.afStyle & MIS_SUBMENU) ? ">" : "";
    if (!shortcut.empty()) {
        WinDrawText(hps, static_cast<SHORT>(shortcut.size()), shortcut.c_str(), &t, fg, bg, DT_RIGHT | DT_VCENTER);
    }
}

// Item i of a menu; the highlight shows it in reversed colours.
void PaintItem(HPS hps, const MenuData* md, std::size_t i, bool hilite) {
    const MenuItemTemplate& it = md->items[i];
    RECTL r = md->rects[i];
    if (it.afStyle & MIS_SEPARATOR) {
        const LONG mid = (r.yBottom + r.yTop) / 2;
        RECTL sep{r.xLeft + 2, mid, r.xRight - 2, mid + 1};
        WinFillRect(hps, &sep, SYSCLR_WINDOWFRAME);
        return;
    }
    if (it.afStyle & MIS_BITMAP) {
        DrawFrameGlyph(hps, r, it.id, hilite);
        return;
    }
    LONG fg = SYSCLR_MENUTEXT, bg = SYSCLR_MENU;
    if (hilite) {
        fg = SYSCLR_MENU;
        bg = SYSCLR_MENUTEXT;
        WinFillRect(hps, &r, bg);
    }
    if (it.afAttribute & MIA_DISABLED) fg = CLR_DARKGRAY;
    if (!md->isBar && (it.afAttribute & MIA_CHECKED)) {
        // A check mark in the left margin.
        RECTL c{r.xLeft + 1, r.yBottom, r.xLeft + kPullPadX, r.yTop};
        WinDrawText(hps, 1, "\xFB", &c, fg, bg, DT_LEFT | DT_VCENTER);
    }
    if (md->isBar) {
        RECTL t{r.xLeft + kBarPadX, r.yBottom, r.xRight - kBarPadX, r.yTop};
        WinDrawText(hps, -1, it.text.c_str(), &t, fg, bg, DT_LEFT | DT_VCENTER | DT_MNEMONIC);
    } else {
        PaintPullDownText(hps, it, r, fg, bg);
    }
}

void Paint(HWND hwnd) {
    RECTL upd{};
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (!hps) return;
    MenuData* md = MenuOf(hwnd);
    RECTL win{};
    WinQueryWindowRect(hwnd, &win);
    WinFillRect(hps, &upd, SYSCLR_MENU);
    if (md) {
        EnsureLayout(hwnd, md);
        PaintOutline(hps, md, win);
        const bool showSel = !md->isBar || md->active;
        for (std::size_t i = 0; i < md->items.size(); ++i) {
            PaintItem(hps, md, i, showSel && static_cast<int>(i) == md->sel);
        }
    }
    WinEndPaint(hps);
}

// ---- opening and closing ------------------------------------------------------

void CloseSub(HWND hwndMenu) {
    MenuData* md = MenuOf(hwndMenu);
    if (!md || !md->hwndSub) return;
    const HWND sub = md->hwndSub;
    md->hwndSub = NULLHANDLE;
    CloseSub(sub);
    MenuData* sd = MenuOf(sub);
    const HWND frame = sd ? sd->hwndFrame : NULLHANDLE;
    SWP swp{};
    const bool had = WinQueryWindowPos(sub, &swp);
    WinDestroyWindow(sub);
    // What the pull-down covered is drawn again.
    if (had && frame) {
        RECTL r{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
        WinInvalidateRect(frame, &r, TRUE);
    }
}

HWND OpenSub(HWND hwndMenu, int i) {
    MenuData* md = MenuOf(hwndMenu);
    if (!md || i < 0 || static_cast<std::size_t>(i) >= md->items.size()) return NULLHANDLE;
    const MenuItemTemplate& it = md->items[i];
    if (!(it.afStyle & MIS_SUBMENU) || it.submenu.empty()) return NULLHANDLE;
    if (md->hwndSub) return md->hwndSub;
    EnsureLayout(hwndMenu, md);

    MenuData probe;
    probe.items = it.submenu;
    LONG cx = 0, cy = 0;
    Layout(&probe, 0, &cx, &cy);

    // Under the bar item, or to the right of a pull-down item; kept inside
    // the frame.
    POINTL p[1];
    const RECTL& r = md->rects[i];
    p[0] = md->isBar ? POINTL{r.xLeft, r.yBottom} : POINTL{r.xRight - 2, r.yTop + 1};
    WinMapWindowPoints(hwndMenu, md->hwndFrame, p, 1);
    RECTL frame{};
    WinQueryWindowRect(md->hwndFrame, &frame);
    LONG x = p[0].x, y = p[0].y - cy;
    if (x + cx > frame.xRight) x = frame.xRight - cx;
    if (x < 0) x = 0;
    if (y < 0 && !md->isBar) y = 0;

    MenuCreate mc{&it.submenu, false, md->hwndFrame, md->hwndBar, hwndMenu};
    const HWND sub = WinCreateWindow(md->hwndFrame, WC_MENU, nullptr, WS_CLIPSIBLINGS | WS_SAVEBITS,
                                     static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(cx),
                                     static_cast<SHORT>(cy), md->hwndFrame, HWND_TOP, 0, &mc, nullptr);
    if (!sub) return NULLHANDLE;
    md = MenuOf(hwndMenu);
    if (!md) {
        WinDestroyWindow(sub);
        return NULLHANDLE;
    }
    md->hwndSub = sub;
    WinShowWindow(sub, TRUE);
    return sub;
}

int FirstSelectable(const MenuData* md, int from, int step) {
    const int n = static_cast<int>(md->items.size());
    if (n == 0) return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = ((i % n) + n) % n;
        if (Selectable(md->items[i])) return i;
        i += step;
    }
    return -1;
}

// Moves the highlight of a menu to item i; opens its pull-down when asked.
void Select(HWND hwndMenu, int i, bool fOpen, bool fSelectFirst) {
    MenuData* md = MenuOf(hwndMenu);
    if (!md) return;
    if (md->sel != i) {
        CloseSub(hwndMenu);
        md = MenuOf(hwndMenu);
        if (!md) return;
        // The state changes before the repaint (menus paint at once).
        const int old = md->sel;
        md->sel = i;
        InvalidateItem(hwndMenu, md, old);
        InvalidateItem(hwndMenu, md, i);
    }
    if (fOpen && i >= 0) {
        const HWND sub = OpenSub(hwndMenu, i);
        if (sub && fSelectFirst) {
            if (MenuData* sd = MenuOf(sub)) Select(sub, FirstSelectable(sd, 0, 1), false, false);
        }
    }
}

void EnterMenuMode(HWND hwndBar) {
    MenuData* md = MenuOf(hwndBar);
    if (!md || md->active) return;
    if (const HWND other = ActiveBarOfThisQueue(); other && other != hwndBar) CloseMenus(other);
    md = MenuOf(hwndBar);
    if (!md) return;
    md->active = true;
    md->hwndFocusSave = WinQueryFocus(HWND_DESKTOP, FALSE);
    SetActiveBarOfThisQueue(hwndBar);
    WinSetFocus(HWND_DESKTOP, hwndBar);
    WinInvalidateRect(hwndBar, nullptr, FALSE);
}

void Choose(HWND hwndMenu, int i, bool fMouse) {
    MenuData* md = MenuOf(hwndMenu);
    if (!md || i < 0 || static_cast<std::size_t>(i) >= md->items.size()) return;
    const MenuItemTemplate& it = md->items[i];
    if (!Selectable(it)) return;
    if (it.afStyle & MIS_SUBMENU) {
        Select(hwndMenu, i, true, !fMouse);
        return;
    }
    const HWND frame = md->hwndFrame;
    const USHORT id = it.id;
    const USHORT msg = (it.afStyle & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : (it.afStyle & MIS_HELP) ? WM_HELP : WM_COMMAND;
    const HWND bar = md->hwndBar;
    CloseMenus(bar);
    // The bar shows no highlight any more before the command runs (it may
    // open a modal box that keeps the loop busy for a long time).
    WinUpdateWindow(bar);
    WinPostMsg(frame, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, fMouse ? TRUE : FALSE));
}

// The innermost open menu of the bar.
HWND Deepest(HWND hwndBar) {
    HWND h = hwndBar;
    for (int guard = 0; guard < kMaxMenuDepth + 1; ++guard) {
        MenuData* md = MenuOf(h);
        if (!md || !md->hwndSub) break;
        h = md->hwndSub;
    }
    return h;
}

bool IsInMenuTree(HWND hwndBar, HWND hwnd) {
    HWND h = hwndBar;
    for (int guard = 0; h && guard < kMaxMenuDepth + 1; ++guard) {
        if (h == hwnd) return true;
        MenuData* md = MenuOf(h);
        h = md ? md->hwndSub : NULLHANDLE;
    }
    return false;
}

// Left and Right in menu mode: along the bar, or out of and into a cascade.
void MenuModeLeftRight(HWND hwndBar, HWND deep, MenuData* dm, MenuData* bm, USHORT vk) {
    const bool atBar = deep == hwndBar;
    const int step = vk == VK_RIGHT ? 1 : -1;
    if (!atBar && dm->hwndParentMenu != hwndBar) {
        // In a cascade: Left closes it; Right opens a submenu item's.
        if (vk == VK_LEFT) {
            CloseSub(dm->hwndParentMenu);
        } else if (dm->sel >= 0 && (dm->items[dm->sel].afStyle & MIS_SUBMENU)) {
            Select(deep, dm->sel, true, true);
        }
        return;
    }
    if (!atBar && vk == VK_RIGHT && dm->sel >= 0 && (dm->items[dm->sel].afStyle & MIS_SUBMENU)) {
        Select(deep, dm->sel, true, true);
        return;
    }
    const bool wasOpen = bm->hwndSub != NULLHANDLE;
    const int next = FirstSelectable(bm, bm->sel + step, step);
    if (next >= 0) Select(hwndBar, next, wasOpen, true);
}

// Up and Down in menu mode: Down opens the bar item's pull-down; in a
// pull-down both move the highlight.
void MenuModeUpDown(HWND hwndBar, HWND deep, MenuData* dm, MenuData* bm, USHORT vk) {
    if (deep == hwndBar) {
        if (vk == VK_DOWN && bm->sel >= 0) Select(hwndBar, bm->sel, true, true);
        return;
    }
    const int step = vk == VK_DOWN ? 1 : -1;
    const int from = dm->sel < 0 ? (step > 0 ? 0 : -1) : dm->sel + step;
    const int next = FirstSelectable(dm, from, step);
    if (next >= 0) Select(deep, next, false, false);
}

// A mnemonic letter of the innermost menu chooses its item.
void MenuModeMnemonic(HWND deep, MenuData* dm, USHORT fs, USHORT ch) {
    if (ch <= ' ' || (fs & KC_CTRL)) return;
    const unsigned want = FoldMnemonic(ch);
    for (std::size_t i = 0; i < dm->items.size(); ++i) {
        if (Selectable(dm->items[i]) && MnemonicOf(dm->items[i]) == want) {
            Select(deep, static_cast<int>(i), false, false);
            Choose(deep, static_cast<int>(i), false);
            return;
        }
    }
}

// Keys while the bar is in menu mode.
void MenuModeKey(HWND hwndBar, USHORT fs, USHORT ch, USHORT vk) {
    if (fs & KC_KEYUP) {
        if (vk == VK_ALT && (fs & KC_LONEKEY)) CloseMenus(hwndBar);
        return;
    }
    const HWND deep = Deepest(hwndBar);
    MenuData* dm = MenuOf(deep);
    MenuData* bm = MenuOf(hwndBar);
    if (!dm || !bm) return;
    switch (vk) {
    case VK_ESC:
        // A bar of one button (the system menu) has nothing left to select
        // once its menu closes.
        if (deep == hwndBar || (ButtonBar(bm) && dm->hwndParentMenu == hwndBar)) {
            CloseMenus(hwndBar);
        } else if (dm->hwndParentMenu) {
            CloseSub(dm->hwndParentMenu);
        }
        return;
    case VK_F10: CloseMenus(hwndBar); return;
    case VK_LEFT:
    case VK_RIGHT: MenuModeLeftRight(hwndBar, deep, dm, bm, vk); return;
    case VK_UP:
    case VK_DOWN: MenuModeUpDown(hwndBar, deep, dm, bm, vk); return;
    case VK_ENTER:
    case VK_NEWLINE:
        if (dm->sel >= 0) Choose(deep, dm->sel, false);
        return;
    default: MenuModeMnemonic(deep, dm, fs, ch); return;
    }
}

// ---- the window procedure's handlers, one a message ----------------------------

SHORT PointerX(MPARAM mp1) { return static_cast<SHORT>(SHORT1FROMMP(mp1)); }
SHORT PointerY(MPARAM mp1) { return static_cast<SHORT>(SHORT2FROMMP(mp1)); }

MRESULT OnCreate(HWND hwnd, MPARAM mp1) {
    const auto* mc = static_cast<const MenuCreate*>(PVOIDFROMMP(mp1));
    if (!mc || !mc->items) return MRFROMSHORT(1);
    auto* md = new MenuData();
    md->isBar = mc->isBar;
    md->hwndFrame = mc->hwndFrame;
    md->hwndBar = mc->isBar ? hwnd : mc->hwndBar;
    md->hwndParentMenu = mc->hwndParentMenu;
    md->items = *mc->items;
    if (!SetExt(hwnd, EXT_MENU, md, &FreeMenuData)) {
        delete md;
        return MRFROMSHORT(1);
    }
    return MRFROMSHORT(0);
}

MRESULT OnSize(HWND hwnd) {
    if (MenuData* md = MenuOf(hwnd)) md->rects.clear();
    return MRFROMSHORT(0);
}

MRESULT OnPaint(HWND hwnd) {
    Paint(hwnd);
    return MRFROMSHORT(0);
}

MRESULT OnButton1Down(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    MenuData* md = MenuOf(hwnd);
    if (!md) return WinDefWindowProc(hwnd, WM_BUTTON1DOWN, mp1, mp2);
    const int i = HitTest(hwnd, md, PointerX(mp1), PointerY(mp1));
    if (md->isBar) {
        if (i < 0) return MRFROMSHORT(1);
        if (md->active && md->sel == i && md->hwndSub) {
            CloseMenus(hwnd);
            return MRFROMSHORT(1);
        }
        EnterMenuMode(hwnd);
        Select(hwnd, i, true, false);
    } else if (i >= 0 && Selectable(md->items[i])) {
        Select(hwnd, i, true, false);
    }
    return MRFROMSHORT(1);
}

MRESULT OnButton1Up(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    MenuData* md = MenuOf(hwnd);
    if (!md) return WinDefWindowProc(hwnd, WM_BUTTON1UP, mp1, mp2);
    const int i = HitTest(hwnd, md, PointerX(mp1), PointerY(mp1));
    if (i < 0) return MRFROMSHORT(1);
    MenuData* bar = MenuOf(md->hwndBar);
    if (!bar || !bar->active) return MRFROMSHORT(1);
    if (!(md->items[i].afStyle & MIS_SUBMENU)) Choose(hwnd, i, true);
    return MRFROMSHORT(1);
}

// The highlight follows the pointer while in menu mode; the pointer's shape
// is the default window procedure's.
MRESULT OnMouseMove(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    MenuData* md = MenuOf(hwnd);
    MenuData* bar = md ? MenuOf(md->hwndBar) : nullptr;
    if (md && bar && bar->active) {
        const int i = HitTest(hwnd, md, PointerX(mp1), PointerY(mp1));
        if (md->isBar) {
            // Sliding along the bar with a pull-down open moves it.
            if (i >= 0 && i != md->sel && md->hwndSub && Selectable(md->items[i])) Select(hwnd, i, true, false);
        } else if (i >= 0 && i != md->sel && Selectable(md->items[i])) {
            Select(hwnd, i, (md->items[i].afStyle & MIS_SUBMENU) != 0, false);
        }
    }
    return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
}

MRESULT OnChar(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    MenuData* md = MenuOf(hwnd);
    if (!md || !md->isBar || !md->active) return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    const USHORT fs = SHORT1FROMMP(mp1);
    MenuModeKey(hwnd, fs, SHORT1FROMMP(mp2), (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0);
    return MRFROMSHORT(1);
}

MRESULT OnDestroy(HWND hwnd) {
    ForgetActiveBar(hwnd);
    if (MenuData* md = MenuOf(hwnd)) {
        // Open pull-downs are the frame's children and go with it; only
        // the links to this menu are dropped here.
        if (!md->isBar && md->hwndParentMenu) {
            if (MenuData* pm = MenuOf(md->hwndParentMenu); pm && pm->hwndSub == hwnd) pm->hwndSub = NULLHANDLE;
        }
    }
    return MRFROMSHORT(0);
}

}  // namespace

HWND ActiveMenuBar() {
    const HWND bar = ActiveBarOfThisQueue();
    if (bar && !MenuOf(bar)) {
        ForgetActiveBar(bar);
        return NULLHANDLE;
    }
    return bar;
}

void CloseMenus(HWND hwndBar) {
    MenuData* md = MenuOf(hwndBar);
    if (!md) {
        ForgetActiveBar(hwndBar);
        return;
    }
    CloseSub(hwndBar);
    md = MenuOf(hwndBar);
    if (!md) return;
    const bool wasActive = md->active;
    const int old = md->sel;
    md->sel = -1;
    md->active = false;
    InvalidateItem(hwndBar, md, old);
    const HWND focus = md->hwndFocusSave;
    md->hwndFocusSave = NULLHANDLE;
    ForgetActiveBar(hwndBar);
    if (wasActive && WinQueryFocus(HWND_DESKTOP, FALSE) == hwndBar) {
        WinSetFocus(HWND_DESKTOP, (focus && WinIsWindow(NULLHANDLE, focus)) ? focus : md->hwndFrame);
    }
}

void EndMenuMode(HWND hwndFrame) {
    const HWND bar = ActiveMenuBar();
    const MenuData* md = bar ? MenuOf(bar) : nullptr;
    if (md && md->hwndFrame == hwndFrame) CloseMenus(bar);
}

HWND CreateMenuBar(HWND hwndFrame, const MenuTemplate& menu, USHORT fid) {
    MenuCreate mc{&menu.items, true, hwndFrame, NULLHANDLE, NULLHANDLE};
    return WinCreateWindow(hwndFrame, WC_MENU, nullptr, WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, hwndFrame, HWND_TOP,
                           fid, &mc, nullptr);
}

bool MenuBarKey(HWND hwndFrame, USHORT fs, USHORT ch, USHORT vk) {
    FrameData* fd = FrameOf(hwndFrame);
    if (!fd || !fd->hwndMenu) return false;
    const HWND bar = fd->hwndMenu;
    MenuData* md = MenuOf(bar);
    if (!md || md->items.empty()) return false;
    if (vk == VK_F10 || (vk == VK_ALT && (fs & KC_LONEKEY))) {
        EnterMenuMode(bar);
        Select(bar, FirstSelectable(md, 0, 1), false, false);
        return true;
    }
    const unsigned want = FoldMnemonic(ch);
    for (std::size_t i = 0; i < md->items.size(); ++i) {
        if (Selectable(md->items[i]) && MnemonicOf(md->items[i]) == want) {
            EnterMenuMode(bar);
            Select(bar, static_cast<int>(i), false, false);
            Choose(bar, static_cast<int>(i), false);
            return true;
        }
    }
    return false;
}

bool OpenSystemMenu(HWND hwndFrame) {
    FrameData* fd = FrameOf(hwndFrame);
    if (!fd || !fd->hwndSysMenu || !MenuOf(fd->hwndSysMenu)) return false;
    const HWND bar = fd->hwndSysMenu;
    EnterMenuMode(bar);
    Select(bar, 0, true, true);
    return true;
}

bool MenuFilterPointer(const QMSG& qmsg) {
    const HWND bar = ActiveMenuBar();
    if (!bar) return false;
    if (qmsg.msg != WM_BUTTON1DOWN && qmsg.msg != WM_BUTTON2DOWN && qmsg.msg != WM_BUTTON3DOWN) return false;
    if (IsInMenuTree(bar, qmsg.hwnd)) return false;
    CloseMenus(bar);
    return true;  // the press only closes the menu
}

MRESULT MenuWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd, mp1);
    case WM_SIZE: return OnSize(hwnd);
    case WM_PAINT: return OnPaint(hwnd);
    case WM_BUTTON1DOWN: return OnButton1Down(hwnd, mp1, mp2);
    case WM_BUTTON1UP: return OnButton1Up(hwnd, mp1, mp2);
    case WM_MOUSEMOVE: return OnMouseMove(hwnd, mp1, mp2);
    case WM_CHAR: return OnChar(hwnd, mp1, mp2);
    case WM_DESTROY: return OnDestroy(hwnd);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace zoetra::pm
