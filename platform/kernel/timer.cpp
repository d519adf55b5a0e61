// The periodic timer: one service thread for every timer of the process.
//
// A timer started at time s with interval d expires at s + k x d (k = 1, 2,
// ...) on the steady clock, so it does not drift. Each expiry clears the
// timer's system semaphore. When the service falls behind, the deadlines that
// have passed are skipped: the semaphore is cleared once and the next
// deadline is the first one still ahead, so ticks never come in a burst.
//
// Expiries are handled under the service lock, and DosTimerStop takes the
// same lock, so once DosTimerStop has returned the timer clears nothing more.
// A timer holds its own reference to its semaphore: the holder may close the
// semaphore before it stops the timer.
//
// The service thread starts with the first timer and is ended and joined at
// process exit (and by tests, through KernelTestStopTimerService).
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "api/kernel.h"
#include "kernel_internal.h"
#include "kernel_test_hooks.h"

namespace {

constexpr int kMaxTimers = 255;  // a handle's low byte is the slot + 1
// An interval of 0 would ask for expiries without end; it is taken as the
// shortest interval the service keeps, 1 ms.
constexpr std::int64_t kMinIntervalNs = 1000000;

struct Timer {
    bool used = false;
    std::uint8_t gen = 0;
    zoetra::kernel::SysSem* sys = nullptr;
    std::uint32_t* cell = nullptr;
    std::int64_t start = 0;
    std::int64_t interval = 0;
    std::int64_t next = 0;
};

struct Service {
    std::mutex life;  // starting and ending the thread; taken before lock
    std::mutex lock;  // the table below
    Timer timers[kMaxTimers];
    int active = 0;
    bool running = false;
    bool stop = false;
    bool hooksDone = false;  // exit and fork handlers registered
    pthread_t thread{};
    alignas(64) std::uint32_t wake = 0;  // bumped to wake the thread
};

// Made once and never destroyed: the service must outlive static
// destructors that could run while other threads still stop timers.
Service& S() {
    static Service& s = *new Service;
    return s;
}

void Poke(Service& s) {
    std::atomic_ref<std::uint32_t>(s.wake).fetch_add(1, std::memory_order_seq_cst);
    zoetra::kernel::FutexWakeAll(&s.wake);
}

void* ServiceMain(void*) {
    Service& s = S();
    std::unique_lock<std::mutex> lk(s.lock);
    while (!s.stop) {
        std::int64_t now = zoetra::kernel::NowNs();
        std::int64_t earliest = INT64_MAX;
        for (Timer& t : s.timers) {
            if (!t.used) continue;
            if (t.next <= now) {
                zoetra::kernel::ClearCell(t.cell);
                std::int64_t k = (now - t.start) / t.interval + 1;
                t.next = t.start + k * t.interval;
            }
            if (t.next < earliest) earliest = t.next;
        }
        std::uint32_t seen = std::atomic_ref<std::uint32_t>(s.wake).load(std::memory_order_seq_cst);
        lk.unlock();
        if (earliest == INT64_MAX) {
            zoetra::kernel::FutexWait(&s.wake, seen, nullptr);
        } else {
            timespec ts;
            ts.tv_sec = static_cast<time_t>(earliest / 1000000000);
            ts.tv_nsec = static_cast<long>(earliest % 1000000000);
            zoetra::kernel::FutexWait(&s.wake, seen, &ts);
        }
        lk.lock();
    }
    return nullptr;
}

// s.life held.
bool StartService(Service& s) {
    if (s.running) return true;
    s.stop = false;
    // The service runs no program code; it takes no signals either.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    bool ok = pthread_create(&s.thread, nullptr, ServiceMain, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!ok) return false;
    s.running = true;
    return true;
}

// s.life held. Ends the thread; with force even while timers run.
bool StopService(Service& s, bool force) {
    if (!s.running) return true;
    {
        std::lock_guard<std::mutex> lk(s.lock);
        if (s.active > 0 && !force) return false;
        s.stop = true;
    }
    Poke(s);
    pthread_join(s.thread, nullptr);
    s.running = false;
    s.stop = false;
    return true;
}

// A child made by fork has no service thread: it must neither wait for the
// parent's nor join it at exit. The locks are held across the fork so that
// the child does not inherit them taken by a thread it does not have.
void BeforeFork() {
    Service& s = S();
    s.life.lock();
    s.lock.lock();
}

void AfterForkParent() {
    Service& s = S();
    s.lock.unlock();
    s.life.unlock();
}

void AfterForkChild() {
    Service& s = S();
    s.running = false;
    s.stop = false;
    s.lock.unlock();
    s.life.unlock();
}

void StopAtExit() {
    Service& s = S();
    std::lock_guard<std::mutex> life(s.life);
    StopService(s, true);
}

}  // namespace

