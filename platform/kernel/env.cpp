// The environment segment: environment strings, an empty string, then the
// command line (the full path of the running executable, each argument, and
// an empty string at the end).
//
// Blocks are built once and never freed, so a pointer that a caller took
// from MAKEP stays valid. Each block has a selector of its own; a test can
// put a new block in front, and the block in front is the one DosGetEnv
// reports.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "api/kernel.h"
#include "kernel_internal.h"

extern char** environ;

namespace {

// The command line must begin within the segment's 16-bit offset range, so
// environment strings are taken only as far as they fit below this.
constexpr size_t kMaxEnvironment = 0xF000;
constexpr SEL kFirstSelector = 0x0107;
constexpr SEL kSelectorStep = 8;

struct EnvBlock {
    SEL sel;
    USHORT offCmd;
    size_t size;
    char* data;
    EnvBlock* next;  // older blocks
};

std::atomic<EnvBlock*> g_current{nullptr};  // block that DosGetEnv reports
std::atomic<EnvBlock*> g_all{nullptr};      // every block ever made, newest first
EnvBlock* g_real = nullptr;                 // the process's own block
std::mutex g_buildLock;
SEL g_nextSel = kFirstSelector;

// Growing byte buffer without exceptions; a failed growth is sticky.
struct Buffer {
    char* p = nullptr;
    size_t len = 0;
    size_t cap = 0;
    bool failed = false;
    void append(const char* s, size_t n) {
        if (failed) return;
        if (len + n > cap) {
            size_t want = cap ? cap * 2 : 4096;
            while (want < len + n) want *= 2;
            char* q = static_cast<char*>(std::realloc(p, want));
            if (!q) {
                failed = true;
                return;
            }
            p = q;
            cap = want;
        }
        std::memcpy(p + len, s, n);
        len += n;
    }
    void appendString(const char* s) { append(s, std::strlen(s) + 1); }
};

// Reads a whole file (the /proc entries) into buf.
bool ReadWholeFile(const char* path, Buffer& buf) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buf.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return !buf.failed;
}

// Lays out a block: environment, then program and arguments. Must be called
// with g_buildLock held.
EnvBlock* MakeBlock(const char* program, const char* const* args, size_t cArgs, const char* argBytes, size_t argLen) {
    Buffer b;
    if (environ) {
        for (char** e = environ; *e; ++e) {
            size_t n = std::strlen(*e) + 1;
            if (b.len + n > kMaxEnvironment) continue;
            b.append(*e, n);
        }
    }
    b.append("", 1);
    size_t offCmd = b.len;
    b.appendString(program ? program : "");
    for (size_t i = 0; i < cArgs; ++i) b.appendString(args[i] ? args[i] : "");
    if (argBytes) {
        // NUL-separated arguments as /proc/self/cmdline gives them.
        size_t start = 0;
        for (size_t i = 0; i < argLen; ++i) {
            if (argBytes[i] == '\0') {
                b.append(argBytes + start, i - start + 1);
                start = i + 1;
            }
        }
        if (start < argLen) {
            b.append(argBytes + start, argLen - start);
            b.append("", 1);
        }
    }
    b.append("", 1);
    auto* blk = static_cast<EnvBlock*>(std::malloc(sizeof(EnvBlock)));
    if (b.failed || !blk) {
        std::free(b.p);
        std::free(blk);
        return nullptr;
    }
    blk->sel = g_nextSel;
    g_nextSel = static_cast<SEL>(g_nextSel + kSelectorStep);
    if (g_nextSel < kFirstSelector) g_nextSel = kFirstSelector;
    blk->offCmd = static_cast<USHORT>(offCmd);
    blk->size = b.len;
    blk->data = b.p;
    blk->next = g_all.load(std::memory_order_relaxed);
    g_all.store(blk, std::memory_order_release);
    return blk;
}

EnvBlock* RealBlock() {
    // g_buildLock held.
    if (g_real) return g_real;
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    Buffer cmd;
    bool haveCmd = ReadWholeFile("/proc/self/cmdline", cmd);
    const char* argBytes = nullptr;
    size_t argLen = 0;
    if (haveCmd && cmd.len > 0) {
        const char* end0 = static_cast<const char*>(std::memchr(cmd.p, '\0', cmd.len));
        size_t first = end0 ? static_cast<size_t>(end0 - cmd.p) + 1 : cmd.len;
        argBytes = cmd.p + first;
        argLen = cmd.len - first;
        if (n < 0) {
            // Without /proc/self/exe the name the process was started by is
            // the best there is.
            size_t m = first < sizeof exe ? first : sizeof exe - 1;
            std::memcpy(exe, cmd.p, m);
            exe[m] = '\0';
            n = static_cast<ssize_t>(std::strlen(exe));
        }
    }
    if (n < 0) n = 0;
    exe[n] = '\0';
    g_real = MakeBlock(exe, nullptr, 0, argBytes, argLen);
    std::free(cmd.p);
    return g_real;
}

EnvBlock* CurrentBlock() {
    EnvBlock* blk = g_current.load(std::memory_order_acquire);
    if (blk) return blk;
    std::lock_guard<std::mutex> lock(g_buildLock);
    blk = g_current.load(std::memory_order_acquire);
    if (!blk) {
        blk = RealBlock();
        g_current.store(blk, std::memory_order_release);
    }
    return blk;
}

}  // namespace

USHORT DosGetEnv(PSEL pselEnv, PUSHORT pusOffsetCmd) {
    if (!pselEnv || !pusOffsetCmd) return ERROR_INVALID_PARAMETER;
    EnvBlock* blk = CurrentBlock();
    if (!blk) return ERROR_NOT_ENOUGH_MEMORY;
    *pselEnv = blk->sel;
    *pusOffsetCmd = blk->offCmd;
    return NO_ERROR;
}

PCH MAKEP(SEL sel, USHORT off) {
    for (EnvBlock* blk = g_all.load(std::memory_order_acquire); blk; blk = blk->next) {
        if (blk->sel != sel) continue;
        return off < blk->size ? blk->data + off : nullptr;
    }
    return nullptr;
}

void zoetra::kernel::seams::ReplaceCommandLine(PCSZ pszProgram, const PCSZ* apszArgs, USHORT cArgs) {
    std::lock_guard<std::mutex> lock(g_buildLock);
    EnvBlock* blk = MakeBlock(pszProgram, apszArgs, apszArgs ? cArgs : 0, nullptr, 0);
    if (blk) g_current.store(blk, std::memory_order_release);
}

void zoetra::kernel::seams::RestoreCommandLine() {
    std::lock_guard<std::mutex> lock(g_buildLock);
    EnvBlock* blk = RealBlock();
    if (blk) g_current.store(blk, std::memory_order_release);
}
