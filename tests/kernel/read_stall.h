// Reads that do not return, for the tests of stops and shut-downs: a read
// hook of the kernel (KernelTestSetReadHook) that holds every read call on one
// file that reaches a given offset, as a stalled mount does.
//   kSignalEnds  the hold is a wait that a signal ends (an empty pipe), as on
//                a file system that lets a signal interrupt its reads;
//   kNothingEnds only Release ends it, as on a hard network mount.
// After Release every held read goes on and returns what the file holds.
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
    static void Arm(const std::string& path, long long from, Kind kind) {
        struct stat st = {};
        ::stat(path.c_str(), &st);
        S().dev = st.st_dev;
        S().ino = st.st_ino;
        S().from = from;
        S().kind = kind;
        S().held = 0;
        S().released = false;
        if (::pipe(S().pipe) != 0) S().pipe[0] = S().pipe[1] = -1;
        KernelTestSetReadHook(Hook);
    }
    // Lets every held read go on, and every later one through.
    static void Release() {
        S().released = true;
        if (S().pipe[1] >= 0) ::close(S().pipe[1]);  // the held reads see the pipe's end
        S().pipe[1] = -1;
    }
    // Removes the hook; no read may be held any more (Release first).
    static void Disarm() {
        Release();
        KernelTestSetReadHook(nullptr);
        if (S().pipe[0] >= 0) ::close(S().pipe[0]);
        S().pipe[0] = -1;
    }
    // Read calls that came to the hold so far.
    static unsigned long Held() { return S().held.load(); }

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
    static State& S() {
        static State s;
        return s;
    }

    static long Hook(int fd, const iovec* iov, int cnt) {
        size_t want = 0;
        for (int i = 0; i < cnt; ++i) want += iov[i].iov_len;
        struct stat st = {};
        if (!S().released && ::fstat(fd, &st) == 0 && st.st_dev == S().dev && st.st_ino == S().ino &&
            ::lseek(fd, 0, SEEK_CUR) + static_cast<long long>(want) > S().from) {
            ++S().held;
            if (S().kind == kSignalEnds) {
                char c;
                if (::read(S().pipe[0], &c, 1) < 0) return -1;  // errno EINTR: a signal ended the wait
            } else {
                while (!S().released) {
                    timespec nap = {0, 1000000};
                    ::nanosleep(&nap, nullptr);  // a signal changes nothing
                }
            }
        }
        return ::readv(fd, iov, cnt);
    }
};

}  // namespace zoetra::test::kernel
