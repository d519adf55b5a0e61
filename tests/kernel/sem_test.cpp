// RAM semaphores: the four operations, time-outs, the start and stop
// handshakes of the playback engine, and DosMuxSemWait.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/kernel.h"
#include "api/runtime.h"
#include "kernel_test_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr LONG kLong = 20000;  // ms: only a fault makes a wait this long

long long MsSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

class SemTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(KernelTestWaitForThreads(kLong)) << "threads left running"; }
};

TEST_F(SemTest, EachOperationHasItsEffect) {
    SEMCELL cell = 0;
    HSEM h = &cell;
    // Clear: wait and request pass at once.
    EXPECT_EQ(DosSemWait(h, 0), NO_ERROR);
    EXPECT_EQ(cell, 0u);  // waiting leaves it clear
    EXPECT_EQ(DosSemRequest(h, 0), NO_ERROR);
    EXPECT_NE(cell, 0u);  // request sets it
    EXPECT_EQ(DosSemRequest(h, 0), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemWait(h, 0), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemClear(h), NO_ERROR);
    EXPECT_EQ(cell, 0u);
    EXPECT_EQ(DosSemSet(h), NO_ERROR);
    EXPECT_EQ(DosSemSet(h), NO_ERROR);  // setting twice is still set once
    EXPECT_EQ(DosSemWait(h, 0), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemClear(h), NO_ERROR);
    EXPECT_EQ(DosSemClear(h), NO_ERROR);
    EXPECT_EQ(DosSemWait(h, SEM_INDEFINITE_WAIT), NO_ERROR);
    // The program writes 0 into a cell to clear it without a call.
    DosSemSet(h);
    cell = 0;
    EXPECT_EQ(DosSemRequest(h, 0), NO_ERROR);

    alignas(8) unsigned char raw[8] = {};
    for (HSEM bad : {HSEM(nullptr), HSEM(raw + 2)}) {
        EXPECT_EQ(DosSemSet(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosSemClear(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosSemWait(bad, 0), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosSemRequest(bad, 0), ERROR_INVALID_HANDLE);
    }
}

TEST_F(SemTest, FiniteTimeOutsExpireAndClearsEndThemEarly) {
    SEMCELL cell = 1;
    for (bool request : {false, true}) {
        auto t0 = Clock::now();
        USHORT rc = request ? DosSemRequest(&cell, 60) : DosSemWait(&cell, 60);
        EXPECT_EQ(rc, ERROR_SEM_TIMEOUT);
        EXPECT_GE(MsSince(t0), 55);
        EXPECT_NE(cell, 0u);
    }
    // A long wait ends as soon as another thread clears.
    std::thread clearer([&] {
        usleep(20000);
        DosSemClear(&cell);
    });
    auto t0 = Clock::now();
    EXPECT_EQ(DosSemWait(&cell, kLong), NO_ERROR);
    EXPECT_LT(MsSince(t0), kLong / 2);
    clearer.join();
}

struct Waiters {
    SEMCELL sem = 1;
    std::atomic<int> released{0};
    std::atomic<int> inside{0};
};

void WaitAndCount(void* p) {
    auto* w = static_cast<Waiters*>(p);
    if (DosSemWait(&w->sem, kLong) == NO_ERROR) w->released.fetch_add(1);
}

TEST_F(SemTest, ClearReleasesEveryWaiterAndLeavesItClear) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        Waiters w;
        for (int i = 0; i < kThreads; ++i) ASSERT_GT(BeginThread(WaitAndCount, 0, &w), 0);
        if (round % 2 == 0) usleep(5000);  // some rounds let them reach their sleep
        DosSemClear(&w.sem);
        ASSERT_TRUE(KernelTestWaitForThreads(kLong));
        EXPECT_EQ(w.released.load(), kThreads);
        EXPECT_EQ(w.sem, 0u);
    }
}

struct Counter {
    SEMCELL lock = 0;
    long value = 0;  // guarded by lock only: a broken request is a data race
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    int iterations = 0;
};

void Increment(void* p) {
    auto* c = static_cast<Counter*>(p);
    for (int i = 0; i < c->iterations; ++i) {
        if (DosSemRequest(&c->lock, SEM_INDEFINITE_WAIT) != NO_ERROR) return;
        if (c->inside.fetch_add(1) != 0) c->overlap.store(true);
        ++c->value;
        c->inside.fetch_sub(1);
        DosSemClear(&c->lock);
    }
}

TEST_F(SemTest, RequestIsOneIndivisibleStep) {
    constexpr int kThreads = 8;
    Counter c;
    c.iterations = 20000;
    for (int i = 0; i < kThreads; ++i) ASSERT_GT(BeginThread(Increment, 0, &c), 0);
    ASSERT_TRUE(KernelTestWaitForThreads(kLong * 3));
    EXPECT_FALSE(c.overlap.load());
    EXPECT_EQ(c.value, static_cast<long>(kThreads) * c.iterations);
    EXPECT_EQ(c.lock, 0u);
}

// The start and stop handshakes of a player and its playback thread, in the
// engine's fixed orders: a semaphore is set before the state that makes the
// other thread clear it is written; the thread writes its final state before
// its last signal and touches the record no more.
constexpr USHORT kPlaying = 0, kStopping = 1, kPaused = 3, kStopped = 4;

