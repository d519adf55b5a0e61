// Messages: sending, posting and the message loop.
#include <algorithm>

#include "core/display.h"
#include "core/message.h"
#include "core/state.h"

using namespace zoetra::pm;
namespace drv = zoetra::drv;

namespace {

// Both bounds zero accept everything; equal nonzero bounds accept one message. When first is above
// last the range wraps: with first 0x0200 and last 0x0010, 0x0300 and 0x0005 pass and 0x0100 does
// not.
bool MsgInFilter(USHORT msg, USHORT first, USHORT last) {
    if (first == 0 && last == 0) return true;
    if (first <= last) return msg >= first && msg <= last;
    return msg >= first || msg <= last;  // a range that wraps
}

// hwnd is the filter window or one of its descendants.
bool WindowInFilter(HWND hwnd, HWND filter) {
    if (filter == NULLHANDLE) return true;
    // The walk starts at the window itself and climbs the parents, so a handle that FindWindow
    // cannot resolve matches no specific filter.
    for (Window* w = FindWindow(hwnd); w; w = w->parent)
        if (w->handle == filter) return true;
    return false;
}

// Takes the oldest match; messages that the filter skips keep their place and order.
bool TakeFrom(std::deque<QMSG>* list, PQMSG out, HWND filter, USHORT first, USHORT last, bool remove) {
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (!MsgInFilter(it->msg, first, last) || !WindowInFilter(it->hwnd, filter)) continue;
        *out = *it;
        if (remove) list->erase(it);
        return true;
    }
    return false;
}

// Depth first from the top of the z-order, testing a window before its children, so a parent is
// reported ahead of them. A window of another queue is still descended into, since its children
// may belong to q; a window being destroyed is skipped with its whole subtree.
Window* FirstInvalid(Window* w, Queue* q, HWND filter) {
    for (Window* ch : w->children) {
        if (ch->destroying) continue;
        if (ch->hasInvalid && ch->queue == q && WindowInFilter(ch->handle, filter)) return ch;
        if (Window* found = FirstInvalid(ch, q, filter)) return found;
    }
    return nullptr;
}

// Runs the sends that other threads have queued for this thread.
void ProcessSent(Queue* q, std::unique_lock<std::mutex>& g) {
    while (!q->sent.empty()) {
        SentMsg* sm = q->sent.front();
        // Taken off before the procedure runs, so that a nested call from a send inside that
        // procedure cannot run the same message twice.
        q->sent.pop_front();
        Window* w = FindWindow(sm->hwnd);
        PFNWP pfn = (w && !w->special) ? w->pfn : nullptr;
        // The procedure may call back into the API, which takes this non-recursive lock.
        g.unlock();
        MRESULT r = pfn ? pfn(sm->hwnd, sm->msg, sm->mp1, sm->mp2) : nullptr;
        g.lock();
        sm->result = r;
        sm->done = true;
        // Notified with the lock held: sm lives on the sender's stack, and the sender cannot
        // return and end its life until it gets the lock back.
        if (sm->wake) sm->wake->notify_all();
    }
}

// The common body of WinGetMsg and WinPeekMsg.
BOOL GetOrPeek(HAB hab, PQMSG pqmsg, HWND filter, USHORT first, USHORT last, bool wait, bool remove) {
    Core& c = TheCore();
    if (!pqmsg) return FALSE;
    for (;;) {
        Queue* q;
        bool display;
        {
            std::lock_guard<std::mutex> g(c.lock);
            q = CurrentQueue();
            if (!q || !FindAnchor(hab)) return FALSE;
            display = OnDisplayThread();
        }
        if (display) PumpDisplay();

        std::unique_lock<std::mutex> g(c.lock);
        // Looked up again because the lock was free during PumpDisplay.
        q = CurrentQueue();
        if (!q) return FALSE;
        // Cleared before the lists are examined, so that anything arriving while ProcessSent has
        // the lock released sets it again and the wait below ends at once.
        q->signal = false;
        ProcessSent(q, g);
        QMSG m{};
        if (TakeFrom(&q->posted, &m, filter, first, last, remove)) {
            *pqmsg = m;
            // The message is stored in *pqmsg even when FALSE is returned; WinPeekMsg relies on
            // that to recognise WM_QUIT.
            return m.msg == WM_QUIT ? FALSE : TRUE;
        }
        if (TakeFrom(&q->input, &m, filter, first, last, remove)) {
            auto hook = c.hooks.translateInput;
            g.unlock();
            // The hook runs unlocked, and only for messages really removed. If it consumes one,
            // the search starts over.
            if (remove && hook && hook(hab, &m)) continue;  // consumed
            *pqmsg = m;
            return TRUE;
        }
        // Paint messages are made up here from window state, after posted and input messages found
        // nothing. No list holds them, so the same window is reported again for as long as its
        // hasInvalid stays set.
        if (MsgInFilter(WM_PAINT, first, last) && c.desktop) {
            if (Window* w = FirstInvalid(c.desktop.get(), q, filter)) {
                *pqmsg = QMSG{w->handle, WM_PAINT, nullptr, nullptr, MsgTime(), c.pointer};
                return TRUE;
            }
        }
        if (!wait) {
            pqmsg->hwnd = NULLHANDLE;
            pqmsg->msg = WM_NULL;
            return FALSE;
        }
        if (display) {
            zoetra::drv::Driver* d = c.driver.get();
            // Work that is already pending sends the loop back to PumpDisplay instead of to sleep.
            if (q->signal || c.presentPending || c.nativeDirty) continue;
            g.unlock();
            WaitForDisplayEvent(d);
        } else {
            q->cv.wait(g, [&] { return q->signal; });
        }
    }
}

}  // namespace

