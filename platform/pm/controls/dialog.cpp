// Dialogs from templates: WinLoadDlg, WinProcessDlg, WinDlgBox,
// WinDismissDlg, WinDefDlgProc, the modal loop and the dialog keyboard.
//
// A dialog is a frame window (the template's first item) whose window
// procedure is the dialog procedure; WinDefDlgProc passes what it does not
// handle to the frame procedure. Positions and sizes in the template are
// dialog units of the dialog's font (its PP_FONTNAMESIZE, else the system
// font): x pixels = x * average character width / 4, y pixels = y * character
// height / 8. The frame is placed relative to its parent, the controls
// relative to the frame's lower-left corner (its border included).
#include <algorithm>
#include <climits>
#include <mutex>

#include "controls/dialog.h"
#include "controls/dialog_controls.h"
#include "controls/drawtext.h"
#include "controls/frame.h"
#include "controls/mnemonic.h"
#include "controls/placement.h"
#include "controls/resources.h"
#include "controls/window_access.h"
#include "core/colors.h"
#include "core/state.h"

namespace zoetra::pm {

// ---- fonts, colours and units ---------------------------------------------------

const text::Font* FontFromPresParams(const std::vector<PresParamTemplate>& pp) {
    for (const PresParamTemplate& p : pp) {
        if (p.id != PP_FONTNAMESIZE || p.value.empty()) continue;
        const char* s = reinterpret_cast<const char*>(p.value.data());
        const std::size_t n = std::find(p.value.begin(), p.value.end(), 0) - p.value.begin();
        if (const text::Font* f = text::FontFromNameSize(std::string_view(s, n))) return f;
    }
    return nullptr;
}

bool ColorFromPresParams(const std::vector<PresParamTemplate>& pp, ULONG idRgb, ULONG idIndex, std::uint32_t* prgb) {
    for (const PresParamTemplate& p : pp) {
        if ((p.id != idRgb && p.id != idIndex) || p.value.size() < 4) continue;
        const ULONG v = static_cast<ULONG>(p.value[0]) | (static_cast<ULONG>(p.value[1]) << 8) |
                        (static_cast<ULONG>(p.value[2]) << 16) | (static_cast<ULONG>(p.value[3]) << 24);
        if (p.id == idRgb) {
            *prgb = v & 0xFFFFFFu;
            return true;
        }
        if (ColorToRgb(static_cast<LONG>(v), prgb)) return true;
    }
    return false;
}

DialogUnits DialogUnitsOf(const text::Font* font) {
    if (!font) return DialogUnits{7, 16};
    const text::FontMetrics& m = text::Metrics(font);
    return DialogUnits{std::max(1, m.avgCharWidth), std::max(1, m.height)};
}

LONG DluToPixelsX(const DialogUnits& du, LONG dlu) { return dlu * du.cxChar / 4; }
LONG DluToPixelsY(const DialogUnits& du, LONG dlu) { return dlu * du.cyChar / 8; }

namespace {

SHORT ClampShort(LONG v) { return static_cast<SHORT>(std::clamp<LONG>(v, SHRT_MIN, SHRT_MAX)); }

PCSZ PredefinedClass(USHORT n) { return reinterpret_cast<PCSZ>(static_cast<std::uintptr_t>(0xFFFF0000u | n)); }

bool Usable(HWND hwnd) { return WinIsWindowVisible(hwnd) && WinIsWindowEnabled(hwnd); }

// The dialog's descendants in z-order (the template's order), depth first.
void Descendants(HWND hwnd, std::vector<HWND>* out) {
    for (HWND h = WinQueryWindow(hwnd, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE)) {
        out->push_back(h);
        Descendants(h, out);
    }
}

std::vector<HWND> TabStops(HWND hwndDlg) {
    std::vector<HWND> all, stops;
    Descendants(hwndDlg, &all);
    for (HWND h : all)
        if ((WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP) && Usable(h)) stops.push_back(h);
    return stops;
}

bool IsPushButton(HWND hwnd) { return IsClass(hwnd, WC_BUTTON); }

// The button that Enter presses: the focused push button, else the dialog's
// default one.
HWND DefaultButton(HWND hwndDlg) {
    const HWND focus = WinQueryFocus(HWND_DESKTOP, FALSE);
    if (focus && IsPushButton(focus) && FrameOfWindow(focus) == hwndDlg && Usable(focus)) return focus;
    std::vector<HWND> all;
    Descendants(hwndDlg, &all);
    for (HWND h : all)
        if (IsPushButton(h) && (WinQueryWindowULong(h, QWL_STYLE) & BS_DEFAULT) && Usable(h)) return h;
    return NULLHANDLE;
}

void FocusInitial(HWND hwndDlg) {
    DialogState* ds = DialogOf(hwndDlg);
    if (!ds) return;
    const HWND h = ds->hwndInitialFocus;
    ds->hwndInitialFocus = NULLHANDLE;
    if (h && WinIsWindow(NULLHANDLE, h)) WinSetFocus(HWND_DESKTOP, h);
}

void ShowDialog(HWND hwndDlg) {
    PrepareForDesktop(hwndDlg);
    WinShowWindow(hwndDlg, TRUE);
    RaiseNative(hwndDlg);
    FocusInitial(hwndDlg);
}

}  // namespace

bool DialogKey(HWND hwndDlg, USHORT fs, USHORT ch, USHORT vk) {
    if (fs & KC_KEYUP) return false;
    switch (vk) {
    case VK_ENTER:
    case VK_NEWLINE:
        if (const HWND b = DefaultButton(hwndDlg)) ClickButton(b, false);
        return true;
    case VK_ESC:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return true;
    case VK_TAB:
    case VK_BACKTAB:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
        const std::vector<HWND> stops = TabStops(hwndDlg);
        if (stops.empty()) return true;
        const bool back = vk == VK_BACKTAB || vk == VK_UP || vk == VK_LEFT || (vk == VK_TAB && (fs & KC_SHIFT));
        const HWND focus = WinQueryFocus(HWND_DESKTOP, FALSE);
        auto it = std::find(stops.begin(), stops.end(), focus);
        std::size_t i;
        if (it == stops.end())
            i = back ? stops.size() - 1 : 0;
        else
            i = (static_cast<std::size_t>(it - stops.begin()) + (back ? stops.size() - 1 : 1)) % stops.size();
        WinSetFocus(HWND_DESKTOP, stops[i]);
        return true;
    }
    default: break;
    }
    // A mnemonic letter presses its button.
    if (ch > ' ' && !(fs & KC_CTRL)) {
        const std::uint32_t want = FoldMnemonic(ch);
        std::vector<HWND> all;
        Descendants(hwndDlg, &all);
        for (HWND h : all) {
            if (!IsPushButton(h) || !Usable(h)) continue;
            CHAR buf[256];
            WinQueryWindowText(h, sizeof buf, buf);
            const std::uint32_t m = FoldMnemonic(text::MnemonicChar(buf));
            if (m && m == want) {
                ClickButton(h, false);
                return true;
            }
        }
    }
    return false;
}

