// Heap blocks of the run time.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "api/runtime.h"
#include "kernel_internal.h"

namespace zoetra::kernel {

std::atomic<ULONG> g_failedTotal{0};

}  // namespace zoetra::kernel

namespace {

using namespace zoetra::kernel;

// Arranged failures (tests only): of the allocations of the arranging thread
// and of the threads it starts from then on (group g_group), the next g_skip
// succeed, the g_fail after them fail; other threads' allocations do not
// count. g_armed keeps the common path free of the lock.
std::atomic<bool> g_armed{false};
std::mutex g_hookLock;
ULONG g_skip = 0;
ULONG g_fail = 0;
std::uint64_t g_group = 0;      // under g_hookLock
std::uint64_t g_lastGroup = 0;  // under g_hookLock
thread_local std::uint64_t t_group = 0;

bool ArrangedFailure() {
    if (!g_armed.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> lock(g_hookLock);
    if (t_group == 0 || t_group != g_group) return false;
    if (g_skip > 0) {
        --g_skip;
        return false;
    }
    if (g_fail > 0) {
        if (--g_fail == 0) g_armed.store(false, std::memory_order_release);
        g_failedTotal.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    g_armed.store(false, std::memory_order_release);
    return false;
}

}  // namespace

void* RtAlloc(ULONG cb) {
    if (ArrangedFailure()) return nullptr;
    // A block of 0 bytes is still a distinct block that RtFree takes back.
    return std::malloc(cb == 0 ? 1 : cb);
}

void RtFree(void* p) { std::free(p); }

std::uint64_t zoetra::kernel::AllocationGroup() { return t_group; }

void zoetra::kernel::JoinAllocationGroup(std::uint64_t group) { t_group = group; }

void zoetra::kernel::seams::ArrangeAllocationFailures(ULONG cSkip, ULONG cFail) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    // A new group each time: threads started before this call keep their
    // old group and so cannot take a failure meant for this thread.
    g_group = t_group = ++g_lastGroup;
    g_skip = cSkip;
    g_fail = cFail;
    g_armed.store(cFail > 0, std::memory_order_release);
}
