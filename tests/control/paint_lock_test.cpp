// The drawing lock of a control: every draw through its cached presentation
// space, by the control's own thread (a repaint) or by its playback thread (a
// frame), is made while that thread holds the record's hsemPaint; no two
// threads hold it at once, and a holder makes its one draw and nothing else
// (no fill, no other semaphore call: no wait for a tick).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "control_fixture.h"

using namespace zoetra::test::control;

namespace {

using namespace std::chrono_literals;

class PaintLock : public ControlFixture {};

struct LockReport {
    std::vector<std::string> faults;  // one line for each breach, in order
    int mainDraws = 0, playerDraws = 0;
};

// Walks the recorded events (semaphore calls of every kind, draws, fills,
// releases) and reports each breach of the drawing lock hsemPaint around the
// draws on hps.
LockReport CheckPaintLock(const std::vector<spy::Event>& events, HSEM hsemPaint, HPS hps) {
    const auto paint = reinterpret_cast<std::uintptr_t>(hsemPaint);
    const std::thread::id main = std::this_thread::get_id();
    const std::thread::id none;
    std::thread::id holder;
    int drawsHeld = 0;
    LockReport r;
    for (size_t i = 0; i < events.size(); ++i) {
        const spy::Event& e = events[i];
        const std::string at = std::string(e.thread == main ? " (main thread" : " (playback thread") + ", event " +
                               std::to_string(i) + ")";
        if (e.what == spy::Event::SEMREQUEST && e.arg == paint) {
            if (holder != none) r.faults.push_back("granted while another thread holds it" + at);
            holder = e.thread;
            drawsHeld = 0;
        } else if (e.what == spy::Event::SEMCLEAR && e.arg == paint) {
            if (holder != e.thread)
                r.faults.push_back("cleared by a thread that does not hold it" + at);
            else if (drawsHeld != 1)
                r.faults.push_back(std::to_string(drawsHeld) + " draws in one hold" + at);
            holder = none;
        } else if (e.what == spy::Event::DRAW && e.arg == hps) {
            if (holder != e.thread) r.faults.push_back("draw without hsemPaint" + at);
            ++drawsHeld;
            ++(e.thread == main ? r.mainDraws : r.playerDraws);
        } else if (holder == e.thread) {
            r.faults.push_back("another call while holding hsemPaint" + at);
        }
    }
    if (holder != none) r.faults.push_back("still held at the end");
    return r;
}

// Repaints while the thread draws its frames, while it is paused, across a
// text change (the old thread's last frame, the new thread's first) and up to
// the destruction; the first frame of each thread is recorded too.
TEST_F(PaintLock, EveryDrawThroughTheCachedSpaceHoldsIt) {
    spy::StartEvents(spy::AllSemaphores);
    HWND h = create("clip.fli");
    ASSERT_NE(h, NULLHANDLE);
    PFLICDATA pfd = Record(h);
    ASSERT_EQ(state(h), FLS_PLAYING);
    const HSEM hsemPaint = pfd->hsemPaint;
    const HPS hps = pfd->hps;
    auto repaint = [&](int n) {
        for (int i = 0; i < n; ++i) {
            RECTL r = {(i * 13) % 300, (i * 7) % 180, 320, 200};
            WinInvalidateRect(h, &r, FALSE);
            zoetra::pm::test::Pump(0);
            std::this_thread::sleep_for(3ms);
        }
    };
    repaint(30);
    ASSERT_EQ(send(h, FLM_PAUSE), 1u);
    repaint(5);
    ASSERT_EQ(send(h, FLM_RESUME), 1u);
    ASSERT_EQ(setText(h, "other.fli"), 1u);
    repaint(20);
    destroy(h);
    spy::StopEvents();

    const LockReport r = CheckPaintLock(spy::Events(), hsemPaint, hps);
    EXPECT_EQ(r.faults, std::vector<std::string>{});
    EXPECT_GT(r.mainDraws, 20);
    EXPECT_GT(r.playerDraws, 4);
}

}  // namespace
