// Menu mode belongs to the queue of the frame's thread: a frame made on a
// second thread, with its own queue and loop, opens its menu there, and the
// loss of the activation (to another application, or to a window of the
// first thread) ends that menu mode on the second thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "bounded_wait.h"
#include "controls/menu.h"
#include "pm/controls/pm_controls_fixture.h"

using namespace zoetra::test::pmcontrols;
using zoetra::test::Bounded;

namespace {

// A frame like the program's on a thread of its own, which runs its loop
// and tells after each message what its queue's menu mode is.
class SecondThread {
public:
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // Ends the loop, joins, and says whether the thread released what it made.
    bool stop() {
        if (const HMQ q = queue_.load()) WinPostQueueMsg(q, WM_QUIT, nullptr, nullptr);
        Bounded(
            "the end of the second thread", [&] { thread_.join(); }, [] { return std::string(); });
        return released_.load();
    }
    HWND frame() const { return frame_.load(); }
    HWND bar() const { return bar_.load(); }
    // The bar in menu mode of the second thread's queue, as last seen there.
    HWND activeBar() const { return activeBar_.load(); }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void run() {
        const HAB hab = WinInitialize(0);
        const HMQ hmq = hab ? WinCreateMsgQueue(hab, 0) : NULLHANDLE;
        ULONG fl = 0xC217;
        HWND client = NULLHANDLE;
        const HWND frame = hmq ? WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "TEST CLIENT", "Second", 0,
                                                    NULLHANDLE, 300, &client)
                               : NULLHANDLE;
        if (frame) {
            WinSetWindowPos(frame, NULLHANDLE, 100, 100, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
            WinSetFocus(HWND_DESKTOP, client);
            bar_ = WinWindowFromID(frame, FID_MENU);
        }
        frame_ = frame;
        queue_ = hmq;
        QMSG q;
        while (hmq && WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(hab, &q);
            activeBar_ = zoetra::pm::ActiveMenuBar();
        }
        released_ = frame && WinDestroyWindow(frame) && WinDestroyMsgQueue(hmq) && WinTerminate(hab);
    }

    std::thread thread_;
    std::atomic<HWND> frame_{NULLHANDLE};
    std::atomic<HWND> bar_{NULLHANDLE};
    std::atomic<HWND> activeBar_{NULLHANDLE};
    std::atomic<HMQ> queue_{NULLHANDLE};
    std::atomic<bool> released_{false};
};

class MenuThreads : public PmTest {
protected:
    // Runs the display (this thread's queue) until pred holds; false when it
    // does not within a bound far above what it needs.
    template <class Pred>
    static bool pumpUntil(Pred pred) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            coretest::Pump(1);
        }
        return true;
    }
};

TEST_F(MenuThreads, LosingTheActivationEndsTheMenuModeOnTheFramesOwnThread) {
    addMainResources();
    // clang-format off
    const struct {
        const char* what;
        bool toAnotherApplication;  // else to a frame of this thread
    } cases[] = {
        {"the desktop takes the keyboard", true},
        {"a window of the first thread becomes the active one", false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SecondThread second;
        second.start();
        ASSERT_TRUE(pumpUntil([&] { return second.frame() != NULLHANDLE && second.bar() != NULLHANDLE; })) << c.what;
        ASSERT_NE(second.id(), std::this_thread::get_id());

        // F10 reaches the second thread's loop, which enters menu mode there.
        headless::Key(VK_F10, 0);
        ASSERT_TRUE(pumpUntil([&] { return second.activeBar() == second.bar(); })) << c.what;
        EXPECT_EQ(zoetra::pm::ActiveMenuBar(), NULLHANDLE) << c.what << ": this thread's queue has no menu mode";

        HWND mine = NULLHANDLE;
        if (c.toAnotherApplication) {
            headless::FocusOut(coretest::NativeOf(second.frame()));
        } else {
            mine = mainFrame(nullptr);
            ASSERT_NE(mine, NULLHANDLE) << c.what;
        }
        EXPECT_TRUE(pumpUntil([&] { return second.activeBar() == NULLHANDLE; }))
            << c.what << ": the menu mode of the second thread's frame did not end";

        EXPECT_TRUE(second.stop()) << c.what;
        if (mine) WinDestroyWindow(mine);
        coretest::Pump();
    }
}

}  // namespace
