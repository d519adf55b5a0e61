// Heap blocks of the run time.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "api/runtime.h"
#include "kernel_internal.h"

namespace zoetra::kernel {

std::atomic<bool> g_armed{false};
std::mutex g_hookLock;
ULONG g_skip = 0;
ULONG g_fail = 0;
std::atomic<ULONG> g_failedTotal{0};

}  // namespace zoetra::kernel

namespace {

using namespace zoetra::kernel;

bool ArrangedFailure() {
    if (!g_armed.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> lock(g_hookLock);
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
