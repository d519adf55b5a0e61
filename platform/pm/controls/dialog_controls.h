// Static texts and push buttons, the controls of dialogs and message boxes.
#pragma once

#include <cstdint>

#include "api/api.h"
#include "text/text.h"

namespace zoetra::pm {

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

}  // namespace zoetra::pm
