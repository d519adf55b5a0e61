// DosTimerStart / DosTimerStop: pacing, coalescing, synchronous stop, and
// the player's clean-up order (semaphore closed before the timer stops).
//
// Bounds are one-sided where they follow from the design (a tick is never
// early, missed ticks never pile up) and generous where they depend on how
// busy the machine is.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "kernel_test_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr LONG kLong = 20000;

long long MsSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sems_ = KernelTestLiveSystemSems();
        ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &sem_, "\\SEM\\timer-test"), NO_ERROR);
        DosSemSet(sem_);
    }
    void TearDown() override {
        if (sem_) DosCloseSem(sem_);
        EXPECT_EQ(KernelTestRunningTimers(), 0u);
        EXPECT_EQ(KernelTestLiveSystemSems(), sems_);
    }
    HSYSSEM sem_ = nullptr;
    ULONG sems_ = 0;
};

TEST_F(TimerTest, TicksAreNeverEarlyAndDoNotDrift) {
    constexpr ULONG kInterval = 10;
    constexpr int kTicks = 60;
    HTIMER ht = 0;
    auto t0 = Clock::now();
    ASSERT_EQ(DosTimerStart(kInterval, sem_, &ht), NO_ERROR);
    ASSERT_NE(ht, 0);
    // Each request consumes one clear; the k-th clear comes at start + k x interval.
    for (int i = 0; i < kTicks; ++i) ASSERT_EQ(DosSemRequest(sem_, kLong), NO_ERROR);
    long long elapsed = MsSince(t0);
    EXPECT_GE(elapsed, kTicks * static_cast<long long>(kInterval));
    EXPECT_LT(elapsed, kTicks * static_cast<long long>(kInterval) * 10);
    EXPECT_EQ(KernelTestRunningTimers(), 1u);
    EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
}

TEST_F(TimerTest, MissedTicksCoalesceIntoOneAndNeverBurst) {
    constexpr ULONG kInterval = 30;
    constexpr int kMissed = 7;
    HTIMER ht = 0;
    ASSERT_EQ(DosTimerStart(kInterval, sem_, &ht), NO_ERROR);
    for (int round = 0; round < 3; ++round) {
        usleep(kInterval * kMissed * 1000);  // a consumer far slower than the timer
        // Poll for three intervals. Expiries are at least one interval apart
        // and the missed ones cleared the semaphore once, so a window of L ms
        // holds at most L / interval + 3 successes, however the threads are
        // scheduled; a timer that replayed the missed expiries would give
        // more than kMissed.
        int successes = 0;
        auto t0 = Clock::now();
        while (MsSince(t0) < 3 * static_cast<long long>(kInterval)) {
            if (DosSemRequest(sem_, 0) == NO_ERROR) ++successes;
            sched_yield();
        }
        long long window = MsSince(t0);
        EXPECT_GE(successes, 1);
        EXPECT_LE(successes, window / static_cast<long long>(kInterval) + 3) << "a burst after falling behind";
    }
    EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
}

TEST_F(TimerTest, AfterStopTheSemaphoreIsNeverClearedAgain) {
    for (int i = 0; i < 40; ++i) {
        HTIMER ht = 0;
        ASSERT_EQ(DosTimerStart(i % 2, sem_, &ht), NO_ERROR);  // 0 ms: the 1 ms floor
        if (i % 4 == 0) DosSemRequest(sem_, kLong);            // sometimes right after a tick
        ASSERT_EQ(DosTimerStop(ht), NO_ERROR);
        DosSemSet(sem_);
        EXPECT_EQ(DosTimerStop(ht), ERROR_TS_HANDLE);
        usleep(i % 8 == 0 ? 20000 : 1000);
        EXPECT_EQ(DosSemWait(sem_, 0), ERROR_SEM_TIMEOUT) << "cleared after stop, round " << i;
    }
}

