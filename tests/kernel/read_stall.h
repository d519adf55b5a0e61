// Reads that do not return, for the tests of stops and shut-downs: a read
// hook of the kernel (KernelTestSetReadHook) that holds every read call on one
// file that reaches a given offset, as a stalled mount does.
//   kSignalEnds  the hold is a wait that a signal ends (an empty pipe), as on
//                a file system that lets a signal interrupt its reads;
//   kNothingEnds only release() ends it, as on a hard network mount.
// After release() every held read goes on and returns what the file holds.
#pragma once

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>

#include "kernel_test_hooks.h"

namespace zoetra::test::kernel {

class ReadStall {
public:
    enum Kind { kSignalEnds, kNothingEnds };

    // Holds the reads of path that reach offset from on.
    static void arm(const std::string& path, long long from, Kind kind) {
        struct stat st = {};
        ::stat(path.c_str(), &st);
        state().dev = st.st_dev;
        state().ino = st.st_ino;
        state().from = from;
        state().kind = kind;
        state().held = 0;
        state().released = false;
        if (::pipe(state().pipe) != 0) state().pipe[0] = state().pipe[1] = -1;
        KernelTestSetReadHook(hook);
    }
    // Lets every held read go on, and every later one through.
    static void release() {
        state().released = true;
        if (state().pipe[1] >= 0) ::close(state().pipe[1]);  // the held reads see the pipe's end
        state().pipe[1] = -1;
    }
    // Removes the hook; no read may be held any more (release first).
    static void disarm() {
        release();
        KernelTestSetReadHook(nullptr);
        if (state().pipe[0] >= 0) ::close(state().pipe[0]);
        state().pipe[0] = -1;
    }
    // Read calls that came to the hold so far.
    static unsigned long held() { return state().held.load(); }

private:
    struct State {
        dev_t dev = 0;
        ino_t ino = 0;
        long long from = 0;
        Kind kind = kSignalEnds;
        std::atomic<unsigned long> held{0};
        std::atomic<bool> released{false};
        int pipe[2] = {-1, -1};
    };
    static State& state() {
        static State s;
        return s;
    }

    static long hook(int fd, const iovec* iov, int cnt) {
        size_t want = 0;
        for (int i = 0; i < cnt; ++i) want += iov[i].iov_len;
        struct stat st = {};
        if (!state().released && ::fstat(fd, &st) == 0 && st.st_dev == state().dev && st.st_ino == state().ino &&
            ::lseek(fd, 0, SEEK_CUR) + static_cast<long long>(want) > state().from) {
            ++state().held;
            if (state().kind == kSignalEnds) {
                char c;
                if (::read(state().pipe[0], &c, 1) < 0) return -1;  // errno EINTR: a signal ended the wait
            } else {
                while (!state().released) {
                    timespec nap = {0, 1000000};
                    ::nanosleep(&nap, nullptr);  // a signal changes nothing
                }
            }
        }
        return ::readv(fd, iov, cnt);
    }
};

}  // namespace zoetra::test::kernel
