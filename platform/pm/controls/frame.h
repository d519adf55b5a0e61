// Frame windows and the controls built on the core: frames, menus,
// accelerators, dialogs, message boxes, static texts and push buttons.
// Shared by frame.cpp, menu.cpp, accel.cpp, dialog.cpp, msgbox.cpp and
// drawtext.cpp; not part of the API.
//
// The predefined classes (WC_FRAME, WC_MENU, WC_STATIC, WC_BUTTON) are
// registered, and the core's hooks installed, by EnsureFrameClasses, which
// every entry point here calls first; they last until the last WinTerminate.
//
// What a frame draws itself, and so what WinCalcFrameRect counts: the dialog
// border (FCF_DLGBORDER, SV_CXDLGFRAME x SV_CYDLGFRAME) and the menu bar
// (SV_CYMENU pixels above the client). Title bar, system menu, minimize and
// maximize buttons, the thin border and the sizing border are the native
// window's decorations, outside the frame's rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/api.h"
#include "templates.h"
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

// ---- resources --------------------------------------------------------------
// Loads resource (type, id) of hmod into *pOut. False when it is missing.
bool LoadResourceBytes(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut);
// Tests may supply the templates instead of the executable's resource
// module: a source that returns false falls back to nothing (the resource is
// missing). Null restores the resource module.
typedef bool (*ResourceSource)(HMODULE hmod, USHORT idType, USHORT idName, std::vector<BYTE>* pOut);
void SetResourceSourceForTesting(ResourceSource source);

// ---- fonts and colours ---------------------------------------------------------
// The font named by a presentation-parameter list (PP_FONTNAMESIZE), or null.
const text::Font* FontFromPresParams(const std::vector<PresParamTemplate>& pp);
// The colour of a presentation-parameter list for PP_*COLOR / PP_*COLORINDEX;
// false when the list has none.
bool ColorFromPresParams(const std::vector<PresParamTemplate>& pp, ULONG idRgb, ULONG idIndex,
                         std::uint32_t* prgb);
// WinDrawText with a font and RGB colours (rgbBack is used with
// DT_ERASERECT only). The result is the number of characters used up.
SHORT DrawTextWith(HPS hps, const text::Font* font, SHORT cchText, PCCH pchText, const RECTL& rcl,
                   std::uint32_t rgbFore, std::uint32_t rgbBack, USHORT rgfCmd);
// How WinDrawText lays out the first line of `text` in `width` pixels: the
// characters it uses up (line end and blanks at a break included), the
// characters it draws and their width.
struct LineLayout {
    std::size_t cchUsed;
    std::size_t cchLine;
    LONG cx;
};
LineLayout LayOutLine(const text::Font* font, std::string_view text, LONG width, USHORT rgfCmd);
// Colour index or system colour to RGB (black for an unknown value).
std::uint32_t RgbOf(LONG lColor);

// Background of dialogs, message boxes and the controls on them.
constexpr LONG kDialogBackground = CLR_PALEGRAY;