TEST_F(TimerTest, ClosingTheSemaphoreBeforeStoppingIsSafe) {
    HTIMER ht = 0;
    ASSERT_EQ(DosTimerStart(1, sem_, &ht), NO_ERROR);
    ASSERT_EQ(DosSemRequest(sem_, kLong), NO_ERROR);
    // The player's clean-up: close the semaphore, then stop its timer.
    ASSERT_EQ(DosCloseSem(sem_), NO_ERROR);
    sem_ = nullptr;
    EXPECT_EQ(KernelTestLiveSystemSems(), sems_ + 1);  // kept alive by the timer
    HSEM h = nullptr;
    EXPECT_EQ(DosOpenSem(&h, "\\SEM\\timer-test"), ERROR_SEM_NOT_FOUND);  // the name went
    // A new semaphore of the same name is not the one the old timer clears.
    HSYSSEM again = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &again, "\\SEM\\timer-test"), NO_ERROR);
    DosSemSet(again);
    usleep(20000);
    EXPECT_EQ(DosSemWait(again, 0), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
    EXPECT_EQ(KernelTestLiveSystemSems(), sems_ + 1);
    sem_ = again;
}

TEST_F(TimerTest, BadArgumentsAreRefused) {
    HTIMER ht = 77;
    SEMCELL ram = 1;
    EXPECT_EQ(DosTimerStart(10, &ram, &ht), ERROR_INVALID_HANDLE);  // RAM semaphores are refused
    EXPECT_EQ(ht, 0);
    EXPECT_EQ(DosTimerStart(10, nullptr, &ht), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosTimerStart(10, sem_, nullptr), ERROR_INVALID_PARAMETER);
    HSYSSEM gone = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &gone, "\\SEM\\timer-gone"), NO_ERROR);
    DosCloseSem(gone);
    EXPECT_EQ(DosTimerStart(10, gone, &ht), ERROR_INVALID_HANDLE);
    for (HTIMER bad : {HTIMER(0), HTIMER(0x00FF), HTIMER(0x1234), HTIMER(0xFFFF)})
        EXPECT_EQ(DosTimerStop(bad), ERROR_TS_HANDLE) << bad;
    EXPECT_EQ(KernelTestRunningTimers(), 0u);
}

TEST_F(TimerTest, AStopRequestCanEndALongTickWait) {
    // The engine may wait for its tick and a stop request together.
    HTIMER ht = 0;
    ASSERT_EQ(DosTimerStart(400000, sem_, &ht), NO_ERROR);  // a huge interval
    SEMCELL stop = 1;
    MUXSEMLIST list{};
    list.cmxs = 2;
    list.amxs[0].hsem = sem_;
    list.amxs[1].hsem = &stop;
    auto t0 = Clock::now();
    std::thread([&] {
        usleep(20000);
        DosSemClear(&stop);
    }).join();
    USHORT which = 9;
    ASSERT_EQ(DosMuxSemWait(&which, &list, kLong), NO_ERROR);
    EXPECT_EQ(which, 1);
    EXPECT_LT(MsSince(t0), kLong / 2);
    EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
}

// Threads of this process now.
int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

TEST_F(TimerTest, SeveralTimersRunWithoutAThreadOfTheirOwn) {
    // The waiting thread applies the expiries itself: nothing else wakes.
    const int threads = ThreadCount();
    HSYSSEM other = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &other, "\\SEM\\timer-other"), NO_ERROR);
    DosSemSet(other);
    HTIMER a = 0, b = 0;
    ASSERT_EQ(DosTimerStart(3, sem_, &a), NO_ERROR);
    ASSERT_EQ(DosTimerStart(7, other, &b), NO_ERROR);
    EXPECT_NE(a, b);
    EXPECT_EQ(KernelTestRunningTimers(), 2u);
    MUXSEMLIST list{};
    list.cmxs = 2;
    list.amxs[0].hsem = sem_;
    list.amxs[1].hsem = other;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(DosSemRequest(sem_, kLong), NO_ERROR);
        ASSERT_EQ(DosSemRequest(other, kLong), NO_ERROR);
        USHORT which = 9;
        ASSERT_EQ(DosMuxSemWait(&which, &list, kLong), NO_ERROR);
        EXPECT_EQ(which, 0) << "the 3 ms timer comes first";
    }
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(DosTimerStop(a), NO_ERROR);
    EXPECT_EQ(DosTimerStop(b), NO_ERROR);
    DosCloseSem(other);
}