USHORT DosTimerStart(ULONG ulTime, HSEM hsem, PHTIMER phtimer) {
    if (!phtimer) return ERROR_INVALID_PARAMETER;
    *phtimer = 0;
    // RAM semaphores are refused: their cells could go away while the timer runs.
    zoetra::kernel::SysSem* sys = nullptr;
    std::uint32_t* cell = nullptr;
    if (!hsem || zoetra::kernel::AcquireSysSem(hsem, &sys, &cell) != NO_ERROR) return ERROR_INVALID_HANDLE;

    Service& s = S();
    std::lock_guard<std::mutex> life(s.life);
    if (!StartService(s)) {
        zoetra::kernel::ReleaseSem(sys);
        return ERROR_TS_NOTIMER;
    }
    if (!s.hooksDone) {
        s.hooksDone = true;
        std::atexit(StopAtExit);
        pthread_atfork(BeforeFork, AfterForkParent, AfterForkChild);
    }
    {
        std::lock_guard<std::mutex> lk(s.lock);
        int slot = -1;
        for (int i = 0; i < kMaxTimers && slot < 0; ++i)
            if (!s.timers[i].used) slot = i;
        if (slot >= 0) {
            Timer& t = s.timers[slot];
            t.used = true;
            t.sys = sys;
            t.cell = cell;
            t.interval = ulTime == 0 ? kMinIntervalNs : static_cast<std::int64_t>(ulTime) * 1000000;
            t.start = zoetra::kernel::NowNs();
            t.next = t.start + t.interval;
            ++s.active;
            *phtimer = static_cast<HTIMER>((slot + 1) | (t.gen << 8));
            sys = nullptr;
        }
    }
    if (sys) {
        // No free slot. Released outside the service lock: the registry lock
        // is never taken inside it.
        zoetra::kernel::ReleaseSem(sys);
        return ERROR_TS_NOTIMER;
    }
    Poke(s);
    return NO_ERROR;
}

USHORT DosTimerStop(HTIMER htimer) {
    int slot = (htimer & 0xFF) - 1;
    auto gen = static_cast<std::uint8_t>(htimer >> 8);
    if (slot < 0 || slot >= kMaxTimers) return ERROR_TS_HANDLE;
    Service& s = S();
    zoetra::kernel::SysSem* sys = nullptr;
    {
        std::lock_guard<std::mutex> lk(s.lock);
        Timer& t = s.timers[slot];
        if (!t.used || t.gen != gen) return ERROR_TS_HANDLE;
        sys = t.sys;
        t = Timer{false, static_cast<std::uint8_t>(t.gen + 1)};
        --s.active;
    }
    zoetra::kernel::ReleaseSem(sys);
    return NO_ERROR;
}

ULONG KernelTestRunningTimers() {
    Service& s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    return static_cast<ULONG>(s.active);
}

BOOL KernelTestTimerServiceRunning() {
    Service& s = S();
    std::lock_guard<std::mutex> life(s.life);
    return s.running ? TRUE : FALSE;
}

BOOL KernelTestStopTimerService() {
    Service& s = S();
    std::lock_guard<std::mutex> life(s.life);
    return StopService(s, false) ? TRUE : FALSE;
}
