// BeginThread / EndThread / DosGetPID / DosExit.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "api/runtime.h"
#include "kernel_test_hooks.h"

namespace {

// Starts threads, reads their ids, ends them in several ways and checks what is left behind, then
// has threads share file handles. Workers wait on semaphores in the test's own stack frame, so a
// test clears their gates and sees them end before it returns. Ids are compared exactly, with 1
// for the main thread and the lowest free number from 2 for others, which works only if no thread
// of an earlier test is still alive.
constexpr LONG kLong = 20000;  // ms: a wait that only a fault makes this long

struct Worker {
    SEMCELL gate = 1;  // set: the worker waits; cleared by the test to end it
    std::atomic<TID> tid{0};
    SEMCELL started = 1;  // cleared by the worker once it has its id
};

// The id is stored before started is cleared, so a creator that has waited on started reads the
// final value.
void WorkerMain(void* p) {
    auto* w = static_cast<Worker*>(p);
    PIDINFO pi{};
    DosGetPID(&pi);
    w->tid.store(pi.tid);
    DosSemClear(&w->started);
    DosSemWait(&w->gate, SEM_INDEFINITE_WAIT);
}

class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KernelTestLiveThreads(), 0u); }
    void TearDown() override {
        // Ends any arranged failure, so that a test that stopped early does not pass it on to the
        // next.
        KernelTestFailThreadCreations(0);
        EXPECT_TRUE(KernelTestWaitForThreads(kLong)) << "threads left running";
    }
};

TEST_F(ThreadsTest, IdsAreSmallLowestFreeAndGivenBack) {
    PIDINFO pi{};
    ASSERT_EQ(DosGetPID(&pi), NO_ERROR);
    EXPECT_EQ(pi.tid, 1);  // the process's main thread

    Worker w[4];
    int ids[4];
    for (int i = 0; i < 3; ++i) {
        ids[i] = BeginThread(WorkerMain, 6000, &w[i]);
        ASSERT_EQ(ids[i], i + 2);
        ASSERT_EQ(DosSemWait(&w[i].started, kLong), NO_ERROR);
        EXPECT_EQ(w[i].tid.load(), ids[i]);  // the thread sees the id its creator got
    }
    EXPECT_EQ(KernelTestLiveThreads(), 3u);

    // The middle one ends; its number is the next one given out.
    DosSemClear(&w[1].gate);
    // Polls for about two seconds: clearing the gate only lets the worker go on, and its id is
    // free once it has ended.
    for (int i = 0; i < 2000 && KernelTestLiveThreads() != 2; ++i) usleep(1000);
    ASSERT_EQ(KernelTestLiveThreads(), 2u);
    ids[3] = BeginThread(WorkerMain, 0, &w[3]);
    // Ids 2 and 4 are still in use, so the lowest free number is 3, not 5.
    EXPECT_EQ(ids[3], 3);
    ASSERT_EQ(DosSemWait(&w[3].started, kLong), NO_ERROR);
    EXPECT_EQ(w[3].tid.load(), 3);

    for (Worker& x : w) DosSemClear(&x.gate);
    // The workers read their gates until they have passed them.
    EXPECT_TRUE(KernelTestWaitForThreads(kLong));
}

TEST_F(ThreadsTest, ThreadsNotStartedHereGetAnIdOnFirstUse) {
    Worker w;
    ASSERT_EQ(BeginThread(WorkerMain, 0, &w), 2);
    ASSERT_EQ(DosSemWait(&w.started, kLong), NO_ERROR);
    TID foreign = 0;
    // This thread does not come from BeginThread, so its first DosGetPID gives it an id and the
    // second must repeat it. The join makes the plain write to foreign visible to the test.
    std::thread([&] {
        PIDINFO pi{};
        DosGetPID(&pi);
        foreign = pi.tid;
        PIDINFO again{};
        DosGetPID(&again);
        EXPECT_EQ(again.tid, pi.tid);
    }).join();
    EXPECT_EQ(foreign, 3);
    // Given back when that thread ended.
    std::thread([&] {
        PIDINFO pi{};
        DosGetPID(&pi);
        foreign = pi.tid;
    }).join();
    // The worker still holds 2; getting 3 again shows that the first thread's id came back.
    EXPECT_EQ(foreign, 3);
    DosSemClear(&w.gate);
    EXPECT_TRUE(KernelTestWaitForThreads(kLong));
}

