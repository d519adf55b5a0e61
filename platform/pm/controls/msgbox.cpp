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

#include "controls/dialog.h"
#include "controls/dialog_controls.h"
#include "controls/drawtext.h"
#include "controls/frame.h"
#include "controls/window_access.h"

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
            if (fd && fd->messageBox && fd->messageBox->idCancel) WinDismissDlg(hwnd, fd->messageBox->idCancel);
            return MRFROMSHORT(0);
        }
        WinDismissDlg(hwnd, cmd);
        return MRFROMSHORT(0);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The answer of Escape and the close control: Cancel's, or the single
// button's, or none (0).
USHORT CancelAnswer(const std::vector<ButtonDef>& buttons) {
    for (const ButtonDef& b : buttons)
        if (b.id == MBID_CANCEL) return MBID_CANCEL;
    return buttons.size() == 1 ? buttons[0].id : 0;
}

// Where everything of a box goes, in the frame's coordinates.
struct BoxLayout {
    ULONG fl;       // frame creation flags
    LONG bx, by;    // the frame border
    LONG pad, gap;  // around the text, between buttons
    LONG textCy;    // the text's lines
    LONG btnCy;     // a button's height
    LONG bottom;    // below the buttons
    LONG innerCx;   // inside the border
    std::vector<LONG> btnCx;
    LONG rowCx;         // the row of buttons
    LONG x, y, cx, cy;  // the frame on the desktop
};

// The width and the number of the text's lines as they will be drawn.
void MeasureText(const text::Font* font, std::string_view textStr, LONG maxTextCx, LONG* pcx, LONG* plines) {
    LONG textCx = 0, lines = 0;
    for (std::size_t pos = 0; pos < textStr.size() && lines < 0x7FFF;) {
        const LineLayout lay = LayOutLine(font, textStr.substr(pos), maxTextCx, DT_WORDBREAK);
        if (lay.cchUsed == 0) break;
        textCx = std::max(textCx, lay.cx);
        pos += lay.cchUsed;
        ++lines;
    }
    *pcx = textCx;
    *plines = std::max<LONG>(lines, 1);
}

// The box sized to its text and buttons, centred on the desktop desk.
BoxLayout LayOutBox(const text::Font* font, std::string_view textStr, const std::vector<ButtonDef>& buttons,
                    const RECTL& desk) {
    const text::FontMetrics& m = text::Metrics(font);
    const LONG deskCx = desk.xRight - desk.xLeft, deskCy = desk.yTop - desk.yBottom;
    const LONG avg = std::max(1, m.avgCharWidth), lineCy = m.height;

    const LONG maxTextCx = std::max<LONG>(std::min<LONG>(deskCx * 2 / 3, deskCx - 8 * avg), 16 * avg);
    LONG textCx = 0, lines = 0;
    MeasureText(font, textStr, maxTextCx, &textCx, &lines);

    BoxLayout b{};
    b.pad = 2 * avg;
    b.gap = 2 * avg;
    b.btnCy = lineCy + 10;
    b.rowCx = 0;
    for (const ButtonDef& d : buttons) {
        b.btnCx.push_back(std::max<LONG>(text::TextWidth(font, d.text, text::TF_MNEMONIC) + 4 * avg, 10 * avg));
        b.rowCx += b.btnCx.back();
    }
    b.rowCx += b.gap * static_cast<LONG>(buttons.size() - 1);

    b.fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
    FrameBorder(b.fl, &b.bx, &b.by);
    b.innerCx = std::max(textCx, b.rowCx) + 2 * b.pad;
    b.textCy = lines * lineCy;
    b.bottom = b.pad * 2 / 3;
    const LONG innerCy = b.pad + b.textCy + b.pad + b.btnCy + b.bottom;
    // The title bar row, where the box draws its own above the text.
    const LONG title = OwnControlsFor(b.fl) ? WinQuerySysValue(HWND_DESKTOP, SV_CYMENU) : 0;
    b.cx = std::min<LONG>(b.innerCx + 2 * b.bx, 0x7FFF);
    b.cy = std::min<LONG>(innerCy + 2 * b.by + title, 0x7FFF);
    b.x = desk.xLeft + (deskCx - b.cx) / 2;
    b.y = desk.yBottom + (deskCy - b.cy) / 2;
    return b;
}

