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

// Heap blocks. RtAlloc returns null when the block cannot be had.
void* RtAlloc(ULONG cb);
void RtFree(void* p);
