// Queues and window procedures (message.cpp); Core::lock held unless said.
#pragma once

#include <cstddef>

#include "api/api.h"
#include "core/objects.h"

namespace zoetra::pm {

// The core's own message, beside the API's: posted to a top-level window
// that stops being the active one (another of the program's windows, or
// another application, took the keyboard). Whatever mode the window is in
// (a menu open) ends, on the window's own thread (the frame's procedure).
constexpr USHORT PMM_CANCELMODE = 0x001F;

// Posted messages, and input messages, beyond this many in one queue are
// refused.
constexpr std::size_t kMaxPosted = 65536;

void WakeQueue(Queue* q);
// Ends every send waiting in the queue with the result 0.
void FinishPendingSends(Queue* q);

// Calls a window procedure without the lock (w resolved by handle).
MRESULT CallWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

}  // namespace zoetra::pm