TEST_F(TimerTest, AMuxWaiterAloneAppliesItsTicksWithoutAWake) {
    // The engine's tick wait: the waiter's own expiries clear the semaphore,
    // and nobody else waits, so no wake system call is due.
    SEMCELL stop = 1;
    MUXSEMLIST list{};
    list.cmxs = 2;
    list.amxs[0].hsem = sem_;
    list.amxs[1].hsem = &stop;
    HTIMER ht = 0;
    ASSERT_EQ(DosTimerStart(2, sem_, &ht), NO_ERROR);
    const ULONG wakes = KernelTestSemWakes();
    for (int i = 0; i < 5; ++i) {
        USHORT which = 9;
        ASSERT_EQ(DosMuxSemWait(&which, &list, kLong), NO_ERROR);
        EXPECT_EQ(which, 0);
        ASSERT_EQ(DosSemRequest(sem_, SEM_IMMEDIATE_RETURN), NO_ERROR);
    }
    EXPECT_EQ(KernelTestSemWakes(), wakes);
    EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
}

TEST_F(TimerTest, AWaitInProgressSeesATimerStartedAfterIt) {
    // The wait began before the timer existed; its first tick must end it,
    // through DosSemWait and through DosMuxSemWait alike.
    SEMCELL never = 1;
    MUXSEMLIST list{};
    list.cmxs = 2;
    list.amxs[0].hsem = &never;
    list.amxs[1].hsem = sem_;
    for (int round = 0; round < 6; ++round) {
        DosSemSet(sem_);
        USHORT rc = 99, which = 9;
        std::thread waiter([&] {
            if (round % 2 == 0)
                rc = DosSemWait(sem_, kLong);
            else
                rc = DosMuxSemWait(&which, &list, kLong);
        });
        usleep(round < 2 ? 0 : 20000);  // started before or after the waiter sleeps
        HTIMER ht = 0;
        auto t0 = Clock::now();
        EXPECT_EQ(DosTimerStart(5, sem_, &ht), NO_ERROR);  // the waiter ends by its time-out at worst
        waiter.join();
        EXPECT_EQ(rc, NO_ERROR) << "round " << round;
        if (round % 2) {
            EXPECT_EQ(which, 1);
        }
        EXPECT_LT(MsSince(t0), kLong / 2) << "round " << round;
        EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
    }
}

TEST_F(TimerTest, AMuxWaitSeesATimerStartedAfterItAskedForTheDeadlines) {
    // The timer starts in the one moment a lost start could hide in: the
    // wait has its deadlines (none) and has not yet looked at the cells.
    static HSYSSEM sem;
    static HTIMER ht;
    static std::atomic<int> passes;
    sem = sem_;
    ht = 0;
    passes = 0;
    KernelTestSetMuxWaitHook([] {
        if (passes++ == 0) DosTimerStart(5, sem, &ht);
    });
    SEMCELL never = 1;
    MUXSEMLIST list{};
    list.cmxs = 2;
    list.amxs[0].hsem = &never;
    list.amxs[1].hsem = sem_;
    USHORT which = 9;
    const auto t0 = Clock::now();
    const USHORT rc = DosMuxSemWait(&which, &list, 3000);
    KernelTestSetMuxWaitHook(nullptr);
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_EQ(which, 1);
    EXPECT_LT(MsSince(t0), 1500) << "the wait ended by its time-out, not by the tick";
    ASSERT_NE(ht, 0);
    EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
}

TEST_F(TimerTest, TheProcessExitsCleanlyWithTimersRunning) {
    // In a fresh process (sanitizers check the exit), and in a forked copy
    // of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HTIMER t = 0;
            if (DosTimerStart(1, sem_, &t) != NO_ERROR) DosExit(EXIT_PROCESS, 1);
            DosSemRequest(sem_, kLong);
            DosSemRequest(sem_, kLong);
            DosExit(EXIT_PROCESS, 7);
        },
        testing::ExitedWithCode(7), "");
    HTIMER ht = 0;
    ASSERT_EQ(DosTimerStart(1, sem_, &ht), NO_ERROR);
    ASSERT_EQ(DosSemRequest(sem_, kLong), NO_ERROR);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(DosExit(EXIT_PROCESS, 5), testing::ExitedWithCode(5), "");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(DosTimerStop(ht), NO_ERROR);
}

}  // namespace
