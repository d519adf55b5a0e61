// Menu bars and pull-down menus (menu.cpp).
#pragma once

#include "api/api.h"
#include "templates/templates.h"

namespace zoetra::pm {

MRESULT MenuWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);
// Creates a menu bar of hwndFrame from a parsed template: the menu bar
// (FID_MENU), or the frame's own system menu or minimize button, whose items
// are MIS_BITMAP buttons as high as the bar and as wide.
HWND CreateMenuBar(HWND hwndFrame, const MenuTemplate& menu, USHORT fid = FID_MENU);
// Keyboard of the menu bar seen in the message loop: F10, Alt alone and Alt
// with a mnemonic letter. True when the key was used.
bool MenuBarKey(HWND hwndFrame, USHORT fs, USHORT ch, USHORT vk);
// Alt+Space: the frame's own system menu opens, its first item selected.
// False when the frame has none.
bool OpenSystemMenu(HWND hwndFrame);
// Pointer input while a menu is open elsewhere: a press outside closes the
// menu (and is used up). True when the message is used up.
bool MenuFilterPointer(const QMSG& qmsg);
// The bar in menu mode of this thread's queue, or NULLHANDLE.
HWND ActiveMenuBar();
// Leaves menu mode (closing every pull-down), if the bar is in it.
void CloseMenus(HWND hwndBar);
// hwndFrame stopped being the active window (PMM_CANCELMODE, on its own
// thread): a menu mode of its menu bar ends, the pull-down closes and the bar
// shows no selection.
void EndMenuMode(HWND hwndFrame);

}  // namespace zoetra::pm
