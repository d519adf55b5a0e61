// Semaphores: RAM semaphores in the caller's memory and named system
// semaphores, with the same four operations on both.
//
// A cell holds 0 when clear, 1 when set, and 2 when set while a thread may
// sleep on it. Loads, stores and compare-exchanges go through
// std::atomic_ref; every sleep and wake is a raw futex call on the cell
// (never std::atomic::wait/notify, whose notify skips the wake for waiters
// that did not register through its own table). A waiter spins briefly
// before it marks the cell 2 and sleeps; DosSemClear wakes sleepers only when
// it finds that mark, so an uncontended clear costs no system call.
//
// A waiter is released by seeing the cell clear: a semaphore that is cleared
// and set again before a sleeping waiter has run keeps that waiter waiting
// (a late wake-up is never taken for a clear). The cell must therefore stay
// valid until the waiters that a clear releases have returned; the thread
// that clears may go away at once. Any non-zero value written into a cell
// by the program reads as set.
//
// DosMuxSemWait cannot sleep on several cells at once. Its waiters sleep on
// one process-wide sequence word instead, which every clear bumps and wakes
// while any of them exists.
//
// A system semaphore may be driven by timers (timer.cpp), which have no
// thread: every call on it first applies the expiries that are due, and a
// waiter sleeps no longer than the next deadline, applies it and looks again.
// Such a waiter does not spin: ticks are at least a millisecond apart.
//
// System semaphore handles are odd values (a RAM cell is 4-byte aligned, so
// its address is never odd) carrying a handle-table slot and a generation:
// a closed or foreign handle is recognised and refused. The semaphores
// themselves are records of a fixed table that never moves; a record is
// reused only when no handle, timer or operation in progress refers to it.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

#include "api/kernel.h"
#include "kernel_internal.h"

namespace zoetra::kernel {

std::atomic<ULONG> g_wakes{0};
std::atomic<void (*)()> g_muxWaitHook{nullptr};

}  // namespace zoetra::kernel

