// The ground of the player's and the control's test suites: one headless
// session and one folder of animations for the whole suite; each test starts
// with the recorder reset and the tick gate open, and ends by checking that
// no thread, file or semaphore was left behind.
#pragma once

#include <gtest/gtest.h>

#include "bounded_wait.h"
#include "kernel_test_hooks.h"
#include "player_spy.h"
#include "player_support.h"

namespace zoetra::test::player {

// The control operations that wait for the playback thread, and the
// destruction of a window that stops players, each bounded as Bounded says:
// a call that does not return ends the test program within seconds, naming
// the call and what the player was doing (pfd: the player to describe).
inline BOOL BoundedStartPlayer(PFLICDATA pfd) {
    return Bounded(
        "StartPlayer", [&] { return StartPlayer(pfd); }, [pfd] { return Describe(pfd); });
}
inline void BoundedStopPlayer(PFLICDATA pfd) {
    Bounded(
        "StopPlayer", [&] { StopPlayer(pfd); }, [pfd] { return Describe(pfd); });
}
inline BOOL BoundedRestartPlayer(PFLICDATA pfd) {
    return Bounded(
        "RestartPlayer", [&] { return RestartPlayer(pfd); }, [pfd] { return Describe(pfd); });
}
inline BOOL BoundedDestroyWindow(HWND hwnd, const FLICDATA* pfd = nullptr) {
    return Bounded(
        "WinDestroyWindow", [&] { return WinDestroyWindow(hwnd); }, [pfd] { return Describe(pfd); });
}

class PlayerSuite : public ::testing::Test {
protected:
    // For SetUpTestSuite and TearDownTestSuite.
    static void openSuite() {
        session_ = new Session;
        dir_ = new TempDir;
        ASSERT_TRUE(session_->ok());
    }
    static void closeSuite() {
        delete dir_;
        dir_ = nullptr;
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        before_ = HeldAfterThreads();
        spy::Reset();
        spy::OpenTickGate();
    }
    // A test's own TearDown first opens the gates (so that its threads can
    // run to their end), then stops what it started, then checks.
    static void openGates() {
        spy::OpenTickGate();
        KernelTestFailAllocations(0, 0);
    }
    void expectNothingLeft() const {
        EXPECT_EQ(HeldAfterThreads(), before_) << "threads, files or semaphores left behind";
    }

    static inline Session* session_ = nullptr;
    static inline TempDir* dir_ = nullptr;
    Holdings before_{};
};

}  // namespace zoetra::test::player
