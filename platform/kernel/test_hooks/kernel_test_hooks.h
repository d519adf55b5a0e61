// TEST-ONLY controls and counters of the kernel services.
//
// Only tests (tests/, bench/) include this header, and only they link its
// library, zoetra_kernel_test_hooks; no program carries it.
// The functions let a test replace what the process reports about itself,
// provoke the failures that are otherwise hard to reach (an allocation or a
// thread creation that fails), and check that what it started was released.
// Every function is safe to call from any thread.
#pragma once

#include "api/types.h"

// ---- command line reported by DosGetEnv -------------------------------------
// Replaces the command line that DosGetEnv reports: pszProgram becomes its
// first string (null or "" gives an empty program name), followed by the
// cArgs strings of apszArgs. Earlier blocks stay valid (pointers that callers
// took from MAKEP keep pointing at readable memory) until the process ends.
void KernelTestSetCommandLine(PCSZ pszProgram, const PCSZ* apszArgs = nullptr, USHORT cArgs = 0);
// Goes back to the real command line of the process.
void KernelTestRestoreCommandLine();

// ---- allocation failures (RtAlloc) -------------------------------------------
// Of the allocations made through RtAlloc from now on by the calling thread
// and by the threads it starts (BeginThread) after this call, the next cSkip
// succeed and the cFail after them fail (return null); other threads'
// allocations neither count nor fail. KernelTestFailAllocations(0, 1) makes
// the very next one fail; (k - 1, 1) makes the k-th one fail. A new call
// replaces the previous arrangement; (0, 0) ends it.
void KernelTestFailAllocations(ULONG cSkip, ULONG cFail);
// Number of RtAlloc calls that were made to fail so far (since process start).
ULONG KernelTestFailedAllocations();

// ---- thread creation failures (BeginThread) ----------------------------------
// The next cFail calls of BeginThread fail (return -1) without creating a thread.
void KernelTestFailThreadCreations(ULONG cFail);
// Threads started through BeginThread that have not ended yet.
ULONG KernelTestLiveThreads();
// Waits until no thread started through BeginThread is alive, for at most
// ulMilliseconds; TRUE when none is left.
BOOL KernelTestWaitForThreads(ULONG ulMilliseconds);

// ---- files -------------------------------------------------------------------
// Open DosOpen handles.
ULONG KernelTestOpenFiles();
// The number of handles DosOpen can give out at once.
ULONG KernelTestMaxOpenFiles();
// Every read system call of DosRead goes to fn instead, once set (null: the
// system's own again). fn must answer as readv(2) does, errno included: it
// lets a test interrupt, shorten, fail or hold the reads.
struct iovec;
typedef long (*KernelReadHook)(int fd, const struct iovec* iov, int iovcnt);
void KernelTestSetReadHook(KernelReadHook fn);

// ---- semaphores and timers ---------------------------------------------------
// System semaphores that exist (named, or kept alive by a handle or a timer).
ULONG KernelTestLiveSystemSems();
// Open system semaphore handles.
ULONG KernelTestOpenSemHandles();
// Timers started with DosTimerStart and not yet stopped.
ULONG KernelTestRunningTimers();
// Wake system calls the semaphores have made so far (since process start).
ULONG KernelTestSemWakes();
// fn runs in every pass of every DosMuxSemWait, on the waiting thread, after
// the pass has asked the timers for their deadlines and before it looks at
// the semaphores (null: nothing runs): the moment at which a timer started
// then must still end the wait.
void KernelTestSetMuxWaitHook(void (*fn)());
