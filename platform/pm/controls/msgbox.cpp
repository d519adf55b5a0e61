// WinMessageBox: a dialog built on the spot, sized to its text, centred on
// the desktop, with the caption in its title bar and a row of buttons.
//
// The text keeps its line breaks ("\n") and lines wider than two thirds of
// the desktop wrap between words. The first button (or the one that
// MB_DEFBUTTON2/3 names) is the default; Enter presses it. Escape and the
// close control answer MBID_CANCEL when there is a Cancel button, the single
// button's answer when there is only one, and nothing otherwise. With
// MB_SYSTEMMODAL every other top-level window of the program is unusable
// while the box is open; otherwise only the owner's.
#include <algorithm>

#include "drv/driver.h"
#include "pm/controls/controls.h"
#include "pm/controls/dialog.h"
#include "pm/controls/frame.h"
#include "pm/controls/look.h"
#include "pm/controls/window_access.h"

namespace zoetra::pm {

namespace {

struct ButtonDef {
    const char* text;
    USHORT id;
};

std::vector<ButtonDef> ButtonsFor(USHORT fl) {
    switch (fl & 0x000F) {
    case MB_OKCANCEL: return {{"OK", MBID_OK}, {"Cancel", MBID_CANCEL}};
    case MB_RETRYCANCEL: return {{"~Retry", MBID_RETRY}, {"Cancel", MBID_CANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"~Abort", MBID_ABORT}, {"~Retry", MBID_RETRY}, {"~Ignore", MBID_IGNORE}};
    case MB_YESNO: return {{"~Yes", MBID_YES}, {"~No", MBID_NO}};
    case MB_YESNOCANCEL: return {{"~Yes", MBID_YES}, {"~No", MBID_NO}, {"Cancel", MBID_CANCEL}};
    case MB_CANCEL: return {{"Cancel", MBID_CANCEL}};
    case MB_ENTER: return {{"Enter", MBID_ENTER}};
    case MB_ENTERCANCEL: return {{"Enter", MBID_ENTER}, {"Cancel", MBID_CANCEL}};
    case MB_OK:
    default: return {{"OK", MBID_OK}};
    }
}

MRESULT MsgBoxProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        const USHORT cmd = SHORT1FROMMP(mp1);
        FrameData* fd = FrameOf(hwnd);
        if (cmd == DID_CANCEL && SHORT1FROMMP(mp2) != CMDSRC_PUSHBUTTON) {
            // Escape or the close control.
            if (fd && fd->mbCancel) WinDismissDlg(hwnd, fd->mbCancel);
            return MRFROMSHORT(0);
        }
        WinDismissDlg(hwnd, cmd);
        return MRFROMSHORT(0);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

}  // namespace

}  // namespace zoetra::pm

using namespace zoetra::pm;
namespace text = zoetra::text;
namespace drv = zoetra::drv;

USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow, USHORT flStyle) {
    (void)hwndParent;  // a message box always sits on the desktop
    EnsureFrameClasses();
    const text::Font* font = text::SystemFont();
    if (!font) return MBID_ERROR;
    const text::FontMetrics& m = text::Metrics(font);
    const std::string textStr = pszText ? pszText : "";
    const std::string caption = pszCaption ? pszCaption : "";

    RECTL desk{};
    if (!WinQueryWindowRect(HWND_DESKTOP, &desk)) return MBID_ERROR;
    const LONG deskCx = desk.xRight - desk.xLeft, deskCy = desk.yTop - desk.yBottom;
    const LONG avg = std::max(1, m.avgCharWidth), lineCy = m.height;

    // The text's lines as they will be drawn.
    const LONG maxTextCx = std::max<LONG>(std::min<LONG>(deskCx * 2 / 3, deskCx - 8 * avg), 16 * avg);
    LONG textCx = 0, lines = 0;
    for (std::size_t pos = 0; pos < textStr.size() && lines < 0x7FFF;) {
        const LineLayout lay = LayOutLine(font, std::string_view(textStr).substr(pos), maxTextCx, DT_WORDBREAK);
        if (lay.cchUsed == 0) break;
        textCx = std::max(textCx, lay.cx);
        pos += lay.cchUsed;
        ++lines;
    }
    lines = std::max<LONG>(lines, 1);

    const std::vector<ButtonDef> buttons = ButtonsFor(flStyle);
    const LONG pad = 2 * avg, gap = 2 * avg, btnCy = lineCy + 10;
    std::vector<LONG> btnCx;
    LONG rowCx = 0;
    for (const ButtonDef& b : buttons) {
        btnCx.push_back(std::max<LONG>(text::TextWidth(font, b.text, text::TF_MNEMONIC) + 4 * avg, 10 * avg));
        rowCx += btnCx.back();
    }
    rowCx += gap * static_cast<LONG>(buttons.size() - 1);

    const ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
    LONG bx = 0, by = 0;
    FrameBorder(fl, &bx, &by);
    const LONG innerCx = std::max(textCx, rowCx) + 2 * pad;
    const LONG textCy = lines * lineCy;
    const LONG bottom = pad * 2 / 3;
    const LONG innerCy = pad + textCy + pad + btnCy + bottom;
    const LONG cx = std::min<LONG>(innerCx + 2 * bx, 0x7FFF), cy = std::min<LONG>(innerCy + 2 * by, 0x7FFF);
    const LONG x = desk.xLeft + (deskCx - cx) / 2, y = desk.yBottom + (deskCy - cy) / 2;

    const HWND hwndFocusBefore = WinQueryFocus(HWND_DESKTOP, FALSE);
    FrameCreateData cd{fl, NULLHANDLE, 0};
    const HWND hwnd = WinCreateWindow(HWND_DESKTOP, WC_FRAME, caption.c_str(), WS_CLIPCHILDREN, static_cast<SHORT>(x),
                                      static_cast<SHORT>(y), static_cast<SHORT>(cx), static_cast<SHORT>(cy), hwndOwner,
                                      HWND_TOP, idWindow, &cd, nullptr);
    FrameData* fd = hwnd ? MakeDialogFrame(hwnd, fl, MsgBoxProc, font, hwndFocusBefore) : nullptr;
    if (!fd) return MBID_ERROR;
    for (const ButtonDef& b : buttons)
        if (b.id == MBID_CANCEL) fd->mbCancel = MBID_CANCEL;
    if (!fd->mbCancel && buttons.size() == 1) fd->mbCancel = buttons[0].id;

    bool ok = WinCreateWindow(hwnd, WC_STATIC, textStr.c_str(), WS_VISIBLE | SS_TEXT | DT_LEFT | DT_WORDBREAK,
                              static_cast<SHORT>(bx + pad), static_cast<SHORT>(by + bottom + btnCy + pad),
                              static_cast<SHORT>(innerCx - 2 * pad), static_cast<SHORT>(textCy), hwnd, HWND_BOTTOM, 0,
                              nullptr, nullptr) != NULLHANDLE;
    std::size_t def = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
    if (def >= buttons.size()) def = 0;
    HWND hwndDefault = NULLHANDLE;
    LONG bxPos = bx + (innerCx - rowCx) / 2;
    for (std::size_t i = 0; ok && i < buttons.size(); ++i) {
        const ULONG style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == def ? BS_DEFAULT : 0);
        const HWND b = WinCreateWindow(hwnd, WC_BUTTON, buttons[i].text, style, static_cast<SHORT>(bxPos),
                                       static_cast<SHORT>(by + bottom), static_cast<SHORT>(btnCx[i]),
                                       static_cast<SHORT>(btnCy), hwnd, HWND_BOTTOM, buttons[i].id, nullptr, nullptr);
        ok = b != NULLHANDLE;
        if (i == def) hwndDefault = b;
        bxPos += btnCx[i] + gap;
    }
    fd = FrameOf(hwnd);
    if (!ok || !fd) {
        WinDestroyWindow(hwnd);
        return MBID_ERROR;
    }
    fd->hwndInitialFocus = hwndDefault;
    const USHORT result = RunModal(hwnd, (flStyle & MB_SYSTEMMODAL) != 0);
    WinDestroyWindow(hwnd);
    return result;
}
