// Frame windows: the frame record, its layout and its native decorations.
//
// The predefined classes (WC_FRAME, WC_MENU, WC_STATIC, WC_BUTTON) are
// registered, and the core's hooks installed, by EnsureFrameClasses, which
// the core calls for each new message queue and every entry point here calls
// first; they last until the last WinTerminate.
//
// What a frame draws itself, and so what WinCalcFrameRect counts: the dialog
// border (FCF_DLGBORDER, SV_CXDLGFRAME x SV_CYDLGFRAME) and the menu bar
// (SV_CYMENU pixels above the client). Title bar, system menu, minimize and
// maximize buttons, the thin border and the sizing border are the native
// window's decorations, outside the frame's rectangle; where the desktop
// draws none but moves a window on request (Driver::wantsOwnDecorations),
// the frame draws the thin border (SV_CXBORDER x SV_CYBORDER), the title bar
// row (SV_CYMENU high) with the system menu, title and minimize button
// itself, and counts them.
#pragma once

#include <cstdint>
#include <optional>

#include "api/api.h"
#include "templates/templates.h"
#include "text/text.h"

namespace zoetra::pm {

// Tags of the records that the classes here keep in Window::ext.
enum : std::uint32_t {
    EXT_FRAME = 0x7A460001,
    EXT_MENU = 0x7A460002,
    EXT_STATIC = 0x7A460003,
    EXT_BUTTON = 0x7A460004,
};

// Registers the predefined classes (once per start of the window system)
// and installs the core's input hook.
void EnsureFrameClasses();

// The dialog manager's state of a frame that runs as a dialog (WinLoadDlg,
// WinMessageBox; dialog.cpp).
struct DialogState {
    PFNWP pfnDlg = nullptr;
    bool dismissed = false;
    USHORT result = 0;
    int modalDepth = 0;                  // > 0 while WinProcessDlg runs for it
    HWND hwndInitialFocus = NULLHANDLE;  // the control that gets the focus when shown
    HWND hwndFocusBefore = NULLHANDLE;   // the focus before the dialog took it
    const text::Font* font = nullptr;    // font of the dialog's presentation parameters
};

// A message box's own state (msgbox.cpp).
struct MessageBoxState {
    USHORT idCancel = 0;  // the Escape/close answer, 0 for none
};

struct FrameData {
    ULONG flCreate = 0;
    HWND hwndClient = NULLHANDLE;
    HWND hwndMenu = NULLHANDLE;
    // Where nobody decorates the native window, the frame's own title bar,
    // system menu and minimize button (frame_controls.cpp).
    bool ownControls = false;
    bool active = false;  // the active window: its title bar says so
    HWND hwndSysMenu = NULLHANDLE;
    HWND hwndTitleBar = NULLHANDLE;
    HWND hwndMinMax = NULLHANDLE;
    bool hasAccel = false;
    AccelTable accel;
    std::optional<DialogState> dialog;          // set when the frame is a dialog
    std::optional<MessageBoxState> messageBox;  // set when the dialog is a message box
};

// Creation data that WinCreateStdWindow and WinLoadDlg pass to WC_FRAME.
struct FrameCreateData {
    ULONG flCreate;
    HMODULE hmod;
    USHORT idResources;
};

MRESULT FrameWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// The frame record of a frame window, or null. Valid on the window's thread
// while it exists.
FrameData* FrameOf(HWND hwnd);
// The nearest frame window that is hwnd or one of its parents, or NULLHANDLE.
HWND FrameOfWindow(HWND hwnd);
// Lays out the frame's menu bar and client inside its dialog border.
void FormatFrame(HWND hwndFrame);
// Native decorations for frame creation flags (drv::DECOR_*).
std::uint32_t DecorForFlags(ULONG flCreate);
// The size of the frame border that the core draws.
void FrameBorder(ULONG flCreate, LONG* pcx, LONG* pcy);
// Whether a top-level frame of these creation flags draws its own title bar,
// system menu and minimize button: the desktop draws none.
bool OwnControlsFor(ULONG flCreate);

// The frame's own controls (frame_controls.cpp), where the desktop draws
// none: made after the frame's record, laid out in the frame's area inside
// its border (`inside`), and the height of the title bar row they take (0
// for a frame without them).
void AddOwnFrameControls(HWND hwndFrame, FrameData* fd);
void FormatOwnFrameControls(HWND hwndFrame, const FrameData& fd, const RECTL& inside);
LONG OwnTitleBarCy(const FrameData& fd);
MRESULT TitleBarWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// The face of a button of the frame's own (item id SC_MINIMIZE: the
// minimize button; else the system menu's), pressed or not.
void DrawFrameGlyph(HPS hps, const RECTL& r, USHORT id, bool pressed);

}  // namespace zoetra::pm
