// What the controls keep for each message queue: the menu bar in menu mode
// (menu.cpp) and the keyboard's Alt tracking (accel.cpp).
//
// Menu mode and the message-loop hook run on the queue's own thread, so a
// record is its thread's alone; only activatedSinceKeyDown is also set from
// another thread (the frame's WM_ACTIVATE, which a focus change made on the
// display thread calls there), so it is atomic.
#pragma once

#include <atomic>

#include "api/api.h"

namespace zoetra::pm {

struct QueueState {
    HWND activeBar = NULLHANDLE;  // the bar in menu mode
    // Alt pressed and released with nothing in between opens the menu bar;
    // what accel.cpp needs to tell such an Alt from one reported again.
    bool altAlone = false;
    bool altDown = false;
    bool lastKeyAltUp = false;
    ULONG altUpTime = 0;
    std::atomic<bool> activatedSinceKeyDown{false};
};

// The record of the calling thread's queue, made at its first use; null on
// a thread without a queue.
QueueState* ThisQueueState();
// Notes on the record of hwnd's queue that one of its windows has become the
// active one; from any thread.
void NoteQueueActivated(HWND hwnd);

}  // namespace zoetra::pm
