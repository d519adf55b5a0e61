// The host application: start-up from the command line, the frame window and
// its client procedure, the About box.
//
// Everything but main() lives in the zoetra_app library so that tests can run
// the program's own procedures in-process (on the headless display).
#pragma once

#include "api/api.h"

// Resource ids of the executable: IDR_MAIN 300 (frame icon, menu and
// accelerator table), IDD_ABOUT 301 (About dialog template and the About
// command), IDR_SAMPLE 302 (the sample animation).
#include "resource_ids.h"

// Size of the client area and of the player control in it.
constexpr SHORT CX_CLIENT = 320;
constexpr SHORT CY_CLIENT = 200;

// Frame creation flags of the main window: title bar, system menu, menu,
// minimize button, thin border, icon and accelerator table.
constexpr ULONG FCF_MAINWINDOW =
    FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_MINBUTTON | FCF_BORDER | FCF_ICON | FCF_ACCELTABLE;
static_assert(FCF_MAINWINDOW == 0xC217);

// Globals of the main thread, each written once.
extern HAB hab;
extern HMQ hmq;
extern HWND hwndFlic;

// Initialises the window system and the queue and registers both classes;
// the result is that of RegisterFlicClass.
BOOL InitApp();
MRESULT MainWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
MRESULT AboutDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// The animation name for the command line: AnimationName (command_line.h) of
// the first argument, or of "#302" without one; after "--file", the next
// argument as it is (ExactFileName).
PSZ FormAnimationName(int argc, const char* const* argv);

// When the player control hwndControl could not play its name (formed from
// the argument pszArg), one line on standard error: the name and the reason,
// in flicdump's words. Nothing for a control that plays.
void SayWhyNotPlayed(HWND hwndControl, PCSZ pszArg);

// The 320 x 200 client rectangle centred on a desktop rectangle, computed in
// signed 16-bit arithmetic on the low 16 bits of the fields (the division
// truncating toward zero), as the frame is placed.
RECTL CentredClientRect(const RECTL& rclDesktop);

// Places hwndFrame so that its client area is CentredClientRect of the
// desktop, and shows it.
void CentreFrame(HWND hwndFrame);

// Exit code when no display can be opened, and when the display goes away
// while the program runs (the SDL driver's own exit then); the program
// proper always ends with 0.
constexpr int EXIT_NO_DISPLAY = 1;

// The program from start to the end of its shut-down, without the final
// process exit: returns the exit code that main passes to DosExit.
int RunZoetra(int argc, const char* const* argv);
