// Accelerator tables and the message-loop hook (accel.cpp).
#pragma once

#include "api/api.h"
#include "templates/templates.h"

namespace zoetra::pm {

// Matches a WM_CHAR against a table; true with the command message.
bool MatchAccel(const AccelTable& table, USHORT fs, USHORT ch, USHORT vk, USHORT* pmsg, USHORT* pcmd);
// The message-loop hook: menus, accelerators and the system keys.
BOOL TranslateInput(HAB hab, PQMSG pqmsg);
// hwndFrame has become the active window (its WM_ACTIVATE, on any thread).
void NoteActivated(HWND hwndFrame);

}  // namespace zoetra::pm