namespace {

// The anchor block and the queue of the calling thread; false without one.
bool CurrentQueueOf(HAB* phab, HMQ* phmq) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Queue* q = CurrentQueue();
    if (!q) return false;
    *phab = q->hab;
    *phmq = q->handle;
    return true;
}

// Makes unusable what the dialog keeps from use while it runs: its owner's
// top-level window, or, system-modal, every other top-level window of this
// thread. The windows it disabled, to enable again.
std::vector<HWND> DisableOthers(HWND hwndDlg, bool fSystemModal) {
    std::vector<HWND> tops;
    if (fSystemModal) {
        std::lock_guard<std::mutex> g(TheCore().lock);
        const auto me = std::this_thread::get_id();
        if (TheCore().desktop)
            for (Window* w : TheCore().desktop->children)
                if (!w->destroying && w->queue && w->queue->thread == me) tops.push_back(w->handle);
    } else {
        tops.push_back(TopLevelWindowOf(WinQueryWindow(hwndDlg, QW_OWNER, FALSE)));
    }
    std::vector<HWND> disabled;
    for (HWND h : tops) {
        if (h && h != hwndDlg && WinIsWindowEnabled(h)) {
            WinEnableWindow(h, FALSE);
            disabled.push_back(h);
        }
    }
    return disabled;
}

// Dispatches the thread's messages until the dialog is dismissed or gone.
// True when the loop ended on WM_QUIT (left in *pq).
bool DispatchUntilDismissed(HAB hab, HWND hwndDlg, QMSG* pq) {
    for (;;) {
        DialogState* ds = DialogOf(hwndDlg);
        if (!ds || ds->dismissed) return false;
        if (!WinGetMsg(hab, pq, NULLHANDLE, 0, 0)) return true;
        WinDispatchMsg(hab, pq);
    }
}

}  // namespace

