// The window core's state: one process-wide Core, guarded by Core::lock.
//
// The lock is never held while a window procedure runs, while a hook runs, or
// while waiting on one of the program's semaphores. Lock order: program
// semaphores, then Core::lock, then a Surface's lock, then a Bitmap's lock. A
// bitmap upload takes only the bitmap's lock (after the handle was resolved
// under Core::lock).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/api.h"
#include "core/objects.h"
#include "drv/driver.h"

namespace zoetra::pm {

// Hooks for the parts of the core built on top of this one. Each is called
// without Core::lock, on the thread named.

struct Hooks {
    // The queue's thread, for every input message (mouse, WM_CHAR) that
    // WinGetMsg or WinPeekMsg (PM_REMOVE) is about to return. It may rewrite
    // *pqmsg (e.g. into WM_COMMAND for an accelerator) and return FALSE, or
    // consume it and return TRUE (it is then not returned).
    BOOL (*translateInput)(HAB hab, PQMSG pqmsg) = nullptr;
};

// ---------------------------------------------------------------------------
// The core

// The driver that stands in while no display is open: Driver's defaults, a
// display without windows or input.
inline std::unique_ptr<drv::Driver> NoDriver() { return std::make_unique<drv::Driver>(); }

struct Core {
    std::mutex lock;
    HandleTable table;
    std::vector<std::unique_ptr<Class>> classes;
    std::unique_ptr<Window> desktop;
    std::unique_ptr<Window> object;
    std::unique_ptr<drv::Driver> driver = NoDriver();
    std::int32_t deskCx = 0, deskCy = 0;
    int anchors = 0;
    Queue* displayQueue = nullptr;
    std::thread::id displayThread;
    std::atomic<bool> presentPending{false};    // damage waits for the display thread
    std::atomic<bool> nativeDirty{false};       // a native window needs SyncNative
    std::vector<drv::NativeWindow> nativeGone;  // to destroy on the display thread
    HWND focus = NULLHANDLE;
    HWND active = NULLHANDLE;   // top-level window that has the focus
    HWND capture = NULLHANDLE;  // pointer capture
    POINTL pointer{0, 0};       // desktop coordinates
    Hooks hooks;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Core& TheCore();

// Lookups; Core::lock held. Window lookups accept HWND_DESKTOP and HWND_OBJECT.
Window* FindWindow(HWND hwnd);
Window* FindLiveWindow(HWND hwnd);  // also rejects the desktop and windows being destroyed
Anchor* FindAnchor(HAB hab);
// The anchor block of the calling thread, or NULLHANDLE.
HAB AnchorOfThisThread();
Queue* QueueOfThread(std::thread::id id);
Queue* CurrentQueue();
bool OnDisplayThread();
ULONG MsgTime();

// Frees everything at the last WinTerminate; Core::lock held. Returns the
// extension frees to call once the lock is released.
typedef std::vector<std::pair<void (*)(void*), void*>> ExtFrees;
ExtFrees ResetCoreLocked();

// Class name key: names given as numbers (WC_FRAME ...) become "#<number>".
std::string ClassKey(PCSZ pszClass);
Class* FindClass(const std::string& key);

// Adjustable system values (frame parts may change them).
void SetSysValue(SHORT index, LONG value);

// The predefined window classes come from the parts built on the core, which
// name their registration here (before main, from a static initializer). The
// core calls it, without Core::lock, on each thread that creates a message
// queue; it lasts for the process, across WinTerminate.
void SetPredefinedClasses(void (*registerClasses)());

}  // namespace zoetra::pm
