// The test hooks of kernel_test_hooks.h, over what kernel_internal.h lets
// them reach. A library of its own (zoetra_kernel_test_hooks) that only tests
// and benchmarks link, so that no program carries them.
#include "kernel_test_hooks.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "kernel_internal.h"

using namespace zoetra::kernel;

void KernelTestSetCommandLine(PCSZ pszProgram, const PCSZ* apszArgs, USHORT cArgs) {
    seams::ReplaceCommandLine(pszProgram, apszArgs, cArgs);
}

void KernelTestRestoreCommandLine() { seams::RestoreCommandLine(); }

void KernelTestFailAllocations(ULONG cSkip, ULONG cFail) { seams::ArrangeAllocationFailures(cSkip, cFail); }

ULONG KernelTestFailedAllocations() { return g_failedTotal.load(std::memory_order_relaxed); }

// Overwrites whatever is left of an earlier count rather than adding to it: with 2 failures still
// pending, storing 1 leaves 1, and 0 ends them. BeginThread takes one off per refused call.
void KernelTestFailThreadCreations(ULONG cFail) { g_failCreations.store(cFail, std::memory_order_release); }

// BeginThread counts a thread before creating it and ThreadSlot's destructor takes it off, so one
// that has not run yet is included.
ULONG KernelTestLiveThreads() { return g_liveThreads.load(std::memory_order_acquire); }

BOOL KernelTestWaitForThreads(ULONG ulMilliseconds) {
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // Looked at before the time limit, so a limit of 0 still returns TRUE when no thread is
        // left.
        if (g_liveThreads.load(std::memory_order_acquire) == 0) return TRUE;
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
        long long elapsedMs = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs >= ulMilliseconds) return FALSE;
        timespec nap{0, 1000000};
        ::nanosleep(&nap, nullptr);
    }
}

ULONG KernelTestOpenFiles() { return seams::OpenFileCount(); }

ULONG KernelTestMaxOpenFiles() { return kMaxFiles; }

void KernelTestSetReadHook(KernelReadHook fn) { g_readHook.store(fn, std::memory_order_release); }

ULONG KernelTestLiveSystemSems() { return seams::LiveSystemSemCount(); }

ULONG KernelTestOpenSemHandles() { return seams::OpenSemHandleCount(); }

ULONG KernelTestRunningTimers() { return seams::RunningTimerCount(); }

// Counts calls of FutexWakeAll, including those that found nobody asleep.
ULONG KernelTestSemWakes() { return g_wakes.load(std::memory_order_relaxed); }

// A wait that has already loaded the old hook may still call it after this returns.
void KernelTestSetMuxWaitHook(void (*fn)()) { g_muxWaitHook.store(fn, std::memory_order_release); }
