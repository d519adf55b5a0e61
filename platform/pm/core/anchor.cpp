// Anchor blocks and message queues: where the window system starts and ends
// on a thread.
#include <atomic>

#include "core/display.h"
#include "core/message.h"
#include "core/state.h"
#include "core/window.h"

namespace zoetra::pm {

namespace {
// Brings the window system up with the first anchor block and takes it down with the last. A
// thread gets at most one anchor and one queue, and WinCreateMsgQueue needs a live anchor. The
// first queue makes its thread the display thread. Teardown gathers extension records and the
// driver under Core::lock, but frees and closes them after releasing it.
std::atomic<void (*)()> g_predefinedClasses{nullptr};
}  // namespace

// The pointer outlives ResetCoreLocked, which clears the classes. Since every successful
// WinCreateMsgQueue calls the function, the classes come back after a restart, and the function
// has to cope with repeated calls.
void SetPredefinedClasses(void (*registerClasses)()) { g_predefinedClasses = registerClasses; }

}  // namespace zoetra::pm

using namespace zoetra::pm;

// ---- anchor blocks --------------------------------------------------------------------------

HAB WinInitialize(USHORT /*fsOptions*/) {
    Core& c = TheCore();
    std::unique_lock<std::mutex> g(c.lock);
    if (AnchorOfThisThread()) return NULLHANDLE;  // one anchor block per thread
    if (c.anchors == 0) {
        if (!OpenDisplayLocked()) return NULLHANDLE;
        c.desktop = std::make_unique<Window>();
        c.desktop->special = true;
        c.desktop->style = WS_VISIBLE;
        c.desktop->cx = c.deskCx;
        c.desktop->cy = c.deskCy;
        // The desktop and the object window are owned by Core and get fixed handles; they never
        // enter the handle table.
        c.desktop->handle = HWND_DESKTOP;
        c.object = std::make_unique<Window>();
        c.object->special = true;
        c.object->handle = HWND_OBJECT;
    }
    auto a = std::make_shared<Anchor>();
    a->thread = std::this_thread::get_id();
    const HAB hab = c.table.add(a);
    if (!hab) {
        // The count rises only on success, so 0 here means that this call opened the display. No
        // WinTerminate would follow to undo it, so it is undone here.
        if (c.anchors == 0) {
            ResetCoreLocked();
            c.driver = NoDriver();
        }
        return NULLHANDLE;
    }
    ++c.anchors;
    return hab;
}

BOOL WinTerminate(HAB hab) {
    Core& c = TheCore();
    std::unique_ptr<zoetra::drv::Driver> gone;
    ExtFrees frees;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!FindAnchor(hab)) return FALSE;
        c.table.remove(hab);
        // With two anchors the first WinTerminate leaves 1 and the core running; the second
        // reaches 0 and resets it.
        if (--c.anchors == 0) {
            frees = ResetCoreLocked();
            gone = std::exchange(c.driver, NoDriver());
        }
    }
    for (auto& f : frees) f.first(f.second);
    gone.reset();  // the driver closes without the lock
    return TRUE;
}

namespace zoetra::pm {

// Order matters here: pending sends are finished while their queues still exist, then extension
// records are collected from the objects, and only then is the table cleared.
ExtFrees ResetCoreLocked() {
    Core& c = TheCore();
    // Pending sends to any queue finish with 0.
    c.table.forEach(Kind::Queue, [&](Object* o) { FinishPendingSends(static_cast<Queue*>(o)); });
    ExtFrees frees;
    c.table.forEach(Kind::Queue, [&](Object* o) {
        auto* q = static_cast<Queue*>(o);
        if (q->extFree && q->ext) frees.emplace_back(q->extFree, q->ext);
        // From here on the returned list alone holds the record, so the caller must run the frees.
        // A record without a free function is just dropped.
        q->ext = nullptr;
    });
    c.table.forEach(Kind::Window, [&](Object* o) {
        auto* w = static_cast<Window*>(o);
        if (w->extFree && w->ext) frees.emplace_back(w->extFree, w->ext);
        w->ext = nullptr;
    });
    c.table.forEach(Kind::PresSpace, [&](Object* o) {
        auto* p = static_cast<PresSpace*>(o);
        if (p->extFree && p->ext) frees.emplace_back(p->extFree, p->ext);
        p->ext = nullptr;
    });
    c.table.clear();
    c.classes.clear();
    c.desktop.reset();
    c.object.reset();
    // A raw pointer to a queue that the table owned, so it must not outlive the clear. Null also
    // lets the next queue created take the display role.
    c.displayQueue = nullptr;
    c.displayThread = std::thread::id();
    c.focus = c.active = c.capture = NULLHANDLE;
    c.nativeGone.clear();
    c.presentPending = false;
    c.nativeDirty = false;
    c.hooks = Hooks{};
    return frees;
}

}  // namespace zoetra::pm

// ---- queues ------------------------------------------------------------------------------------

HMQ WinCreateMsgQueue(HAB hab, SHORT /*cmsg*/) {
    Core& c = TheCore();
    HMQ hmq = NULLHANDLE;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!FindAnchor(hab)) return NULLHANDLE;
        if (CurrentQueue()) return NULLHANDLE;  // one queue per thread
        auto q = std::make_shared<Queue>();
        q->thread = std::this_thread::get_id();
        q->hab = hab;
        Queue* raw = q.get();
        hmq = c.table.add(q);
        if (!hmq) return NULLHANDLE;
        // Also true after the display queue was destroyed: the next queue created takes over, and
        // nativeDirty asks for the native windows to be synced again.
        if (!c.displayQueue) {
            c.displayQueue = raw;
            c.displayThread = raw->thread;
            c.nativeDirty = true;
        }
    }
    // The predefined classes (frame, menu, static, button) exist from the
    // first queue on, so that any window may be made of them.
    if (void (*registerClasses)() = g_predefinedClasses.load()) registerClasses();
    return hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    Core& c = TheCore();
    Queue* q;
    {
        std::lock_guard<std::mutex> g(c.lock);
        q = static_cast<Queue*>(c.table.find(hmq, Kind::Queue));
        // Only the owning thread may destroy its queue, which keeps q valid through the unlocked
        // stretch below.
        if (!q || q->thread != std::this_thread::get_id()) return FALSE;
    }
    DestroyWindowsOfQueue(q);  // sends WM_DESTROY; q stays valid (only this thread removes it)
    void* ext = nullptr;
    void (*extFree)(void*) = nullptr;
    {
        std::lock_guard<std::mutex> g(c.lock);
        // Done after the windows are destroyed, because other threads can still queue sends while
        // the lock is free.
        FinishPendingSends(q);
        // The sync has to come before displayThread is cleared, as only the display thread may
        // call the driver.
        if (c.displayQueue == q) {
            SyncNativeLocked();  // destroys the native windows of the windows just gone
            c.displayQueue = nullptr;
            c.displayThread = std::thread::id();
        }
        // The record and its free function are copied out before remove, which may end the queue's
        // life, and the free then runs without the lock.
        ext = std::exchange(q->ext, nullptr);
        extFree = q->extFree;
        c.table.remove(hmq);
    }
    if (ext && extFree) extFree(ext);
    return TRUE;
}
