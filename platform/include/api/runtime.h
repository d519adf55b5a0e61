// The language run time's services that the program uses besides the
// standard library: threads with a given stack size, and heap blocks whose
// allocation may fail (the result is then null).
#pragma once

#include "api/types.h"

// Starts pfn(pArg) on a new thread with a stack of at least cbStack bytes
// (raised to the platform's safe minimum). Returns the new thread's id, or -1
// when the thread cannot be created.
int BeginThread(void (*pfn)(void*), ULONG cbStack, void* pArg);
// Ends the calling thread.
[[noreturn]] void EndThread();

// File reads that do not return (a stalled network mount, a failing disk).
// RtInterruptReads ends the file read (DosRead) that thread tid is in with
// ERROR_INTERRUPT, where the file system lets a signal end the wait (the
// signal is repeated for a few milliseconds, in case it came just before the
// system call); a thread in no read, and a read that completes, are not
// touched.
// RtReadStalled is TRUE while some thread has been waiting in one read call
// for at least ulMilliseconds.
void RtInterruptReads(int tid);
BOOL RtReadStalled(ULONG ulMilliseconds);
// Ends the process at once with usExitCode, without waiting for any thread
// and without the exit handlers; stdio is flushed first, and every other
// descriptor is closed (the display's connection goes even while a thread
// cannot be ended).
[[noreturn]] void RtQuickExit(USHORT usExitCode);
// From now on SIGINT and SIGTERM end the process as RtQuickExit does (every
// descriptor but 0-2 closed first, so the display's connection goes even
// while a thread waits in a read that nothing ends), and then by the signal
// itself, as its default would.
void RtQuickExitOnSignals();

// Heap blocks. RtAlloc returns null when the block cannot be had.
void* RtAlloc(ULONG cb);
void RtFree(void* p);
