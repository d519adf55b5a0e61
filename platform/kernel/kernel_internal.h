// Pieces shared between the kernel's own source files. Not part of the API.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "api/kernel.h"

namespace zoetra::kernel {

// A system semaphore of the registry. Its cell is the semaphore's storage; the
// record never moves and is never freed, so a reference taken under the
// registry lock stays valid until it is dropped. refs, handles and name are
// the registry's (under its lock); timers counts the timers that drive it.
struct SysSem {
    alignas(64) std::uint32_t cell;  // the semaphore
    ULONG refs;                      // handles + timers + operations in progress
    ULONG handles;                   // open handles; the name lives while > 0
    std::atomic<int> timers;         // running timers that clear it
    char name[256];
};

// Resolves a semaphore handle of either kind to its cell. For a system
// semaphore the registry's reference count is raised; pass the returned
// SysSem to ReleaseSem when done (null for a RAM semaphore).
USHORT AcquireSemCell(HSEM hsem, std::uint32_t** ppCell, SysSem** ppSys);
void ReleaseSem(SysSem* pSys);
// As AcquireSemCell, but only for system semaphores (the timer's use).
USHORT AcquireSysSem(HSEM hsem, SysSem** ppSys, std::uint32_t** ppCell);

// Clears a semaphore cell and wakes everything that waits for it.
void ClearCell(std::uint32_t* pCell);
// Wakes the threads that wait for the cell without changing what it holds:
// they look at it again (and at the deadlines of its timers).
void WakeSleepers(std::uint32_t* pCell);

// No deadline: a wait without a timer's limit.
constexpr std::int64_t kNoDeadline = INT64_MAX;
// Applies the expiries of the timers that drive sys which are due now, and
// returns the earliest deadline still ahead (steady clock, ns), kNoDeadline
// when no timer drives it or sys is null (timer.cpp).
std::int64_t TimerCatchUp(SysSem* sys);

// Raw futex calls on a private cell. FutexWait sleeps while *addr equals
// expected, until the absolute CLOCK_MONOTONIC time *deadline (null: without
// limit); false on time-out.
bool FutexWait(std::uint32_t* addr, std::uint32_t expected, const struct timespec* deadline);
void FutexWakeAll(std::uint32_t* addr);

// The arranged allocation failures (KernelTestFailAllocations) a thread takes
// part in: the group of the thread that arranged them and of the threads it
// starts afterwards (runtime.cpp). BeginThread hands the group on.
std::uint64_t AllocationGroup();
void JoinAllocationGroup(std::uint64_t group);

// Monotonic time in nanoseconds (the steady clock).
std::int64_t NowNs();

// ---- what the test hooks reach (test_hooks/, a library the programs never link)
// The program never sets or asks these; in the programs the data keep the
// values they start with, and the functions (namespace seams) are left out by
// the linker, as nothing of the program calls them.

// The number of handles DosOpen can give out at once (files.cpp).
constexpr int kMaxFiles = 255;
// Open DosOpen handles (files.cpp).
namespace seams {
ULONG OpenFileCount();
}
// Every read system call of DosRead goes to this instead while it is set
// (files.cpp); it answers as readv(2) does, errno included.
using ReadHook = long (*)(int fd, const struct iovec* iov, int iovcnt);
extern std::atomic<ReadHook> g_readHook;

// Arranged allocation failures (runtime.cpp): of the allocations of the
// arranging thread and the threads it starts afterwards, the next cSkip
// succeed and the cFail after them fail; g_failedTotal counts the failures
// made so far.
namespace seams {
void ArrangeAllocationFailures(ULONG cSkip, ULONG cFail);
}
extern std::atomic<ULONG> g_failedTotal;

// Threads started through BeginThread and not ended yet, and the number of
// BeginThread calls still to fail (threads.cpp).
extern std::atomic<ULONG> g_liveThreads;
extern std::atomic<ULONG> g_failCreations;

// Futex wake calls made by the semaphores so far, and a call that a mux wait
// makes between reading the timers' deadlines and counting itself among the
// sleepers, while it is set (sem.cpp).
extern std::atomic<ULONG> g_wakes;
extern std::atomic<void (*)()> g_muxWaitHook;

namespace seams {
// The command line that DosGetEnv reports, replaced and put back (env.cpp).
void ReplaceCommandLine(PCSZ pszProgram, const PCSZ* apszArgs, USHORT cArgs);
void RestoreCommandLine();
// System semaphores that exist and open handles of them (sem.cpp); running
// timers (timer.cpp).
ULONG LiveSystemSemCount();
ULONG OpenSemHandleCount();
ULONG RunningTimerCount();
}  // namespace seams

}  // namespace zoetra::kernel