struct StackProbe {
    size_t stackSize = 0;
    unsigned sum = 0;
    SEMCELL done = 1;
};

// Uses 200 KiB of stack, far beyond the 6000 bytes asked for, then records the size the thread
// really has. done is cleared last, because the test reads both results as soon as its wait ends.
void DeepStack(void* p) {
    auto* probe = static_cast<StackProbe*>(p);
    volatile unsigned char big[200 * 1024];
    std::memset(const_cast<unsigned char*>(big), 1, sizeof big);
    unsigned s = 0;
    // Reads one byte in each 4096, all set to 1, so the sum is the number of steps: 204800 / 4096
    // = 50.
    for (size_t i = 0; i < sizeof big; i += 4096) s += big[i];
    probe->sum = s;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &probe->stackSize);
        pthread_attr_destroy(&attr);
    }
    DosSemClear(&probe->done);
}

TEST_F(ThreadsTest, SmallStackRequestsAreRaisedToASafeSize) {
    // The program asks for 6000 bytes; the thread may use far more.
    StackProbe probe;
    ASSERT_GT(BeginThread(DeepStack, 6000, &probe), 0);
    ASSERT_EQ(DosSemWait(&probe.done, kLong), NO_ERROR);
    EXPECT_EQ(probe.sum, (200u * 1024 + 4095) / 4096);
    EXPECT_GE(probe.stackSize, 256u * 1024);
    // A larger request is honoured.
    StackProbe big;
    ASSERT_GT(BeginThread(DeepStack, 2 * 1024 * 1024, &big), 0);
    ASSERT_EQ(DosSemWait(&big.done, kLong), NO_ERROR);
    EXPECT_GE(big.stackSize, 2u * 1024 * 1024);
}

void Nothing(void*) {}

TEST_F(ThreadsTest, CreationFailuresAreReportedAndNothingIsLeft) {
    KernelTestFailThreadCreations(2);
    EXPECT_EQ(BeginThread(Nothing, 6000, nullptr), -1);
    EXPECT_EQ(BeginThread(Nothing, 6000, nullptr), -1);
    EXPECT_EQ(KernelTestLiveThreads(), 0u);
    // The two arranged failures are used up by now, so this call fails because of its null body.
    EXPECT_EQ(BeginThread(nullptr, 6000, nullptr), -1);
    EXPECT_EQ(KernelTestLiveThreads(), 0u);
    // Ids were not used up by the failures.
    Worker w;
    EXPECT_EQ(BeginThread(WorkerMain, 6000, &w), 2);
    DosSemClear(&w.gate);
    EXPECT_TRUE(KernelTestWaitForThreads(kLong));
}

struct Ending {
    SEMCELL done = 1;
    std::atomic<bool> after{false};
    USHORT how = 0;  // 0: EndThread, 1: DosExit(EXIT_THREAD)
};

void EndFromDeep(Ending* e, int depth);
// Being volatile, the pointer is read afresh at each call, so the recursion cannot be folded away
// and real frames lie above the ending call.
void (*volatile g_deeper)(Ending*, int) = EndFromDeep;

// From depth 5 it calls down to 0, where the thread ends with the outer calls still open. If the
// innermost call came back, those outer calls would set after.
void EndFromDeep(Ending* e, int depth) {
    if (depth > 0) {
        g_deeper(e, depth - 1);
        e->after.store(true);  // never reached
        return;
    }
    DosSemClear(&e->done);
    if (e->how == 0) EndThread();
    DosExit(EXIT_THREAD, 0);
}

void EndingMain(void* p) {
    auto* e = static_cast<Ending*>(p);
    EndFromDeep(e, 5);
    e->after.store(true);  // never reached
}

TEST_F(ThreadsTest, ThreadsEndThemselvesFromAnyDepth) {
    for (USHORT how : {USHORT(0), USHORT(1)}) {
        Ending e;
        e.how = how;
        // Id 2 in both rounds shows that either way of ending gives the number back.
        ASSERT_EQ(BeginThread(EndingMain, 6000, &e), 2);
        ASSERT_EQ(DosSemWait(&e.done, kLong), NO_ERROR);
        // done is cleared before the thread ends, so only this wait makes the check of after
        // conclusive and keeps e in place until the thread is gone.
        ASSERT_TRUE(KernelTestWaitForThreads(kLong));
        EXPECT_FALSE(e.after.load());
    }
}

