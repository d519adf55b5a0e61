// The controls that dialogs and message boxes are made of: static text
// (WC_STATIC) and push buttons (WC_BUTTON).
//
// Both read their presentation parameters when created: PP_FONTNAMESIZE,
// PP_FOREGROUNDCOLOR(INDEX) and PP_BACKGROUNDCOLOR(INDEX). Without a font
// they use their dialog's font, else the system font; without colours the
// dialog background and SYSCLR_WINDOWSTATICTEXT (statics) or
// SYSCLR_WINDOWTEXT (buttons).
//
// Statics draw SS_TEXT with the DT_* flags of their style (bits 8 to 15);
// with DT_WORDBREAK the text runs over as many lines as fit, breaking at
// line ends and between words. SS_FGNDRECT, SS_FGNDFRAME and SS_GROUPBOX
// draw a filled rectangle, a frame and a frame with its text; other static
// styles show their background only. Every button style draws and works as
// a push button.
#include <algorithm>

#include "controls/dialog.h"
#include "controls/dialog_controls.h"
#include "controls/drawtext.h"
#include "controls/frame.h"
#include "controls/window_access.h"
#include "core/region.h"

namespace zoetra::pm {

namespace {

// Static styles (low byte).
constexpr ULONG kSsTypeMask = 0x00FF;
constexpr ULONG kSsFgndFrame = 0x0008;
// Only these bits of a static's style reach DrawTextWith as DT_* flags; the type byte and the
// window style bits are masked off first.
constexpr USHORT kDtMask = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_MNEMONIC | DT_WORDBREAK;

// One record serves both classes and hangs in the window's extension slot. A null font and a false
// hasFore or hasBack mean "not set by the window", and LookOf then picks the fallback. The last
// three fields change only for buttons.
struct ControlData {
    bool isButton = false;
    const text::Font* font = nullptr;
    bool hasFore = false;
    std::uint32_t rgbFore = 0;
    bool hasBack = false;
    std::uint32_t rgbBack = 0;
    bool pressed = false;   // drawn pressed in
    bool tracking = false;  // button 1 went down on it
    // Space went down here and has not come up yet; only then does its release click.
    bool spaceDown = false;
};

void FreeControl(void* p) { delete static_cast<ControlData*>(p); }

// The flag picks the slot, so asking for the wrong kind does not find the record. QueryControlLook
// relies on the null to tell the two classes apart.
ControlData* ControlOf(HWND hwnd, bool button) {
    return static_cast<ControlData*>(ExtOf(hwnd, button ? EXT_BUTTON : EXT_STATIC));
}

// Runs on WM_CREATE. Without presentation parameters, or with a block that does not parse, the
// control is still made and draws with the fallbacks of LookOf.
MRESULT CreateControl(HWND hwnd, MPARAM mp2, bool button) {
    auto* cd = new ControlData();
    cd->isButton = button;
    const auto* cs = static_cast<const CREATESTRUCT*>(PVOIDFROMMP(mp2));
    if (cs && cs->pPresParams) {
        // A block handed to WinCreateWindow: its length word says how long it is.
        const BYTE* b = static_cast<const BYTE*>(cs->pPresParams);
        // The length is little-endian and does not count its own four bytes: 20 01 00 00 (hex)
        // gives cb = 288, so 292 bytes are parsed.
        const ULONG cb = static_cast<ULONG>(b[0]) | (static_cast<ULONG>(b[1]) << 8) | (static_cast<ULONG>(b[2]) << 16) |
                         (static_cast<ULONG>(b[3]) << 24);
        std::vector<PresParamTemplate> pp;
        // The limit is tested before 4 + cb is formed, so a huge length can neither wrap the sum
        // nor send the parser far past the block.
        if (cb <= 0xFFFF && ParsePresParamBlock(b, 4 + cb, &pp)) {
            cd->font = FontFromPresParams(pp);
            cd->hasFore = ColorFromPresParams(pp, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, &cd->rgbFore);
            cd->hasBack = ColorFromPresParams(pp, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, &cd->rgbBack);
        }
    }
    // Once stored, the record is released through FreeControl. If storing fails it still belongs
    // to this function, which deletes it and returns nonzero to make the window's creation fail.
    if (!SetExt(hwnd, button ? EXT_BUTTON : EXT_STATIC, cd, &FreeControl)) {
        delete cd;
        return MRFROMSHORT(1);
    }
    return MRFROMSHORT(0);
}

// Resolves the look at each call instead of storing it, so system colours are looked up afresh at
// every paint. A null cd is allowed and gives a look made of fallbacks only.
ControlLook LookOf(HWND hwnd, const ControlData* cd) {
    ControlLook look{};
    look.font = cd ? cd->font : nullptr;
    if (!look.font) {
        // Controls made from a template have the dialog as their owner, so the search for the
        // dialog's font starts there and not at the parent.
        const HWND dlg = FrameOfWindow(WinQueryWindow(hwnd, QW_OWNER, FALSE));
        if (DialogState* ds = dlg ? DialogOf(dlg) : nullptr) look.font = ds->font;
    }
    if (!look.font) look.font = text::SystemFont();
    const bool button = cd && cd->isButton;
    look.rgbFore = (cd && cd->hasFore) ? cd->rgbFore : RgbOf(button ? SYSCLR_WINDOWTEXT : SYSCLR_WINDOWSTATICTEXT);
    look.rgbBack = (cd && cd->hasBack) ? cd->rgbBack : RgbOf(kDialogBackground);
    return look;
}

// Fills by drawing an empty string with DT_ERASERECT, which is why even plain rectangles need a
// font and the paint functions draw nothing without one.
void Fill(HPS hps, const text::Font* font, const RECTL& r, std::uint32_t rgb) {
    if (RectEmpty(r)) return;
    DrawTextWith(hps, font, 0, "", r, rgb, rgb, DT_ERASERECT);
}

// The four strips lie inside r and overlap at the corners. With r from 0,0 to 100,30 and t = 2
// they cover y 0-2, y 28-30, x 0-2 and x 98-100.
void Outline(HPS hps, const text::Font* font, const RECTL& r, LONG t, std::uint32_t rgb) {
    Fill(hps, font, RECTL{r.xLeft, r.yBottom, r.xRight, r.yBottom + t}, rgb);
    Fill(hps, font, RECTL{r.xLeft, r.yTop - t, r.xRight, r.yTop}, rgb);
    Fill(hps, font, RECTL{r.xLeft, r.yBottom, r.xLeft + t, r.yTop}, rgb);
    Fill(hps, font, RECTL{r.xRight - t, r.yBottom, r.xRight, r.yTop}, rgb);
}

void PaintStatic(HWND hwnd) {
    RECTL upd{};
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (!hps) return;
    const ControlLook look = LookOf(hwnd, ControlOf(hwnd, false));
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    if (look.font) {
        Fill(hps, look.font, r, look.rgbBack);
        const ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
        const ULONG type = style & kSsTypeMask;
        const USHORT dt = static_cast<USHORT>(style & kDtMask);
        const std::string text = WindowText(hwnd);
        const LONG lineCy = text::Metrics(look.font).height;
        if (type == SS_TEXT) {
            if (dt & DT_WORDBREAK) {
                RECTL line = r;
                std::size_t pos = 0;
                // Each pass draws one line at the top of what is left, then moves past the
                // characters used. If 18 of 40 are used and a line is 16 high, the next pass
                // starts at character 18, 16 pixels lower. A last line that fits only in part is
                // still drawn.
                while (pos < text.size() && line.yTop > line.yBottom) {
                    // The rectangle passed is all the remaining height, not one line, so vertical
                    // centring or bottom alignment would misplace each line; both flags are
                    // removed.
                    const SHORT used =
                        DrawTextWith(hps, look.font, static_cast<SHORT>(text.size() - pos), text.c_str() + pos, line,
                                     look.rgbFore, look.rgbBack, static_cast<USHORT>(dt & ~(DT_VCENTER | DT_BOTTOM)));
                    // A zero or negative count would leave pos in place or move it backwards, so
                    // the text ends here.
                    if (used <= 0) break;
                    pos += static_cast<std::size_t>(used);
                    line.yTop -= lineCy;
                }
            } else {
                DrawTextWith(hps, look.font, static_cast<SHORT>(text.size()), text.c_str(), r, look.rgbFore,
                             look.rgbBack, dt);
            }
        } else if (type == SS_FGNDRECT) {
            Fill(hps, look.font, r, look.rgbFore);
        } else if (type == kSsFgndFrame) {
            Outline(hps, look.font, r, 1, look.rgbFore);
        } else if (type == SS_GROUPBOX) {
            // The frame's top edge runs through the middle of the label: with yTop = 100 and
            // lineCy = 16 the box ends at 92 and the label covers 84 to 100.
            RECTL box{r.xLeft, r.yBottom, r.xRight, r.yTop - lineCy / 2};
            Outline(hps, look.font, box, 1, look.rgbFore);
            if (!text.empty()) {
                // The extra 4 leaves 2 pixels on each side of the text. Filling the label with the
                // background cuts the gap in the frame line, so it must come after the outline and
                // before the text.
                const LONG cx = text::TextWidth(look.font, text, text::TF_MNEMONIC) + 4;
                RECTL label{r.xLeft + 6, r.yTop - lineCy, r.xLeft + 6 + cx, r.yTop};
                Fill(hps, look.font, label, look.rgbBack);
                label.xLeft += 2;
                DrawTextWith(hps, look.font, static_cast<SHORT>(text.size()), text.c_str(), label, look.rgbFore,
                             look.rgbBack, DT_MNEMONIC);
            }
        }
    }
    WinEndPaint(hps);
}

void PaintButton(HWND hwnd) {
    RECTL upd{};
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (!hps) return;
    ControlData* cd = ControlOf(hwnd, true);
    const ControlLook look = LookOf(hwnd, cd);
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    if (look.font) {
        const ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
        const bool pressed = cd && cd->pressed;
        const bool enabled = !(style & WS_DISABLED);
        const bool focused = WinQueryFocus(HWND_DESKTOP, FALSE) == hwnd;
        Fill(hps, look.font, r, look.rgbBack);
        // Outline (thicker for the default button), then the bevel.
        const LONG edge = (style & BS_DEFAULT) ? 2 : 1;
        Outline(hps, look.font, r, edge, RgbOf(SYSCLR_WINDOWFRAME));
        RECTL in{r.xLeft + edge, r.yBottom + edge, r.xRight - edge, r.yTop - edge};
        const std::uint32_t light = RgbOf(CLR_WHITE), dark = RgbOf(CLR_DARKGRAY);
        if (!RectEmpty(in)) {
            // Light from the upper left makes the button look raised; swapping the two colours
            // makes it look pushed in. The bottom and right strips are drawn last and so own the
            // corners they share.
            Fill(hps, look.font, RECTL{in.xLeft, in.yTop - 1, in.xRight, in.yTop}, pressed ? dark : light);
            Fill(hps, look.font, RECTL{in.xLeft, in.yBottom, in.xLeft + 1, in.yTop}, pressed ? dark : light);
            Fill(hps, look.font, RECTL{in.xLeft, in.yBottom, in.xRight, in.yBottom + 1}, pressed ? light : dark);
            Fill(hps, look.font, RECTL{in.xRight - 1, in.yBottom, in.xRight, in.yTop}, pressed ? light : dark);
        }
        const std::string text = WindowText(hwnd);
        RECTL t = in;
        // Moves the text one pixel right and one down while pressed; y grows upwards, so down is
        // minus one.
        if (pressed) t = RECTL{t.xLeft + 1, t.yBottom - 1, t.xRight + 1, t.yTop - 1};
        DrawTextWith(hps, look.font, static_cast<SHORT>(text.size()), text.c_str(), t, enabled ? look.rgbFore : dark,
                     look.rgbBack, DT_CENTER | DT_VCENTER | DT_MNEMONIC);
        if (focused) {
            // A frame around the text shows the focus.
            const text::FontMetrics& m = text::Metrics(look.font);
            const LONG cx = text::TextWidth(look.font, text, text::TF_MNEMONIC);
            const LONG midX = (t.xLeft + t.xRight) / 2, midY = (t.yBottom + t.yTop) / 2;
            // The halves round differently so that an odd width loses no pixel: midX = 50 and cx =
            // 41 give 27 to 74, which is 41 plus 3 on each side. The centre comes from t, so the
            // frame moves with the pressed text.
            RECTL f{midX - cx / 2 - 3, midY - m.height / 2 - 1, midX + (cx + 1) / 2 + 3, midY + (m.height + 1) / 2 + 1};
            // Keeps the focus frame off the bevel when the text is wider or taller than the
            // button.
            f = RectIntersect(f, RECTL{in.xLeft + 2, in.yBottom + 2, in.xRight - 2, in.yTop - 2});
            if (!RectEmpty(f)) Outline(hps, look.font, f, 1, look.rgbFore);
        }
    }
    WinEndPaint(hps);
}

// The coordinates are signed because a captured pointer can be left of or below the window: 0xFFFB
// reads as -5. The right and top edges are outside.
bool Inside(HWND hwnd, MPARAM mp1) {
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    const LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
}

// Repaints only on a change, so the stream of mouse moves during a press, or a repeating Space,
// causes no needless painting.
void SetPressed(HWND hwnd, ControlData* cd, bool pressed) {
    if (cd->pressed == pressed) return;
    cd->pressed = pressed;
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

// The message is posted, so the caller returns before the owner acts on it. If a button with id 1
// sends WM_COMMAND and the dialog procedure passes it to WinDefDlgProc, the dialog is dismissed
// with result 1. With both style bits set, BS_SYSCOMMAND wins over BS_HELP.
void ClickButton(HWND hwndButton, bool fPointer) {
    HWND owner = WinQueryWindow(hwndButton, QW_OWNER, FALSE);
    if (!owner) owner = WinQueryWindow(hwndButton, QW_PARENT, FALSE);
    const ULONG style = WinQueryWindowULong(hwndButton, QWL_STYLE);
    const USHORT id = WinQueryWindowUShort(hwndButton, QWS_ID);
    const USHORT msg = (style & BS_SYSCOMMAND) ? WM_SYSCOMMAND : (style & BS_HELP) ? WM_HELP : WM_COMMAND;
    WinPostMsg(owner, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, fPointer ? TRUE : FALSE));
}

// Returns false and leaves *pLook untouched when the window is neither a static nor a button with
// a record.
bool QueryControlLook(HWND hwnd, ControlLook* pLook) {
    ControlData* cd = ControlOf(hwnd, false);
    if (!cd) cd = ControlOf(hwnd, true);
    if (!cd || !pLook) return false;
    *pLook = LookOf(hwnd, cd);
    return true;
}

namespace {

// A new text (or other window parameter) is taken by the default procedure
// and shown at once.
MRESULT SetParamsAndRepaint(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    // The default procedure must store the text first, since the paint that follows reads it back
    // from the window.
    MRESULT mr = WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return mr;
}

}  // namespace

MRESULT StaticWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: return CreateControl(hwnd, mp2, false);
    case WM_PAINT: PaintStatic(hwnd); return MRFROMSHORT(0);
    case WM_SETWINDOWPARAMS: return SetParamsAndRepaint(hwnd, mp1, mp2);
    default: break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A press has two independent paths, pointer (tracking) and Space (spaceDown); both show through
// pressed and end in ClickButton on release, not on the way down.
MRESULT ButtonWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE: return CreateControl(hwnd, mp2, true);
    case WM_PAINT: PaintButton(hwnd); return MRFROMSHORT(0);
    case WM_BUTTON1DOWN: {
        ControlData* cd = ControlOf(hwnd, true);
        if (!cd || !WinIsWindowEnabled(hwnd)) break;
        WinSetFocus(HWND_DESKTOP, hwnd);
        // Setting the focus runs other window procedures, which may destroy this button, so the
        // record is fetched again before it is used.
        cd = ControlOf(hwnd, true);
        if (!cd) return MRFROMSHORT(TRUE);
        cd->tracking = true;
        WinSetCapture(HWND_DESKTOP, hwnd);
        SetPressed(hwnd, cd, true);
        return MRFROMSHORT(TRUE);
    }
    case WM_MOUSEMOVE:
        // While button 1 is held, dragging off the button lets it spring up and dragging back
        // pushes it in again, without ending the press.
        if (ControlData* cd = ControlOf(hwnd, true); cd && cd->tracking) SetPressed(hwnd, cd, Inside(hwnd, mp1));
        break;
    case WM_BUTTON1UP: {
        ControlData* cd = ControlOf(hwnd, true);
        if (!cd || !cd->tracking) break;
        cd->tracking = false;
        // The capture is given up only if this window still holds it; another window may have
        // taken it since.
        if (WinQueryCapture(HWND_DESKTOP, FALSE) == hwnd) WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        // The place of release decides: letting go outside cancels the click.
        const bool click = Inside(hwnd, mp1);
        SetPressed(hwnd, cd, false);
        if (click) ClickButton(hwnd, true);
        return MRFROMSHORT(TRUE);
    }
    case WM_CHAR: {
        ControlData* cd = ControlOf(hwnd, true);
        const USHORT fs = SHORT1FROMMP(mp1);
        const USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        // Space may arrive as a virtual key or as a plain character; both count.
        const bool space = vk == VK_SPACE || (!(fs & KC_VIRTUALKEY) && SHORT1FROMMP(mp2) == ' ');
        if (cd && space && !(fs & (KC_CTRL | KC_ALT))) {
            if (!(fs & KC_KEYUP)) {
                cd->spaceDown = true;
                SetPressed(hwnd, cd, true);
            } else if (cd->spaceDown) {
                cd->spaceDown = false;
                SetPressed(hwnd, cd, false);
                ClickButton(hwnd, false);
            }
            return MRFROMSHORT(TRUE);
        }
        break;  // the rest goes to the owner
    }
    case WM_SETFOCUS:
        // A zero in mp2 means the focus is leaving. The Space press is forgotten, so its later
        // release cannot click, while a pointer press still being tracked keeps its look. pressed
        // is set directly because the repaint below happens anyway.
        if (ControlData* cd = ControlOf(hwnd, true); cd && !SHORT1FROMMP(mp2)) {
            cd->spaceDown = false;
            cd->pressed = cd->tracking && cd->pressed;
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMSHORT(0);
    // The text colour depends on the enabled state, so a change needs a repaint.
    case WM_ENABLE: WinInvalidateRect(hwnd, nullptr, FALSE); return MRFROMSHORT(0);
    case WM_SETWINDOWPARAMS: return SetParamsAndRepaint(hwnd, mp1, mp2);
    default: break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace zoetra::pm