USHORT RunModal(HWND hwndDlg, bool fSystemModal) {
    DialogState* ds = DialogOf(hwndDlg);
    if (!ds) return DID_ERROR;
    if (ds->dismissed) return ds->result;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    if (!CurrentQueueOf(&hab, &hmq)) return DID_ERROR;
    if (!WinIsWindowVisible(hwndDlg))
        ShowDialog(hwndDlg);
    else
        FocusInitial(hwndDlg);

    const std::vector<HWND> disabled = DisableOthers(hwndDlg, fSystemModal);
    ds = DialogOf(hwndDlg);
    if (ds) ++ds->modalDepth;
    QMSG q{};
    const bool quit = DispatchUntilDismissed(hab, hwndDlg, &q);
    for (HWND h : disabled) WinEnableWindow(h, TRUE);

    USHORT result = DID_ERROR;
    HWND before = NULLHANDLE;
    ds = DialogOf(hwndDlg);
    if (ds) {
        --ds->modalDepth;
        if (quit && !ds->dismissed) WinDismissDlg(hwndDlg, DID_CANCEL);
        result = ds->result;
        before = ds->hwndFocusBefore;
    }
    // The loop's end belongs to the caller's loop too.
    if (quit) WinPostQueueMsg(hmq, WM_QUIT, q.mp1, q.mp2);
    if (before && WinIsWindow(NULLHANDLE, before) && WinIsWindowEnabled(before)) WinSetFocus(HWND_DESKTOP, before);
    return result;
}

// ---- building a dialog ---------------------------------------------------------------

DialogState* DialogOf(HWND hwnd) {
    FrameData* fd = FrameOf(hwnd);
    return (fd && fd->dialog) ? &*fd->dialog : nullptr;
}

FrameData* MakeDialogFrame(HWND hwnd, ULONG flCreate, PFNWP pfnDlg, const text::Font* font, HWND hwndFocusBefore) {
    FrameData* fd = FrameOf(hwnd);
    if (!fd) {
        WinDestroyWindow(hwnd);
        return nullptr;
    }
    DialogState& ds = fd->dialog.emplace();
    ds.pfnDlg = pfnDlg;
    ds.font = font;
    ds.hwndFocusBefore = hwndFocusBefore;
    SetNativeDecor(hwnd, DecorForFlags(flCreate) | drv::DECOR_DIALOG);
    SetWindowProc(hwnd, pfnDlg ? pfnDlg : WinDefDlgProc);
    return fd;
}

namespace {

// The controls of the template in the dialog hwndDlg, the frame being item
// 0; (*pMade)[i] is item i's window. A control that cannot be made (say, of a
// class nobody registered) fails the whole dialog, which is destroyed.
bool CreateDialogItems(HWND hwndDlg, const DialogTemplate& t, const DialogUnits& du, std::vector<HWND>* pMade) {
    std::vector<HWND>& made = *pMade;
    made.assign(t.items.size(), NULLHANDLE);
    made[0] = hwndDlg;
    for (std::size_t i = 1; i < t.items.size(); ++i) {
        const DialogItemTemplate& it = t.items[i];
        const HWND parent = made[static_cast<std::size_t>(it.parent)];
        std::vector<BYTE> pres;
        if (it.hasPresParams) pres = BuildPresParamBlock(it.presParams);
        const PCSZ cls = it.classNumber ? PredefinedClass(it.classNumber) : it.className.c_str();
        made[i] = WinCreateWindow(parent, cls, it.text.c_str(), it.flStyle, ClampShort(DluToPixelsX(du, it.x)),
                                  ClampShort(DluToPixelsY(du, it.y)), ClampShort(DluToPixelsX(du, it.cx)),
                                  ClampShort(DluToPixelsY(du, it.cy)), hwndDlg, HWND_BOTTOM, it.id,
                                  it.hasCtlData ? const_cast<BYTE*>(it.ctlData.data()) : nullptr,
                                  pres.empty() ? nullptr : pres.data());
        if (!made[i]) {
            WinDestroyWindow(hwndDlg);
            return false;
        }
    }
    return true;
}

// The control that gets the focus first: the template's focus item, else
// the first enabled one with WS_TABSTOP, else the dialog itself.
HWND FirstFocus(HWND hwndDlg, const DialogTemplate& t, const std::vector<HWND>& made) {
    HWND focus = NULLHANDLE;
    if (t.focusItem > 0) focus = made[static_cast<std::size_t>(t.focusItem)];
    if (!focus) {
        // Controls are not shown yet when the dialog is hidden: take the
        // first control with WS_TABSTOP whatever its visibility.
        std::vector<HWND> all;
        Descendants(hwndDlg, &all);
        for (HWND h : all)
            if ((WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP) && WinIsWindowEnabled(h)) {
                focus = h;
                break;
            }
    }
    return focus ? focus : hwndDlg;
}

HWND CreateDialogFromTemplate(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, const DialogTemplate& t,
                              PVOID pCreateParams) {
    if (t.items.empty() || t.items[0].classNumber != 1) return NULLHANDLE;
    const DialogItemTemplate& root = t.items[0];
    ULONG fl = 0;
    if (root.hasCtlData && root.ctlData.size() >= 4) {
        fl = static_cast<ULONG>(root.ctlData[0]) | (static_cast<ULONG>(root.ctlData[1]) << 8) |
             (static_cast<ULONG>(root.ctlData[2]) << 16) | (static_cast<ULONG>(root.ctlData[3]) << 24);
    }
    const text::Font* font = root.hasPresParams ? FontFromPresParams(root.presParams) : nullptr;
    if (!font) font = text::SystemFont();
    const DialogUnits du = DialogUnitsOf(font);

    const HWND hwndFocusBefore = WinQueryFocus(HWND_DESKTOP, FALSE);
    FrameCreateData cd{fl, NULLHANDLE, 0};
    std::vector<BYTE> rootPres;
    if (root.hasPresParams) rootPres = BuildPresParamBlock(root.presParams);
    const HWND hwndDlg =
        WinCreateWindow(hwndParent, WC_FRAME, root.text.c_str(), (root.flStyle & ~WS_VISIBLE) | WS_CLIPCHILDREN,
                        ClampShort(DluToPixelsX(du, root.x)), ClampShort(DluToPixelsY(du, root.y)),
                        ClampShort(DluToPixelsX(du, root.cx)), ClampShort(DluToPixelsY(du, root.cy)), hwndOwner,
                        HWND_TOP, root.id, &cd, rootPres.empty() ? nullptr : rootPres.data());
    if (!hwndDlg) return NULLHANDLE;
    if (!MakeDialogFrame(hwndDlg, fl, pfnDlgProc, font, hwndFocusBefore)) return NULLHANDLE;

    std::vector<HWND> made;
    if (!CreateDialogItems(hwndDlg, t, du, &made)) return NULLHANDLE;
    const HWND focus = FirstFocus(hwndDlg, t, made);
    const MRESULT mr = WinSendMsg(hwndDlg, WM_INITDLG, MPFROMHWND(focus), pCreateParams);
    DialogState* ds = DialogOf(hwndDlg);
    if (!ds) return NULLHANDLE;  // the dialog procedure destroyed it
    ds->hwndInitialFocus = LONGFROMMR(mr) ? NULLHANDLE : focus;
    if (root.flStyle & WS_VISIBLE) ShowDialog(hwndDlg);
    return hwndDlg;
}

}  // namespace

}  // namespace zoetra::pm

