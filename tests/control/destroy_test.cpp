// The end of a control: at WM_DESTROY its player ends before its presentation
// space is released, so every draw of the playback thread goes through a live
// space; afterwards no message finds the freed record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "control_fixture.h"

using namespace zoetra::test::control;

namespace fliwriter = zoetra::fliwriter;

namespace {

class ControlDestroy : public ControlFixture {};

// The control's thread's events from `from` on, with the playback thread's
// draws and its last signal among them, as "who: what" lines.
std::vector<std::string> DestroySequence(const std::vector<spy::Event>& events, size_t from, HSEM hsemSignal,
                                         HSEM hsemPause, HSEM hsemStop, HPS hps, std::uintptr_t name,
                                         std::uintptr_t record) {
    const std::thread::id main = std::this_thread::get_id();
    auto sem = [&](std::uintptr_t h) {
        return h == reinterpret_cast<std::uintptr_t>(hsemSignal)  ? "signal"
               : h == reinterpret_cast<std::uintptr_t>(hsemPause) ? "pause"
               : h == reinterpret_cast<std::uintptr_t>(hsemStop)  ? "stop"
                                                                  : "other";
    };
    std::vector<std::string> v;
    for (size_t i = from; i < events.size(); ++i) {
        const spy::Event& e = events[i];
        const bool mine = e.thread == main;
        std::string s;
        switch (e.what) {
        case spy::Event::SEMSET: s = std::string("set ") + sem(e.arg); break;
        case spy::Event::SEMCLEAR: s = std::string("clear ") + sem(e.arg); break;
        case spy::Event::DRAW:
            if (e.arg == hps) s = e.rc ? "draw" : "draw FAILED";
            break;
        case spy::Event::RELEASEPS:
            s = std::string("release ") + (e.arg == hps ? "hps" : "?") + (e.rc ? "" : " FAILED");
            break;
        case spy::Event::FREE: s = e.arg == name ? "free name" : e.arg == record ? "free record" : "free"; break;
        default: s = "other"; break;
        }
        if (s.empty()) continue;
        // Of the playback thread only what touches the window and its last signal.
        if (!mine && s.rfind("draw", 0) != 0 && s != "clear signal") continue;
        v.push_back((mine ? "main: " : "player: ") + s);
    }
    return v;
}

TEST_F(ControlDestroy, ThePlayerEndsBeforeThePresentationSpaceIsReleased) {
    // Every step of this animation changes the picture: the frame in hand
    // when the stop comes is always drawn.
    dir_->write("pair.fli", fliwriter::Serialize(TestAnimation(64, 40, 2, 1)));
    enum How { PARKED_AT_TICK, PAUSED, NOT_PLAYING };
    const struct {
        const char* what;
        const char* name;
        How how;
        std::vector<std::string> sequence;
    } cases[] = {
        {"playing, a frame in hand",
         "pair.fli",
         PARKED_AT_TICK,
         {"main: set signal", "main: clear stop", "player: draw", "player: clear signal", "main: free name",
          "main: release hps", "main: free record"}},
        {"paused",
         "pair.fli",
         PAUSED,
         {"main: clear pause", "main: set signal", "main: clear stop", "player: draw", "player: clear signal",
          "main: free name", "main: release hps", "main: free record"}},
        {"a name that cannot be played",
         "missing.fli",
         NOT_PLAYING,
         {"main: free name", "main: release hps", "main: free record"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spy::StartEvents(spy::AllSemaphores);
        HWND h = create(c.name, 64, 40);
        ASSERT_NE(h, NULLHANDLE);
        PFLICDATA pfd = Record(h);
        if (c.how != NOT_PLAYING) {
            ASSERT_EQ(state(h), FLS_PLAYING);
            ASSERT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() > 3; }));
            ASSERT_TRUE(PauseAndPark(pfd));
        }
        if (c.how == PARKED_AT_TICK) {
            // One more frame decoded and uploaded; the thread waits for its tick.
            const unsigned long arrivals = spy::TickArrivals();
            spy::CloseTickGate();
            ASSERT_TRUE(ResumePlayer(pfd));
            ASSERT_TRUE(spy::WaitFor([&] { return spy::TickArrivals() > arrivals; }));
        }
        const HSEM hsemSignal = pfd->hsemSignal, hsemPause = pfd->hsemPause, hsemStop = pfd->hsemStop;
        const HPS hps = pfd->hps;
        const auto name = reinterpret_cast<std::uintptr_t>(pfd->pszName);
        const auto record = reinterpret_cast<std::uintptr_t>(pfd);
        const size_t from = spy::Events().size();
        destroy(h);
        spy::StopEvents();
        spy::OpenTickGate();

        const std::vector<spy::Event> events = spy::Events();
        EXPECT_EQ(DestroySequence(events, from, hsemSignal, hsemPause, hsemStop, hps, name, record), c.sequence);
        for (const spy::Event& e : events) {
            if (e.what == spy::Event::DRAW && e.thread != std::this_thread::get_id()) {
                EXPECT_TRUE(e.rc) << "a draw of the playback thread failed";
            }
        }
        EXPECT_EQ(HeldAfterThreads(), before_);
    }
}