// The text and the row of buttons inside the box; *phwndDefault gets the
// default button. False when a control cannot be made.
bool AddBoxControls(HWND hwnd, const BoxLayout& b, const std::string& textStr, const std::vector<ButtonDef>& buttons,
                    USHORT flStyle, HWND* phwndDefault) {
    bool ok = WinCreateWindow(hwnd, WC_STATIC, textStr.c_str(), WS_VISIBLE | SS_TEXT | DT_LEFT | DT_WORDBREAK,
                              static_cast<SHORT>(b.bx + b.pad), static_cast<SHORT>(b.by + b.bottom + b.btnCy + b.pad),
                              static_cast<SHORT>(b.innerCx - 2 * b.pad), static_cast<SHORT>(b.textCy), hwnd,
                              HWND_BOTTOM, 0, nullptr, nullptr) != NULLHANDLE;
    std::size_t def = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
    if (def >= buttons.size()) def = 0;
    LONG bxPos = b.bx + (b.innerCx - b.rowCx) / 2;
    for (std::size_t i = 0; ok && i < buttons.size(); ++i) {
        const ULONG style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == def ? BS_DEFAULT : 0);
        const HWND h = WinCreateWindow(hwnd, WC_BUTTON, buttons[i].text, style, static_cast<SHORT>(bxPos),
                                       static_cast<SHORT>(b.by + b.bottom), static_cast<SHORT>(b.btnCx[i]),
                                       static_cast<SHORT>(b.btnCy), hwnd, HWND_BOTTOM, buttons[i].id, nullptr, nullptr);
        ok = h != NULLHANDLE;
        if (i == def) *phwndDefault = h;
        bxPos += b.btnCx[i] + b.gap;
    }
    return ok;
}

}  // namespace

}  // namespace zoetra::pm

using namespace zoetra::pm;
namespace text = zoetra::text;

USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow, USHORT flStyle) {
    (void)hwndParent;  // a message box always sits on the desktop
    EnsureFrameClasses();
    const text::Font* font = text::SystemFont();
    if (!font) return MBID_ERROR;
    const std::string textStr = pszText ? pszText : "";
    const std::string caption = pszCaption ? pszCaption : "";

    RECTL desk{};
    if (!WinQueryWindowRect(HWND_DESKTOP, &desk)) return MBID_ERROR;
    const std::vector<ButtonDef> buttons = ButtonsFor(flStyle);
    const BoxLayout b = LayOutBox(font, textStr, buttons, desk);

    const HWND hwndFocusBefore = WinQueryFocus(HWND_DESKTOP, FALSE);
    FrameCreateData cd{b.fl, NULLHANDLE, 0};
    const HWND hwnd = WinCreateWindow(HWND_DESKTOP, WC_FRAME, caption.c_str(), WS_CLIPCHILDREN, static_cast<SHORT>(b.x),
                                      static_cast<SHORT>(b.y), static_cast<SHORT>(b.cx), static_cast<SHORT>(b.cy),
                                      hwndOwner, HWND_TOP, idWindow, &cd, nullptr);
    FrameData* fd = hwnd ? MakeDialogFrame(hwnd, b.fl, MsgBoxProc, font, hwndFocusBefore) : nullptr;
    if (!fd) return MBID_ERROR;
    fd->messageBox.emplace(MessageBoxState{CancelAnswer(buttons)});

    HWND hwndDefault = NULLHANDLE;
    const bool ok = AddBoxControls(hwnd, b, textStr, buttons, flStyle, &hwndDefault);
    DialogState* ds = DialogOf(hwnd);
    if (!ok || !ds) {
        WinDestroyWindow(hwnd);
        return MBID_ERROR;
    }
    ds->hwndInitialFocus = hwndDefault;
    const USHORT result = RunModal(hwnd, (flStyle & MB_SYSTEMMODAL) != 0);
    WinDestroyWindow(hwnd);
    return result;
}