namespace {

using zoetra::kernel::SysSem;

constexpr int kSpin = 1000;
constexpr int kMaxSysSems = 256;
constexpr int kMaxSemHandles = 1024;
constexpr size_t kMaxSemName = 255;
constexpr std::uintptr_t kSysTag = 1;
constexpr int kSlotShift = 1;
constexpr std::uintptr_t kSlotMask = 0x3FF;  // kMaxSemHandles - 1
constexpr int kGenShift = 11;
constexpr std::uintptr_t kGenMask = ~std::uintptr_t{0} >> kGenShift;

static_assert(kSlotMask + 1 == kMaxSemHandles);

struct SemHandleSlot {
    std::uintptr_t gen = 1;
    int sem = -1;  // index into g_sems, -1: free
};

std::mutex g_regLock;
SysSem g_sems[kMaxSysSems];
SemHandleSlot g_handles[kMaxSemHandles];

// Sequence word of DosMuxSemWait's sleepers.
alignas(64) std::uint32_t g_muxSeq = 0;
std::atomic<int> g_muxWaiters{0};
using zoetra::kernel::g_muxWaitHook;
using zoetra::kernel::g_wakes;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Deadline lTimeOut milliseconds from now on the steady clock, in ns;
// kNoDeadline for a wait without limit (any negative time-out).
std::int64_t DeadlineNs(LONG lTimeOut) {
    if (lTimeOut < 0) return zoetra::kernel::kNoDeadline;
    return zoetra::kernel::NowNs() + static_cast<std::int64_t>(lTimeOut) * 1000000;
}

// Sleeps while *addr holds expected, until the wait's own deadline `limit`
// or a timer's next deadline `tick`, whichever comes first (steady clock, ns).
// False when the wait's own deadline has passed.
bool SleepUntil(std::uint32_t* addr, std::uint32_t expected, std::int64_t limit, std::int64_t tick) {
    const std::int64_t until = std::min(limit, tick);
    if (until == zoetra::kernel::kNoDeadline) {
        zoetra::kernel::FutexWait(addr, expected, nullptr);
        return true;
    }
    timespec ts;
    ts.tv_sec = static_cast<time_t>(until / 1000000000);
    ts.tv_nsec = static_cast<long>(until % 1000000000);
    return zoetra::kernel::FutexWait(addr, expected, &ts) || until != limit;
}

// Waits until the cell is clear; with take, sets it in the same step. sys is
// the semaphore's record (null for a RAM semaphore): the timers that drive it
// are applied first, and a sleep ends at their next deadline to apply it.
USHORT WaitCell(std::uint32_t* pCell, SysSem* sys, LONG lTimeOut, bool take) {
    std::atomic_ref<std::uint32_t> cell(*pCell);
    // A taker marks the cell with value; a waiter only looks.
    auto ready = [&](std::uint32_t value) {
        std::uint32_t expected = 0;
        if (!take) return cell.load(std::memory_order_acquire) == 0;
        return cell.compare_exchange_strong(expected, value, std::memory_order_acq_rel, std::memory_order_acquire);
    };
    const bool timed = zoetra::kernel::TimerCatchUp(sys) != zoetra::kernel::kNoDeadline;
    if (ready(1)) return NO_ERROR;
    if (lTimeOut == 0) return ERROR_SEM_TIMEOUT;

    // A timer's ticks are a millisecond apart at least: not worth a spin.
    for (int i = 0; i < kSpin && !timed; ++i) {
        CpuRelax();
        if (cell.load(std::memory_order_relaxed) == 0 && ready(1)) return NO_ERROR;
    }

    const std::int64_t limit = DeadlineNs(lTimeOut);
    for (;;) {
        std::uint32_t v = cell.load(std::memory_order_acquire);
        if (v == 0) {
            // Others may still sleep on it: a taker keeps the mark.
            if (ready(2)) return NO_ERROR;
            continue;
        }
        if (v != 2 && !cell.compare_exchange_strong(v, 2, std::memory_order_seq_cst, std::memory_order_acquire))
            continue;
        // Looked at after the mark: a timer started from now on wakes the sleep.
        const std::int64_t tick = zoetra::kernel::TimerCatchUp(sys);
        if (!SleepUntil(pCell, 2, limit, tick)) {
            zoetra::kernel::TimerCatchUp(sys);
            return ready(2) ? NO_ERROR : ERROR_SEM_TIMEOUT;
        }
    }
}

void SetCell(std::uint32_t* pCell) {
    std::atomic_ref<std::uint32_t> cell(*pCell);
    std::uint32_t expected = 0;
    cell.compare_exchange_strong(expected, 1, std::memory_order_acq_rel, std::memory_order_relaxed);
}

bool ValidSemName(PCSZ psz) {
    if (!psz) return false;
    const char prefix[] = "\\SEM\\";
    for (int i = 0; i < 5; ++i) {
        char c = psz[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return psz[5] != '\0';
}

bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 'a' + 'A');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

USHORT CheckName(PCSZ psz) {
    if (!ValidSemName(psz)) return ERROR_INVALID_NAME;
    if (std::strlen(psz) > kMaxSemName) return ERROR_FILENAME_EXCED_RANGE;
    return NO_ERROR;
}

bool IsSysHandle(HSEM h) { return (reinterpret_cast<std::uintptr_t>(h) & kSysTag) != 0; }

HSEM EncodeHandle(int slot) {
    std::uintptr_t v =
        kSysTag | (static_cast<std::uintptr_t>(slot) << kSlotShift) | ((g_handles[slot].gen & kGenMask) << kGenShift);
    return reinterpret_cast<HSEM>(v);
}

// Handle-table slot of a system handle, or -1. g_regLock held.
int DecodeHandle(HSEM h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if ((v & kSysTag) == 0) return -1;
    int slot = static_cast<int>((v >> kSlotShift) & kSlotMask);
    if (g_handles[slot].sem < 0) return -1;
    if ((g_handles[slot].gen & kGenMask) != (v >> kGenShift)) return -1;
    return slot;
}

int FindByName(PCSZ psz) {
    for (int i = 0; i < kMaxSysSems; ++i)
        if (g_sems[i].handles > 0 && SameName(g_sems[i].name, psz)) return i;
    return -1;
}

// A new handle on semaphore sem. g_regLock held.
bool NewHandle(int sem, HSEM* ph) {
    for (int i = 0; i < kMaxSemHandles; ++i) {
        if (g_handles[i].sem >= 0) continue;
        g_handles[i].sem = sem;
        ++g_sems[sem].refs;
        ++g_sems[sem].handles;
        *ph = EncodeHandle(i);
        return true;
    }
    return false;
}

void DropRef(SysSem* s) {
    // g_regLock held.
    if (--s->refs == 0) s->name[0] = '\0';
}

}  // namespace

namespace zoetra::kernel {

// Sleeps while *addr == expected, until the absolute CLOCK_MONOTONIC time
// deadline (null: without limit). Returns false on time-out.
bool FutexWait(std::uint32_t* addr, std::uint32_t expected, const timespec* deadline) {
    long r = ::syscall(SYS_futex, addr, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, deadline, nullptr,
                       FUTEX_BITSET_MATCH_ANY);
    return !(r == -1 && errno == ETIMEDOUT);
}

void FutexWakeAll(std::uint32_t* addr) {
    g_wakes.fetch_add(1, std::memory_order_relaxed);
    ::syscall(SYS_futex, addr, FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr, nullptr, 0);
}

void ClearCell(std::uint32_t* pCell) {
    std::atomic_ref<std::uint32_t> cell(*pCell);
    std::uint32_t old = cell.exchange(0, std::memory_order_seq_cst);
    if (old > 1) zoetra::kernel::FutexWakeAll(pCell);
    if (g_muxWaiters.load(std::memory_order_seq_cst) > 0) {
        std::atomic_ref<std::uint32_t>(g_muxSeq).fetch_add(1, std::memory_order_seq_cst);
        zoetra::kernel::FutexWakeAll(&g_muxSeq);
    }
}

void WakeSleepers(std::uint32_t* pCell) {
    std::uint32_t sleeping = 2;
    if (std::atomic_ref<std::uint32_t>(*pCell).compare_exchange_strong(sleeping, 1, std::memory_order_seq_cst))
        zoetra::kernel::FutexWakeAll(pCell);
    // Bumped even with no sleeper counted: a mux waiter that asked the timers
    // for their deadlines before this timer existed, and counts itself only
    // afterwards, finds the word changed and looks again instead of sleeping.
    std::atomic_ref<std::uint32_t>(g_muxSeq).fetch_add(1, std::memory_order_seq_cst);
    if (g_muxWaiters.load(std::memory_order_seq_cst) > 0) zoetra::kernel::FutexWakeAll(&g_muxSeq);
}

USHORT AcquireSysSem(HSEM hsem, SysSem** ppSys, std::uint32_t** ppCell) {
    std::lock_guard<std::mutex> lock(g_regLock);
    int slot = DecodeHandle(hsem);
    if (slot < 0) return ERROR_INVALID_HANDLE;
    SysSem* s = &g_sems[g_handles[slot].sem];
    ++s->refs;
    *ppSys = s;
    *ppCell = &s->cell;
    return NO_ERROR;
}

USHORT AcquireSemCell(HSEM hsem, std::uint32_t** ppCell, SysSem** ppSys) {
    *ppSys = nullptr;
    if (!hsem) return ERROR_INVALID_HANDLE;
    if (IsSysHandle(hsem)) return AcquireSysSem(hsem, ppSys, ppCell);
    if (reinterpret_cast<std::uintptr_t>(hsem) % alignof(std::uint32_t) != 0) return ERROR_INVALID_HANDLE;
    *ppCell = static_cast<std::uint32_t*>(hsem);
    return NO_ERROR;
}

void ReleaseSem(SysSem* pSys) {
    if (!pSys) return;
    std::lock_guard<std::mutex> lock(g_regLock);
    DropRef(pSys);
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace zoetra::kernel

USHORT DosSemSet(HSEM hsem) {
    std::uint32_t* cell;
    SysSem* sys;
    USHORT rc = zoetra::kernel::AcquireSemCell(hsem, &cell, &sys);
    if (rc != NO_ERROR) return rc;
    zoetra::kernel::TimerCatchUp(sys);  // a tick that is due comes before the set
    SetCell(cell);
    zoetra::kernel::ReleaseSem(sys);
    return NO_ERROR;
}

USHORT DosSemClear(HSEM hsem) {
    std::uint32_t* cell;
    SysSem* sys;
    USHORT rc = zoetra::kernel::AcquireSemCell(hsem, &cell, &sys);
    if (rc != NO_ERROR) return rc;
    zoetra::kernel::ClearCell(cell);
    zoetra::kernel::ReleaseSem(sys);
    return NO_ERROR;
}

namespace {

// DosSemWait, and with take DosSemRequest.
USHORT WaitSem(HSEM hsem, LONG lTimeOut, bool take) {
    std::uint32_t* cell;
    SysSem* sys;
    USHORT rc = zoetra::kernel::AcquireSemCell(hsem, &cell, &sys);
    if (rc != NO_ERROR) return rc;
    rc = WaitCell(cell, sys, lTimeOut, take);
    zoetra::kernel::ReleaseSem(sys);
    return rc;
}

// The cells of the list's semaphores, with a reference on each system one.
// *pGot is how many were resolved (to be released) when it fails.
USHORT AcquireList(const MUXSEMLIST* pmsxl, std::uint32_t** cells, SysSem** syss, USHORT* pGot) {
    for (*pGot = 0; *pGot < pmsxl->cmxs; ++*pGot) {
        const MUXSEM& m = pmsxl->amxs[*pGot];
        if (m.zero != 0) return ERROR_INVALID_PARAMETER;
        USHORT rc = zoetra::kernel::AcquireSemCell(m.hsem, &cells[*pGot], &syss[*pGot]);
        if (rc != NO_ERROR) return rc;
    }
    return NO_ERROR;
}

// Waits until one of the n cells is clear. The sleep is on the sequence word
// that every clear bumps, and ends at the earliest deadline of the timers
// that drive the semaphores, which are then applied.
//
// Each pass reads the word first, then asks the timers for their deadlines
// (applying the expiries that are due), then counts itself among the
// sleepers, then looks at the cells. A timer started after the word was read
// bumps it whether or not it counts a sleeper (WakeSleepers), so the sleep
// does not begin on a deadline that no longer holds; a clear that comes before
// the count is seen in the cells, one after it bumps the word. The clears of
// the waiter's own expiries come before it counts itself: alone, it bumps
// and wakes nobody, and finds the cell clear in the same pass.
USHORT MuxWait(std::uint32_t* const* cells, SysSem* const* syss, USHORT n, LONG lTimeOut, PUSHORT pisemCleared) {
    const std::int64_t limit = DeadlineNs(lTimeOut);
    std::atomic_ref<std::uint32_t> seq(g_muxSeq);
    USHORT rc = ERROR_SEM_TIMEOUT;
    for (bool last = false;;) {
        const std::uint32_t s = seq.load(std::memory_order_seq_cst);
        std::int64_t tick = zoetra::kernel::kNoDeadline;
        for (USHORT i = 0; i < n; ++i) tick = std::min(tick, zoetra::kernel::TimerCatchUp(syss[i]));
        if (auto hook = g_muxWaitHook.load(std::memory_order_acquire)) hook();
        g_muxWaiters.fetch_add(1, std::memory_order_seq_cst);
        for (USHORT i = 0; i < n && rc != NO_ERROR; ++i) {
            if (std::atomic_ref<std::uint32_t>(*cells[i]).load(std::memory_order_seq_cst) == 0) {
                *pisemCleared = i;
                rc = NO_ERROR;
            }
        }
        // After the deadline one last look, then give up.
        const bool sleep = rc != NO_ERROR && !last && lTimeOut != 0;
        if (sleep) last = !SleepUntil(&g_muxSeq, s, limit, tick);
        g_muxWaiters.fetch_sub(1, std::memory_order_seq_cst);
        if (!sleep) break;
    }
    return rc;
}

}  // namespace

USHORT DosSemWait(HSEM hsem, LONG lTimeOut) { return WaitSem(hsem, lTimeOut, false); }

USHORT DosSemRequest(HSEM hsem, LONG lTimeOut) { return WaitSem(hsem, lTimeOut, true); }

USHORT DosMuxSemWait(PUSHORT pisemCleared, MUXSEMLIST* pmsxl, LONG lTimeOut) {
    if (!pisemCleared || !pmsxl || pmsxl->cmxs == 0 || pmsxl->cmxs > 16) return ERROR_INVALID_PARAMETER;
    std::uint32_t* cells[16];
    SysSem* syss[16] = {};
    USHORT got = 0;
    USHORT rc = AcquireList(pmsxl, cells, syss, &got);
    if (rc == NO_ERROR) rc = MuxWait(cells, syss, pmsxl->cmxs, lTimeOut, pisemCleared);
    for (USHORT i = 0; i < got; ++i) zoetra::kernel::ReleaseSem(syss[i]);
    return rc;
}

USHORT DosCreateSem(USHORT fNoExclusive, PHSYSSEM phsem, PCSZ pszSemName) {
    if (!phsem) return ERROR_INVALID_PARAMETER;
    *phsem = nullptr;
    if (fNoExclusive != CSEM_PRIVATE && fNoExclusive != CSEM_PUBLIC) return ERROR_INVALID_PARAMETER;
    USHORT rc = CheckName(pszSemName);
    if (rc != NO_ERROR) return rc;
    std::lock_guard<std::mutex> lock(g_regLock);
    if (FindByName(pszSemName) >= 0) return ERROR_ALREADY_EXISTS;
    int sem = -1;
    for (int i = 0; i < kMaxSysSems && sem < 0; ++i)
        if (g_sems[i].refs == 0) sem = i;
    if (sem < 0) return ERROR_TOO_MANY_SEMAPHORES;
    SysSem& s = g_sems[sem];
    std::atomic_ref<std::uint32_t>(s.cell).store(0, std::memory_order_release);
    std::strcpy(s.name, pszSemName);
    s.handles = 0;
    if (!NewHandle(sem, phsem)) {
        s.name[0] = '\0';
        return ERROR_TOO_MANY_SEMAPHORES;
    }
    return NO_ERROR;
}

USHORT DosOpenSem(PHSEM phsem, PCSZ pszSemName) {
    if (!phsem) return ERROR_INVALID_PARAMETER;
    *phsem = nullptr;
    USHORT rc = CheckName(pszSemName);
    if (rc != NO_ERROR) return rc;
    std::lock_guard<std::mutex> lock(g_regLock);
    int sem = FindByName(pszSemName);
    if (sem < 0) return ERROR_SEM_NOT_FOUND;
    if (!NewHandle(sem, phsem)) return ERROR_TOO_MANY_SEMAPHORES;
    return NO_ERROR;
}

USHORT DosCloseSem(HSEM hsem) {
    std::lock_guard<std::mutex> lock(g_regLock);
    int slot = DecodeHandle(hsem);
    if (slot < 0) return ERROR_INVALID_HANDLE;
    SysSem& s = g_sems[g_handles[slot].sem];
    g_handles[slot].sem = -1;
    ++g_handles[slot].gen;
    // The last handle takes the name with it; the record itself lives on
    // while a timer or an operation in progress still refers to it.
    if (--s.handles == 0) s.name[0] = '\0';
    DropRef(&s);
    return NO_ERROR;
}

namespace zoetra::kernel {

ULONG seams::LiveSystemSemCount() {
    std::lock_guard<std::mutex> lock(g_regLock);
    ULONG n = 0;
    for (const SysSem& s : g_sems)
        if (s.refs > 0) ++n;
    return n;
}

ULONG seams::OpenSemHandleCount() {
    std::lock_guard<std::mutex> lock(g_regLock);
    ULONG n = 0;
    for (const SemHandleSlot& h : g_handles)
        if (h.sem >= 0) ++n;
    return n;
}

}  // namespace zoetra::kernel