struct Record {
    std::atomic<USHORT> state{kPlaying};
    SEMCELL semSignal = 0;
    SEMCELL semPause = 0;
    std::atomic<int> frames{0};
};

void PlayBody(void* p) {
    auto* r = static_cast<Record*>(p);
    DosSemClear(&r->semSignal);  // start signal: first frame ready
    for (;;) {
        USHORT s = r->state.load();
        if (s == kStopping) break;
        if (s == kPaused) DosSemWait(&r->semPause, SEM_INDEFINITE_WAIT);
        r->frames.fetch_add(1);
        if ((r->frames.load() & 7) == 0) sched_yield();
    }
    r->state.store(kStopped);
    DosSemClear(&r->semSignal);  // stop signal; the record may be gone after it
}

TEST_F(SemTest, StartAndStopHandshakesNeverLoseASignal) {
    constexpr int kRounds = 3000;
    for (int i = 0; i < kRounds; ++i) {
        auto* r = new Record;
        // Start.
        DosSemSet(&r->semSignal);
        ASSERT_GT(BeginThread(PlayBody, 6000, r), 0);
        ASSERT_EQ(DosSemWait(&r->semSignal, kLong), NO_ERROR) << "start signal lost in round " << i;
        EXPECT_EQ(r->state.load(), kPlaying);
        if (i % 3 == 1) {
            // Pause: gate first, then state.
            DosSemSet(&r->semPause);
            r->state.store(kPaused);
            if (i % 2 == 0) {
                // Resume: state first, then gate.
                r->state.store(kPlaying);
                DosSemClear(&r->semPause);
            }
        }
        // Stop (a paused player is resumed first).
        if (r->state.load() == kPaused) {
            r->state.store(kPlaying);
            DosSemClear(&r->semPause);
        }
        DosSemSet(&r->semSignal);
        r->state.store(kStopping);
        ASSERT_EQ(DosSemWait(&r->semSignal, kLong), NO_ERROR) << "stop signal lost in round " << i;
        EXPECT_EQ(r->state.load(), kStopped);
        delete r;  // at once, as the control frees its record
    }
    EXPECT_TRUE(KernelTestWaitForThreads(kLong));
}

struct MuxCase {
    SEMCELL cells[3] = {1, 1, 1};
    int clearIndex = -1;
    int delayMs = 0;
};

void ClearLater(void* p) {
    auto* m = static_cast<MuxCase*>(p);
    usleep(static_cast<useconds_t>(m->delayMs) * 1000);
    DosSemClear(&m->cells[m->clearIndex]);
}

TEST_F(SemTest, MuxWaitReturnsTheSemaphoreThatIsClear) {
    HSYSSEM sys = nullptr;
    ASSERT_EQ(DosCreateSem(CSEM_PUBLIC, &sys, "\\SEM\\kernel-test-mux"), NO_ERROR);
    DosSemSet(sys);

    MuxCase m;
    MUXSEMLIST list{};
    list.cmxs = 4;
    for (int i = 0; i < 3; ++i) list.amxs[i].hsem = &m.cells[i];
    list.amxs[3].hsem = sys;
    USHORT which = 99;

    EXPECT_EQ(DosMuxSemWait(&which, &list, 0), ERROR_SEM_TIMEOUT);
    auto t0 = Clock::now();
    EXPECT_EQ(DosMuxSemWait(&which, &list, 40), ERROR_SEM_TIMEOUT);
    EXPECT_GE(MsSince(t0), 35);

    // Cleared by another thread while waiting: RAM and system semaphores alike.
    for (int idx : {2, 0}) {
        m.clearIndex = idx;
        m.delayMs = 20;
        ASSERT_GT(BeginThread(ClearLater, 0, &m), 0);
        EXPECT_EQ(DosMuxSemWait(&which, &list, kLong), NO_ERROR);
        EXPECT_EQ(which, idx);
        ASSERT_TRUE(KernelTestWaitForThreads(kLong));
        DosSemSet(&m.cells[idx]);
    }
    std::thread([&] {
        usleep(20000);
        DosSemClear(sys);
    }).join();
    EXPECT_EQ(DosMuxSemWait(&which, &list, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(which, 3);

    // Already clear: the first clear one in list order, at once.
    DosSemClear(&m.cells[1]);
    EXPECT_EQ(DosMuxSemWait(&which, &list, 0), NO_ERROR);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(m.cells[1], 0u);  // waiting takes nothing

    // Bad lists.
    MUXSEMLIST bad = list;
    bad.cmxs = 0;
    EXPECT_EQ(DosMuxSemWait(&which, &bad, 0), ERROR_INVALID_PARAMETER);
    bad.cmxs = 17;
    EXPECT_EQ(DosMuxSemWait(&which, &bad, 0), ERROR_INVALID_PARAMETER);
    bad = list;
    bad.amxs[1].zero = 1;
    EXPECT_EQ(DosMuxSemWait(&which, &bad, 0), ERROR_INVALID_PARAMETER);
    bad = list;
    bad.amxs[2].hsem = nullptr;
    EXPECT_EQ(DosMuxSemWait(&which, &bad, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosMuxSemWait(nullptr, &list, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosMuxSemWait(&which, nullptr, 0), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(DosCloseSem(sys), NO_ERROR);
    EXPECT_EQ(DosMuxSemWait(&which, &list, 0), ERROR_INVALID_HANDLE);  // stale entry
}

}  // namespace