// ---- frames ---------------------------------------------------------------------
struct FrameData {
    ULONG flCreate = 0;
    HWND hwndClient = NULLHANDLE;
    HWND hwndMenu = NULLHANDLE;
    bool hasAccel = false;
    AccelTable accel;
    // Dialogs (WinLoadDlg, WinMessageBox).
    bool isDialog = false;
    PFNWP pfnDlg = nullptr;
    bool dismissed = false;
    USHORT result = 0;
    int modalDepth = 0;  // > 0 while WinProcessDlg runs for it
    HWND hwndInitialFocus = NULLHANDLE;  // the control that gets the focus when shown
    HWND hwndFocusBefore = NULLHANDLE;   // the focus before the dialog took it
    const text::Font* dlgFont = nullptr;  // font of the dialog's presentation parameters
    // Message boxes: the Escape/close answer, 0 for none.
    USHORT mbCancel = 0;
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

// ---- menus ------------------------------------------------------------------------
MRESULT MenuWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Creates the menu bar of hwndFrame from a parsed template (FID_MENU).
HWND CreateMenuBar(HWND hwndFrame, const MenuTemplate& menu);
// Keyboard of the menu bar seen in the message loop: F10, Alt alone and Alt
// with a mnemonic letter. True when the key was used.
bool MenuBarKey(HWND hwndFrame, USHORT fs, USHORT ch, USHORT vk);
// Pointer input while a menu is open elsewhere: a press outside closes the
// menu (and is used up). True when the message is used up.
bool MenuFilterPointer(const QMSG& qmsg);
// The bar in menu mode on this thread, or NULLHANDLE.
HWND ActiveMenuBar();
// Leaves menu mode (closing every pull-down), if the bar is in it.
void CloseMenus(HWND hwndBar);

// ---- accelerators --------------------------------------------------------------------
// Matches a WM_CHAR against a table; true with the command message.
bool MatchAccel(const AccelTable& table, USHORT fs, USHORT ch, USHORT vk, USHORT* pmsg, USHORT* pcmd);
// The message-loop hook: menus, accelerators and the system keys.
BOOL TranslateInput(HAB hab, PQMSG pqmsg);
// A frame of this thread has become the active window (WM_ACTIVATE).
void NoteActivated();

// ---- dialogs ------------------------------------------------------------------------------
// Dialog units of a font: x pixels = dlu * cx / 4, y pixels = dlu * cy / 8.
struct DialogUnits {
    int cxChar;
    int cyChar;
};
DialogUnits DialogUnitsOf(const text::Font* font);
LONG DluToPixelsX(const DialogUnits& du, LONG dlu);
LONG DluToPixelsY(const DialogUnits& du, LONG dlu);
// Default handling of the keyboard of a dialog.
bool DialogKey(HWND hwndDlg, USHORT fs, USHORT ch, USHORT vk);
// Runs the modal loop of a loaded dialog (WinProcessDlg), making every other
// top-level window of the program unusable when fSystemModal.
USHORT RunModal(HWND hwndDlg, bool fSystemModal);

// ---- controls --------------------------------------------------------------------------------
MRESULT StaticWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT ButtonWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Presses a push button: its command (WM_COMMAND, or WM_SYSCOMMAND/WM_HELP
// for BS_SYSCOMMAND/BS_HELP) is posted to its owner, CMDSRC_PUSHBUTTON.
void ClickButton(HWND hwndButton, bool fPointer);
// The font and foreground colour a static or button draws with (tests).
struct ControlLook {
    const text::Font* font;  // the font it draws with
    std::uint32_t rgbFore;   // text colour
    std::uint32_t rgbBack;   // background colour
};
bool QueryControlLook(HWND hwnd, ControlLook* pLook);

// ---- small helpers ------------------------------------------------------------------------
// Record kept in Window::ext, checked by tag; null when hwnd has none.
void* ExtOf(HWND hwnd, std::uint32_t tag);
// Stores a record in Window::ext (freed by freeFn after the window is gone).
bool SetExt(HWND hwnd, std::uint32_t tag, void* p, void (*freeFn)(void*));
// Replaces the window procedure (dialogs run their dialog procedure on the
// frame).
void SetWindowProc(HWND hwnd, PFNWP pfn);

// Makes the new frame hwnd a dialog run by pfnDlg (WinDefDlgProc when null)
// in font, with the native decorations of flCreate, remembering the focus to
// give back when it ends. When hwnd is no frame it is destroyed and the
// result is null.
FrameData* MakeDialogFrame(HWND hwnd, ULONG flCreate, PFNWP pfnDlg, const text::Font* font, HWND hwndFocusBefore);
// Whether hwnd's class is the predefined one (WC_FRAME, ...).
bool IsClass(HWND hwnd, PCSZ pszClass);
// The window's class style.
ULONG ClassStyleOf(HWND hwnd);
// Native window state of a top-level window.
void SetNativeDecor(HWND hwnd, std::uint32_t decor);
void SetNativeTitle(HWND hwnd, const std::string& cp437);
void SetNativeIcon(HWND hwnd, const std::vector<std::uint32_t>& argb, int cx, int cy);
void RaiseNative(HWND hwnd);

}  // namespace zoetra::pm