namespace zoetra::pm {

void FinishPendingSends(Queue* q) {
    for (SentMsg* s : q->sent) {
        // The result keeps its initial null, and the sender's wait loop ends as soon as it sees
        // done.
        s->done = true;
        if (s->wake) s->wake->notify_all();
    }
    q->sent.clear();
}

void WakeQueue(Queue* q) {
    Core& c = TheCore();
    q->signal = true;
    q->cv.notify_all();
    // The display thread sleeps in WaitForDisplayEvent, not on the queue's cv, so it needs its own
    // wake-up.
    if (q == c.displayQueue && q->thread != std::this_thread::get_id()) WakeDisplayLocked();
}

MRESULT CallWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    PFNWP pfn;
    {
        std::lock_guard<std::mutex> g(TheCore().lock);
        Window* w = FindWindow(hwnd);
        if (!w || w->special) return nullptr;
        pfn = w->pfn;
    }
    return pfn ? pfn(hwnd, msg, mp1, mp2) : nullptr;
}

}  // namespace zoetra::pm

// ---- the API ------------------------------------------------------------------------------------

MRESULT WinSendMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Core& c = TheCore();
    std::unique_lock<std::mutex> g(c.lock);
    Window* w = FindWindow(hwnd);
    if (!w || w->special) return nullptr;
    // A send within one thread is a direct call, ahead of everything queued.
    if (w->queue->thread == std::this_thread::get_id()) {
        PFNWP pfn = w->pfn;
        g.unlock();
        return pfn(hwnd, msg, mp1, mp2);
    }
    // Another thread's window: the message waits in that thread's queue and
    // runs when the thread next looks at its queue (WinGetMsg, WinPeekMsg, or
    // a send of its own); meanwhile this thread runs the sends it receives.
    Queue* mine = CurrentQueue();
    std::condition_variable localWake;
    SentMsg sm{hwnd, msg, mp1, mp2};
    // Waiting on this thread's own queue cv lets an incoming send wake it as well as the finished
    // result. If A and B send to each other, each runs the other's message while waiting, and
    // neither blocks for good.
    sm.wake = mine ? &mine->cv : &localWake;
    Queue* target = w->queue;
    target->sent.push_back(&sm);
    WakeQueue(target);
    while (!sm.done) {
        if (mine && !mine->sent.empty()) {
            ProcessSent(mine, g);
            continue;
        }
        sm.wake->wait(g);
    }
    return sm.result;
}

BOOL WinPostMsg(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    Queue* q;
    if (hwnd == NULLHANDLE) {
        q = CurrentQueue();
    } else {
        Window* w = FindLiveWindow(hwnd);
        q = w ? w->queue : nullptr;
    }
    // With 65,535 messages waiting one more is accepted; with 65,536 the post fails.
    if (!q || q->posted.size() >= kMaxPosted) return FALSE;
    q->posted.push_back(QMSG{hwnd, msg, mp1, mp2, MsgTime(), c.pointer});
    WakeQueue(q);
    return TRUE;
}

BOOL WinPostQueueMsg(HMQ hmq, USHORT msg, MPARAM mp1, MPARAM mp2) {
    Core& c = TheCore();
    std::lock_guard<std::mutex> g(c.lock);
    Queue* q = static_cast<Queue*>(c.table.find(hmq, Kind::Queue));
    if (!q || q->posted.size() >= kMaxPosted) return FALSE;
    q->posted.push_back(QMSG{NULLHANDLE, msg, mp1, mp2, MsgTime(), c.pointer});
    WakeQueue(q);
    return TRUE;
}

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT msgFilterFirst, USHORT msgFilterLast) {
    return GetOrPeek(hab, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true, true);
}

BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, USHORT msgFilterFirst, USHORT msgFilterLast, USHORT fs) {
    if (!pqmsg) return FALSE;
    // Preset so that an early failure in GetOrPeek cannot leave an old WM_QUIT from the caller's
    // buffer to be reported below.
    pqmsg->msg = WM_NULL;
    const bool got = GetOrPeek(hab, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, false, (fs & PM_REMOVE) != 0);
    // A peek reports WM_QUIT as a message like any other.
    return (got || pqmsg->msg == WM_QUIT) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB /*hab*/, PQMSG pqmsg) {
    // Messages posted without a window have no procedure to go to; the caller's loop must handle
    // them itself.
    if (!pqmsg || pqmsg->hwnd == NULLHANDLE) return nullptr;
    return CallWindowProc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}