TEST(ProcessTest, PidsAreSixteenBitAndNeverZero) {
    PIDINFO pi{};
    ASSERT_EQ(DosGetPID(&pi), NO_ERROR);
    EXPECT_NE(pi.pid, 0);
    // A process id of 70000 is reported as 4464, its low 16 bits. One of 65536 would give 0, which
    // is never reported, so the comparison is left out then.
    if ((getpid() & 0xFFFF) != 0) {
        EXPECT_EQ(pi.pid, getpid() & 0xFFFF);
    }
    if ((getppid() & 0xFFFF) != 0) {
        EXPECT_EQ(pi.pidParent, getppid() & 0xFFFF);
    }
    EXPECT_EQ(DosGetPID(nullptr), ERROR_INVALID_PARAMETER);
}

TEST(ProcessTest, ExitEndsTheProcessWithItsCodeAfterFlushing) {
    // This style runs the test program anew for the child instead of only forking, so threads of
    // the parent do not disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // stderr is made fully buffered, so the text reaches the parent only if DosExit flushes it
    // before ending the process.
    EXPECT_EXIT(
        {
            static char buf[256];
            std::setvbuf(stderr, buf, _IOFBF, sizeof buf);
            std::fputs("buffered-before-exit", stderr);
            DosExit(EXIT_PROCESS, 3);
        },
        testing::ExitedWithCode(3), "buffered-before-exit");
}

}  // namespace

namespace {

// File handles used by several threads at once.
class SharedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zk-shared-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        name_ = tmpl;
        std::vector<unsigned char> data(kSize);
        // The pattern repeats every 251 bytes and so does not line up with 4096-byte reads: the
        // second block starts with 80, and a read from a wrong block is noticed.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i % 251);
        ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        close(fd);
        files_ = KernelTestOpenFiles();
    }
    void TearDown() override {
        unlink(name_.c_str());
        EXPECT_EQ(KernelTestOpenFiles(), files_);
    }
    static constexpr size_t kSize = 50000;
    std::string name_;
    ULONG files_ = 0;
};

TEST_F(SharedFilesTest, ThreadsReadTheirOwnHandlesInParallel) {
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                HFILE hf = 0;
                USHORT action = 0;
                if (DosOpen(name_.c_str(), &hf, &action, 0, 0, 0x0001, 0x0040, 0) != NO_ERROR) {
                    // Readers only count what goes wrong; the test checks the total once all are
                    // joined.
                    ++bad;
                    continue;
                }
                unsigned char buf[4096];
                USHORT got = 0;
                size_t pos = 0;
                // Expects twelve reads of 4096 bytes, one of 848 and then an empty one that ends
                // the loop.
                while (DosRead(hf, buf, sizeof buf, &got) == NO_ERROR && got > 0) {
                    for (USHORT i = 0; i < got; ++i)
                        if (buf[i] != (pos + i) % 251) ++bad;
                    pos += got;
                }
                if (pos != kSize) ++bad;
                DosClose(hf);
            }
        });
    }
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(SharedFilesTest, ClosingWhileAnotherThreadReadsIsSafe) {
    for (int round = 0; round < 50; ++round) {
        HFILE hf = 0;
        USHORT action = 0;
        ASSERT_EQ(DosOpen(name_.c_str(), &hf, &action, 0, 0, 0x0001, 0x0040, 0), NO_ERROR);
        std::atomic<bool> sawClose{false};
        std::thread reader([&] {
            unsigned char buf[512];
            USHORT got = 0;
            // ERROR_INVALID_HANDLE is the only way out, so a close that the reader never noticed
            // would hang the join below.
            for (;;) {
                USHORT rc = DosRead(hf, buf, sizeof buf, &got);
                if (rc == ERROR_INVALID_HANDLE) break;
                // Goes back to the start at the end of the file, so reads go on until the close.
                // If the close falls just before this seek, its result is ignored and the next
                // read reports it.
                if (rc == NO_ERROR && got == 0) DosChgFilePtr(hf, 0, FILE_BEGIN, nullptr);
            }
            sawClose.store(true);
        });
        // Rounds 0, 5, 10 and so on wait 2 ms and the others 0.1 ms, so the close meets the reader
        // at different points.
        usleep(round % 5 == 0 ? 2000 : 100);
        EXPECT_EQ(DosClose(hf), NO_ERROR);
        reader.join();
        EXPECT_TRUE(sawClose.load());
    }
}

}  // namespace