// A sibling destroyed after the control sends it messages from its own
// WM_DESTROY: none of them may find the freed record.
HWND g_hwndEnded = NULLHANDLE;

MRESULT LateSenderWndProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WM_DESTROY || g_hwndEnded == NULLHANDLE) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    const HWND c = g_hwndEnded;
    g_hwndEnded = NULLHANDLE;
    EXPECT_EQ(WinQueryWindowPtr(c, QWP_FLICDATA), nullptr);
    if (WinQueryWindowPtr(c, QWP_FLICDATA) != nullptr) return nullptr;
    // What a control without a record answers.
    auto send = [&](USHORT m, MPARAM p1 = nullptr) {
        return reinterpret_cast<std::uintptr_t>(WinSendMsg(c, m, p1, nullptr));
    };
    EXPECT_EQ(send(FLM_QUERYSTATE), FLS_STOPPED);
    EXPECT_EQ(send(FLM_PAUSE), 0u);
    EXPECT_EQ(send(FLM_RESUME), 0u);
    send(WM_BUTTON1DOWN, MPFROM2SHORT(5, 5));
    char buf[8] = "xxxxxxx";
    WNDPARAMS query = {};
    query.fsStatus = WPM_TEXT | WPM_CCHTEXT;
    query.cchText = sizeof buf;
    query.pszText = buf;
    EXPECT_EQ(send(WM_QUERYWINDOWPARAMS, &query), 1u);
    EXPECT_EQ(query.cchText, 0);
    EXPECT_STREQ(buf, "");
    WNDPARAMS set = {};
    set.fsStatus = WPM_TEXT;
    set.pszText = const_cast<PSZ>("clip.fli");
    set.cchText = 8;
    EXPECT_EQ(send(WM_SETWINDOWPARAMS, &set), 1u);
    EXPECT_EQ(send(WM_DESTROY), 0u);
    return nullptr;
}

TEST_F(ControlDestroy, NoMessageFindsTheRecordAfterwards) {
    ASSERT_TRUE(WinRegisterClass(session_->hab(), "LATE PARENT", WinDefWindowProc, 0, 0));
    ASSERT_TRUE(WinRegisterClass(session_->hab(), "LATE SENDER", LateSenderWndProc, 0, 0));
    HWND parent = WinCreateWindow(HWND_DESKTOP, "LATE PARENT", nullptr, WS_VISIBLE, 0, 0, 320, 200, NULLHANDLE,
                                  HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(parent, NULLHANDLE);
    windows_.push_back(parent);
    HWND control = boundedCreate(parent, "clip.fli", 320, 200, parent);
    ASSERT_NE(control, NULLHANDLE);
    ASSERT_EQ(state(control), FLS_PLAYING);
    // Children end after their parent, in their order: the control first.
    HWND sender = WinCreateWindow(parent, "LATE SENDER", nullptr, WS_VISIBLE, 0, 0, 10, 10, parent, HWND_BOTTOM, 8,
                                  nullptr, nullptr);
    ASSERT_NE(sender, NULLHANDLE);
    g_hwndEnded = control;
    destroy(parent);
    EXPECT_EQ(g_hwndEnded, NULLHANDLE) << "the sender's WM_DESTROY did not come";
    EXPECT_EQ(HeldAfterThreads(), before_);
}

}  // namespace
