// Windows of a queue and the focus (window.cpp, focus.cpp).
#pragma once

#include "api/api.h"
#include "core/objects.h"

namespace zoetra::pm {

// Destroys every window of a queue (WM_DESTROY sent); no lock held.
void DestroyWindowsOfQueue(Queue* q);
// WM_ACTIVATE and WM_SETFOCUS; no lock held.
BOOL SetFocusTo(HWND hwnd);

}  // namespace zoetra::pm
