// Threads of the run time, thread and process ids, and process exit.
//
// Threads are detached pthreads. Every thread gets a small id as on the
// original platform: the process's main thread is 1, a thread started here
// takes the lowest free number when it is created, and any other thread
// (one started by a library, say) takes one the first time it asks. The
// number is given back when the thread ends.
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "api/kernel.h"
#include "api/runtime.h"
#include "kernel_internal.h"

namespace zoetra::kernel {

std::atomic<ULONG> g_liveThreads{0};
std::atomic<ULONG> g_failCreations{0};

}  // namespace zoetra::kernel

namespace {

// The program asks for 6000-byte stacks; the platform's own calls (text
// rendering, the display library) need far more. Sanitizer builds use much
// more stack per frame (and ThreadSanitizer's thread start alone takes over
// 100 KiB), so they get more.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ZK_SANITIZED 1
#endif
#endif
#ifdef ZK_SANITIZED
constexpr size_t kMinStack = 1024 * 1024;
#else
constexpr size_t kMinStack = 256 * 1024;
#endif
// Ids stay below 10000 so that names built from them stay short.
constexpr unsigned kMaxTid = 4095;

std::mutex g_tidLock;
std::bitset<kMaxTid + 1> g_tidUsed;  // bit 0 unused, bit 1 the main thread's
using zoetra::kernel::g_failCreations;
using zoetra::kernel::g_liveThreads;

TID AllocTid() {
    std::lock_guard<std::mutex> lock(g_tidLock);
    for (unsigned t = 2; t <= kMaxTid; ++t) {
        if (!g_tidUsed[t]) {
            g_tidUsed[t] = true;
            return static_cast<TID>(t);
        }
    }
    return 0;
}

void FreeTid(TID tid) {
    if (tid < 2) return;
    std::lock_guard<std::mutex> lock(g_tidLock);
    g_tidUsed[tid] = false;
}

// The calling thread's id; its destructor runs when the thread ends, however
// it ends (return from the thread function, EndThread, pthread_exit).
struct ThreadSlot {
    TID tid = 0;
    bool started = false;  // started through BeginThread
    ~ThreadSlot() {
        FreeTid(tid);
        if (started) g_liveThreads.fetch_sub(1, std::memory_order_acq_rel);
    }
};
thread_local ThreadSlot t_slot;

struct StartBlock {
    void (*pfn)(void*);
    void* pArg;
    TID tid;
    std::uint64_t allocationGroup;  // the starter's, so that an arranged failure reaches its threads
};

void* ThreadMain(void* p) {
    StartBlock sb = *static_cast<StartBlock*>(p);
    std::free(p);
    t_slot.tid = sb.tid;
    t_slot.started = true;
    zoetra::kernel::JoinAllocationGroup(sb.allocationGroup);
    sb.pfn(sb.pArg);
    return nullptr;
}

bool IsMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

TID CurrentTid() {
    if (t_slot.tid == 0) t_slot.tid = IsMainThread() ? 1 : AllocTid();
    return t_slot.tid;
}

PID Pid16(pid_t pid) {
    auto v = static_cast<PID>(static_cast<unsigned>(pid) & 0xFFFF);
    return v != 0 ? v : static_cast<PID>(0xFFFF);
}

}  // namespace

int BeginThread(void (*pfn)(void*), ULONG cbStack, void* pArg) {
    if (!pfn) return -1;
    ULONG pending = g_failCreations.load(std::memory_order_acquire);
    while (pending > 0) {
        if (g_failCreations.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel)) return -1;
    }

    size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    if (page == 0 || page > (1u << 20)) page = 4096;
    size_t stack = cbStack > kMinStack ? cbStack : kMinStack;
    stack = (stack + page - 1) / page * page;

    auto* sb = static_cast<StartBlock*>(std::malloc(sizeof(StartBlock)));
    if (!sb) return -1;
    TID tid = AllocTid();
    if (tid == 0) {
        std::free(sb);
        return -1;
    }
    *sb = StartBlock{pfn, pArg, tid, zoetra::kernel::AllocationGroup()};

    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) {
        FreeTid(tid);
        std::free(sb);
        return -1;
    }
    bool ok = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
              ::pthread_attr_setstacksize(&attr, stack) == 0;
    g_liveThreads.fetch_add(1, std::memory_order_acq_rel);
    pthread_t th;
    if (ok) ok = ::pthread_create(&th, &attr, ThreadMain, sb) == 0;
    ::pthread_attr_destroy(&attr);
    if (!ok) {
        g_liveThreads.fetch_sub(1, std::memory_order_acq_rel);
        FreeTid(tid);
        std::free(sb);
        return -1;
    }
    return tid;
}

void EndThread() { ::pthread_exit(nullptr); }

USHORT DosGetPID(PPIDINFO ppidInfo) {
    if (!ppidInfo) return ERROR_INVALID_PARAMETER;
    ppidInfo->pid = Pid16(::getpid());
    ppidInfo->tid = CurrentTid();
    ppidInfo->pidParent = Pid16(::getppid());
    return NO_ERROR;
}

void DosExit(USHORT fTerminate, USHORT usExitCode) {
    if (fTerminate == EXIT_THREAD) EndThread();
    // The whole process: stdio is flushed and the exit handlers run (the
    // sanitizers make their final checks). The
    // status the parent sees is the low 8 bits of the code.
    std::fflush(nullptr);
    std::exit(usExitCode);
}

void RtQuickExit(USHORT usExitCode) {
    std::fflush(nullptr);
    // A thread that waits in a read no signal can end (a stalled FUSE mount)
    // keeps the process, and with it every descriptor, until the read returns:
    // closed here, the display's connection goes at once, and the windows
    // with it. Standard input, output and error stay for the parent.
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        const long n = ::sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < n && fd < 65536; ++fd) ::close(static_cast<int>(fd));
    }
    ::_exit(usExitCode);
}

namespace {

void CloseDescriptorsAndDie(int sig) {
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }
    // SA_RESETHAND gave the signal its default back: it ends the process.
    ::raise(sig);
}

}  // namespace

void RtQuickExitOnSignals() {
    struct sigaction sa = {};
    sa.sa_handler = CloseDescriptorsAndDie;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &sa, nullptr);
}
