#include "controls/queue_state.h"

#include <mutex>

#include "core/objects.h"
#include "core/state.h"

namespace zoetra::pm {

namespace {

void FreeQueueState(void* p) { delete static_cast<QueueState*>(p); }

// Core::lock held. The record lives until its queue is destroyed, which only
// the queue's own thread does.
QueueState* StateOfLocked(Queue* q) {
    if (!q) return nullptr;
    if (!q->ext) {
        q->ext = new QueueState;
        q->extFree = &FreeQueueState;
    }
    return static_cast<QueueState*>(q->ext);
}

}  // namespace

QueueState* ThisQueueState() {
    std::lock_guard<std::mutex> g(TheCore().lock);
    return StateOfLocked(CurrentQueue());
}

void NoteQueueActivated(HWND hwnd) {
    std::lock_guard<std::mutex> g(TheCore().lock);
    Window* w = FindLiveWindow(hwnd);
    if (QueueState* s = w ? StateOfLocked(w->queue) : nullptr) s->activatedSinceKeyDown = true;
}

}  // namespace zoetra::pm
