// What a top-level frame needs on a desktop that it shares with others: a
// name for the window manager, and a place on the screen (placement.cpp).
#pragma once

#include "api/api.h"

namespace zoetra::pm {

// A frame without a title of its own (the About box) is named for the window
// manager (its task bar, a title bar it adds) after its owner's top-level
// window, else after the first of its own windows that has a text.
void NameForManager(HWND hwndFrame);

// The bottom-left corner at which a cx x cy window at (x, y) lies wholly on
// a deskCx x deskCy desktop with `roomAbove` lines left free above it (for a
// window manager's title bar), as near to (x, y) as can be: unchanged where it
// fits. A window taller than that keeps its top-left corner on it (its title
// and menu bar stay within reach); with keepBottom (a dialog, whose push
// buttons lie along its bottom edge) its bottom-left corner instead, so that
// the buttons stay within the pointer's reach (Enter and Escape reach them
// from anywhere). A window wider than the desktop keeps its left edge on it.
POINTL FitOnDesktop(LONG x, LONG y, LONG cx, LONG cy, LONG deskCx, LONG deskCy, LONG roomAbove,
                    bool keepBottom = false);

// Whether the desktop puts a frame of its own (a window manager's) around a
// frame window with these creation flags.
bool FramedByDesktop(ULONG flCreate);

// A frame about to be moved or sized (WM_ADJUSTWINDOWPOS) is kept on the
// desktop, if it is a top-level window.
void KeepFrameOnDesktop(HWND hwndFrame, SWP* pswp);

// Before a dialog or message box is first shown: named (NameForManager) and
// moved onto the desktop where it would fall off it.
void PrepareForDesktop(HWND hwndFrame);

}  // namespace zoetra::pm
