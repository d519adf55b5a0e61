// Pieces shared between the kernel's own source files. Not part of the API.
#pragma once

#include <cstdint>
#include <ctime>

#include "api/kernel.h"

namespace zoetra::kernel {

// A system semaphore of the registry. Its cell is the semaphore's storage; the
// record never moves and is never freed, so a reference taken under the
// registry lock stays valid until it is dropped.
struct SysSem;

// Resolves a semaphore handle of either kind to its cell. For a system
// semaphore the registry's reference count is raised; pass the returned
// SysSem to ReleaseSem when done (null for a RAM semaphore).
USHORT AcquireSemCell(HSEM hsem, std::uint32_t** ppCell, SysSem** ppSys);
void ReleaseSem(SysSem* pSys);
// As AcquireSemCell, but only for system semaphores (the timer's use).
USHORT AcquireSysSem(HSEM hsem, SysSem** ppSys, std::uint32_t** ppCell);

// Clears a semaphore cell and wakes everything that waits for it.
void ClearCell(std::uint32_t* pCell);

// Raw futex calls on a private cell. FutexWait sleeps while *addr equals
// expected, until the absolute CLOCK_MONOTONIC time *deadline (null: without
// limit); false on time-out.
bool FutexWait(std::uint32_t* addr, std::uint32_t expected, const struct timespec* deadline);
void FutexWakeAll(std::uint32_t* addr);

// Monotonic time in nanoseconds (the steady clock).
std::int64_t NowNs();

}  // namespace zoetra::kernel
