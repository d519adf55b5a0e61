// The periodic timer, without a thread of its own.
//
// A timer started at time s with interval d expires at s + k x d (k = 1, 2,
// ...) on the steady clock, so it does not drift. Each expiry clears the
// timer's system semaphore. When nobody looked for a while, the deadlines
// that have passed are taken as one: the semaphore is cleared once and the
// next deadline is the first one still ahead, so ticks never come in a burst.
//
// A semaphore can only be seen through the semaphore calls, so the timer
// acts when one of them looks (TimerCatchUp): every call on a semaphore that
// a timer drives first applies the expiries that are due, and a thread that
// waits for such a semaphore sleeps until the timer's next deadline (or its
// own time-out) and applies it then itself. A playing animation therefore
// costs one wake-up a frame, that of the thread that waits for its tick, and
// a timer whose semaphore nobody waits for costs nothing at all.
//
// Expiries are applied under the table's lock, and DosTimerStop takes the
// same lock, so once DosTimerStop has returned the timer clears nothing more.
// A timer holds its own reference to its semaphore: the holder may close the
// semaphore before it stops the timer.
#include <cstdint>
#include <mutex>

#include "api/kernel.h"
#include "kernel_internal.h"

namespace {

using zoetra::kernel::SysSem;

constexpr int kMaxTimers = 255;  // a handle's low byte is the slot + 1
// An interval of 0 would ask for expiries without end; it is taken as the
// shortest interval the timer keeps, 1 ms.
constexpr std::int64_t kMinIntervalNs = 1000000;

struct Timer {
    bool used = false;
    std::uint8_t gen = 0;
    SysSem* sys = nullptr;
    std::int64_t start = 0;
    std::int64_t interval = 0;
    std::int64_t next = 0;
};

struct Table {
    std::mutex lock;
    Timer timers[kMaxTimers];
    int active = 0;
};

// Made once and never destroyed: semaphore calls of other threads may still
// look at it while static destructors run.
Table& T() {
    static Table& t = *new Table;
    return t;
}

// Applies t's expiry if it is due at now. Table lock held.
void Expire(Timer& t, std::int64_t now) {
    if (t.next > now) return;
    zoetra::kernel::ClearCell(&t.sys->cell);
    const std::int64_t k = (now - t.start) / t.interval + 1;
    t.next = t.start + k * t.interval;
}

}  // namespace

namespace zoetra::kernel {

std::int64_t TimerCatchUp(SysSem* sys) {
    if (!sys || sys->timers.load(std::memory_order_seq_cst) == 0) return kNoDeadline;
    Table& tab = T();
    std::lock_guard<std::mutex> lk(tab.lock);
    const std::int64_t now = NowNs();
    std::int64_t earliest = kNoDeadline;
    for (Timer& t : tab.timers) {
        if (!t.used || t.sys != sys) continue;
        Expire(t, now);
        if (t.next < earliest) earliest = t.next;
    }
    return earliest;
}

}  // namespace zoetra::kernel

USHORT DosTimerStart(ULONG ulTime, HSEM hsem, PHTIMER phtimer) {
    if (!phtimer) return ERROR_INVALID_PARAMETER;
    *phtimer = 0;
    // RAM semaphores are refused: their cells could go away while the timer runs.
    SysSem* sys = nullptr;
    std::uint32_t* cell = nullptr;
    if (!hsem || zoetra::kernel::AcquireSysSem(hsem, &sys, &cell) != NO_ERROR) return ERROR_INVALID_HANDLE;
    Table& tab = T();
    {
        std::lock_guard<std::mutex> lk(tab.lock);
        int slot = -1;
        for (int i = 0; i < kMaxTimers && slot < 0; ++i)
            if (!tab.timers[i].used) slot = i;
        if (slot >= 0) {
            Timer& t = tab.timers[slot];
            t.used = true;
            t.sys = sys;
            t.interval = ulTime == 0 ? kMinIntervalNs : static_cast<std::int64_t>(ulTime) * 1000000;
            t.start = zoetra::kernel::NowNs();
            t.next = t.start + t.interval;
            ++tab.active;
            sys->timers.fetch_add(1, std::memory_order_seq_cst);
            *phtimer = static_cast<HTIMER>((slot + 1) | (t.gen << 8));
            sys = nullptr;
        }
    }
    if (sys) {
        // No free slot. Released outside the table's lock: the registry lock
        // is never taken inside it.
        zoetra::kernel::ReleaseSem(sys);
        return ERROR_TS_NOTIMER;
    }
    // Threads that already wait for the semaphore learn of the new deadline.
    zoetra::kernel::WakeSleepers(cell);
    return NO_ERROR;
}

USHORT DosTimerStop(HTIMER htimer) {
    int slot = (htimer & 0xFF) - 1;
    auto gen = static_cast<std::uint8_t>(htimer >> 8);
    if (slot < 0 || slot >= kMaxTimers) return ERROR_TS_HANDLE;
    Table& tab = T();
    SysSem* sys = nullptr;
    {
        std::lock_guard<std::mutex> lk(tab.lock);
        Timer& t = tab.timers[slot];
        if (!t.used || t.gen != gen) return ERROR_TS_HANDLE;
        // An expiry that came before the stop still counts.
        Expire(t, zoetra::kernel::NowNs());
        sys = t.sys;
        sys->timers.fetch_sub(1, std::memory_order_seq_cst);
        t = Timer{false, static_cast<std::uint8_t>(t.gen + 1)};
        --tab.active;
    }
    zoetra::kernel::ReleaseSem(sys);
    return NO_ERROR;
}

ULONG zoetra::kernel::seams::RunningTimerCount() {
    Table& tab = T();
    std::lock_guard<std::mutex> lk(tab.lock);
    return static_cast<ULONG>(tab.active);
}
