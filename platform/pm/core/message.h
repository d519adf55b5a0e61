// Queues and window procedures (message.cpp); Core::lock held unless said.
#pragma once

#include <cstddef>

#include "api/api.h"
#include "core/objects.h"

namespace zoetra::pm {

// Posted messages, and input messages, beyond this many in one queue are
// refused.
constexpr std::size_t kMaxPosted = 65536;

void WakeQueue(Queue* q);
// Ends every send waiting in the queue with the result 0.
void FinishPendingSends(Queue* q);

// Calls a window procedure without the lock (w resolved by handle).
MRESULT CallWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

}  // namespace zoetra::pm