using namespace zoetra::pm;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams) {
    EnsureFrameClasses();
    std::vector<BYTE> bytes;
    if (!LoadResourceBytes(hmod, RT_DIALOG, idDlg, &bytes)) return NULLHANDLE;
    DialogTemplate t;
    if (!ParseDialogTemplate(bytes.data(), bytes.size(), &t)) return NULLHANDLE;
    return CreateDialogFromTemplate(hwndParent, hwndOwner, pfnDlgProc, t, pCreateParams);
}

USHORT WinProcessDlg(HWND hwndDlg) {
    FrameData* fd = FrameOf(hwndDlg);
    if (!fd || !fd->dialog) return DID_ERROR;
    return RunModal(hwndDlg, (fd->flCreate & FCF_SYSMODAL) != 0);
}

USHORT WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, USHORT idDlg, PVOID pCreateParams) {
    const HWND hwndDlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (!hwndDlg) return DID_ERROR;
    const USHORT result = WinProcessDlg(hwndDlg);
    WinDestroyWindow(hwndDlg);
    return result;
}

BOOL WinDismissDlg(HWND hwndDlg, USHORT usResult) {
    DialogState* ds = DialogOf(hwndDlg);
    if (!ds) return FALSE;
    ds->dismissed = true;
    ds->result = usResult;
    WinShowWindow(hwndDlg, FALSE);
    WinPostMsg(hwndDlg, WM_NULL, nullptr, nullptr);  // wakes the modal loop
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: return MRFROMSHORT(FALSE);
    case WM_COMMAND: WinDismissDlg(hwnd, SHORT1FROMMP(mp1)); return MRFROMSHORT(0);
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMSHORT(0);
    case WM_CHAR: {
        const USHORT fs = SHORT1FROMMP(mp1);
        const USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        return MRFROMSHORT(DialogKey(hwnd, fs, SHORT1FROMMP(mp2), vk) ? TRUE : FALSE);
    }
    case WM_SETFOCUS:
        // The dialog itself hands the focus on to its first control.
        if (SHORT1FROMMP(mp2) && WinQueryFocus(HWND_DESKTOP, FALSE) == hwnd) {
            std::vector<HWND> all;
            for (HWND h = WinQueryWindow(hwnd, QW_TOP, FALSE); h; h = WinQueryWindow(h, QW_NEXT, FALSE)) {
                if ((WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP) && WinIsWindowVisible(h) &&
                    WinIsWindowEnabled(h)) {
                    WinSetFocus(HWND_DESKTOP, h);
                    break;
                }
            }
        }
        return MRFROMSHORT(0);
    default: break;
    }
    return FrameWndProc(hwnd, msg, mp1, mp2);
}
