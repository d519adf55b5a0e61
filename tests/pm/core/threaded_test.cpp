// The window core used from several threads: a playback-like thread drawing
// into a window through a cached presentation space under a RAM semaphore,
// sends and invalidations from other threads, a second thread with its own
// queue. Every test stops what it started and checks that it was released.
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "bounded_wait.h"
#include "pm/core/pm_core_fixture.h"

using namespace zoetra::test::pmcore;
using zoetra::test::Bounded;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 64, kH = 48;
constexpr int kFrames = 120;

std::uint32_t ColorOf(int index) {
    // The colour table below: blue = index, green = 255 - index, red = 0x22.
    return 0x220000u | (static_cast<std::uint32_t>(255 - index) << 8) | static_cast<std::uint32_t>(index);
}

// What the "player" window shares with its drawing thread, as the control does.
struct Shared {
    ULONG semPaint = 0;    // RAM semaphore around every draw through hps
    HPS hps = NULLHANDLE;  // cached presentation space of the window
    std::atomic<HBITMAP> hbm{NULLHANDLE};
    std::atomic<bool> quitOnPaint{false};
};
Shared* g_shared = nullptr;

// Repaints from the thread's bitmap under the semaphore, like the control.
MRESULT PlayerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_PAINT && g_shared) {
        RECTL upd;
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
        DosSemRequest(&g_shared->semPaint, SEM_INDEFINITE_WAIT);
        const HBITMAP hbm = g_shared->hbm.load();
        if (hbm) {
            POINTL at{upd.xLeft, upd.yBottom};
            WinDrawBitmap(g_shared->hps, hbm, &upd, &at, 0, 0, DBM_IMAGEATTRS);
        } else {
            WinFillRect(hps, &upd, SYSCLR_WINDOW);
        }
        DosSemClear(&g_shared->semPaint);
        WinEndPaint(hps);
        Recorder::get().add(Record{hwnd, msg, mp1, mp2, std::this_thread::get_id(), upd});
        if (g_shared->quitOnPaint.exchange(false)) WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
        return MRFROMSHORT(TRUE);
    }
    return RecordingProc(hwnd, msg, mp1, mp2);
}

class Threads : public Desk {
protected:
    void SetUp() override {
        Desk::SetUp();
        ASSERT_TRUE(WinRegisterClass(hab, "Player", PlayerProc, CS_SYNCPAINT, 8));
        g_shared = &shared;
    }
    void TearDown() override {
        g_shared = nullptr;
        Desk::TearDown();
    }
    // Every wait of these tests is bounded; a wait that does not end names
    // itself and what the window core has done so far.
    static std::string described() { return std::to_string(Recorder::get().log().size()) + " messages recorded"; }
    void loop() {
        Bounded(
            "the message loop (WinGetMsg until WM_QUIT)",
            [&] {
                QMSG q;
                while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
            },
            described);
    }
    static void join(std::thread& t) {
        Bounded(
            "the end of the test's second thread", [&] { t.join(); }, described);
    }
    template <class Pred>
    static void waitUntil(const char* what, Pred pred) {
        Bounded(
            what,
            [&] {
                while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            described);
    }
    static BOOL destroy(HWND w) {
        return Bounded(
            "WinDestroyWindow", [&] { return WinDestroyWindow(w); }, described);
    }
    Shared shared;
};

// A drawing thread's off-screen image: its anchor block, a memory context
// and space, and a kW x kH 8-bit bitmap selected into the space.
struct OffScreen {
    HAB hab = NULLHANDLE;
    HDC hdc = NULLHANDLE;
    HPS mps = NULLHANDLE;
    HBITMAP hbm = NULLHANDLE;

    bool open() {
        hab = WinInitialize(0);
        if (!hab) return false;
        hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{kW, kH};
        mps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
        BITMAPINFOHEADER bmih{12, kW, kH, 1, 8};
        hbm = GpiCreateBitmap(mps, &bmih, 0, nullptr, nullptr);
        GpiSetBitmap(mps, hbm);
        return true;
    }

    // Withdraws the bitmap from the shared record under the paint semaphore
    // before it goes, then releases everything; true when every release
    // succeeded.
    bool close(Shared* shared) {
        DosSemRequest(&shared->semPaint, SEM_INDEFINITE_WAIT);
        shared->hbm = NULLHANDLE;
        DosSemClear(&shared->semPaint);
        GpiSetBitmap(mps, NULLHANDLE);
        const bool ok = GpiDeleteBitmap(hbm) && GpiDestroyPS(mps) && DevCloseDC(hdc) == DEV_OK;
        WinTerminate(hab);
        return ok;
    }
};

// The playback side: its own anchor block, memory context, space and bitmap;
// frames uploaded without the semaphore and drawn under it.
struct Drawer {
    HWND hwnd;
    Shared* shared;
    bool sawLastFrame = false;
    bool released = false;
    HBITMAP hbmUsed = NULLHANDLE;

    void run() {
        OffScreen img;
        if (!img.open()) return;
        const HPS mps = img.mps;
        const HBITMAP hbm = img.hbm;
        hbmUsed = hbm;

        std::vector<BYTE> table(12 + 3 * 256);
        BITMAPINFOHEADER h{12, kW, kH, 1, 8};
        std::memcpy(table.data(), &h, sizeof h);
        for (int i = 0; i < 256; ++i) {
            table[12 + 3 * i] = static_cast<BYTE>(i);
            table[12 + 3 * i + 1] = static_cast<BYTE>(255 - i);
            table[12 + 3 * i + 2] = 0x22;
        }
        std::vector<BYTE> fb(kW * kH);
        for (int frame = 0; frame < kFrames; ++frame) {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) fb[y * kW + x] = static_cast<BYTE>(x + 2 * y + frame);
            GpiSetBitmapBits(mps, 0, kH, fb.data(), reinterpret_cast<PBITMAPINFO>(table.data()));
            if (frame == 0) shared->hbm = hbm;  // published once it holds a picture
            DosSemRequest(&shared->semPaint, SEM_INDEFINITE_WAIT);
            POINTL origin{0, 0};
            WinDrawBitmap(shared->hps, hbm, nullptr, &origin, 0, 0, DBM_NORMAL);
            DosSemClear(&shared->semPaint);
            // Now and then the window repaints itself from the same bitmap.
            if (frame % 10 == 5) WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        // Nothing is posted: the draw alone must get the picture presented.
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until && !sawLastFrame) {
            std::uint32_t a = 0, b = 0;
            sawLastFrame = zoetra::pm::test::PixelAt(hwnd, 0, 0, &a) && zoetra::pm::test::PixelAt(hwnd, 63, 47, &b) &&
                           a == ColorOf((kFrames - 1) & 0xFF) && b == ColorOf((63 + 94 + kFrames - 1) & 0xFF);
            if (!sawLastFrame) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        released = img.close(shared);
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    }
};

}  // namespace

// The whole road: a class, a window on the headless desktop, a
// bitmap drawn into it from a second thread through a cached presentation
// space under a RAM semaphore, the pixels seen, a clean shut-down.
TEST_F(Threads, DrawFromASecondThreadThroughACachedSpaceIsPresented) {
    const HWND w = WinCreateWindow(HWND_DESKTOP, "Player", "#302", WS_VISIBLE, 100, 100, kW, kH, NULLHANDLE, HWND_TOP,
                                   0, nullptr, nullptr);
    ASSERT_NE(w, NULLHANDLE);
    shared.hps = WinGetPS(w);
    ASSERT_NE(shared.hps, NULLHANDLE);
    pump();

    Drawer d{w, &shared};
    std::thread t([&] { d.run(); });
    loop();
    join(t);

    EXPECT_TRUE(d.sawLastFrame);
    EXPECT_TRUE(d.released);
    EXPECT_FALSE(GpiDeleteBitmap(d.hbmUsed));  // really gone
    std::uint32_t rgb = 0;
    ASSERT_TRUE(zoetra::pm::test::PixelAt(w, 10, 20, &rgb));
    EXPECT_EQ(rgb, ColorOf((10 + 40 + kFrames - 1) & 0xFF));
    // On the desktop: window (0, 0) is column 100, row 479 - 100.
    EXPECT_EQ(zoetra::drv::headless::Desktop().at(100, 379), ColorOf((kFrames - 1) & 0xFF));
    // The repaints ran on the window's own thread.
    for (const Record& r : Recorder::get().log()) {
        if (r.msg == WM_PAINT) {
            EXPECT_EQ(r.thread, std::this_thread::get_id());
        }
    }

    EXPECT_TRUE(WinReleasePS(shared.hps));
    EXPECT_TRUE(destroy(w));
}

TEST_F(Threads, SendFromAnotherThreadRunsOnTheWindowsThread) {
    const HWND w = topLevel(0, 0, 10, 10);
    pump();
    Recorder::get().clear();
    Recorder::get().behaviour.answer = 4242;
    std::atomic<ULONG> answer{0};
    std::thread t([&] {
        answer = LONGFROMMR(WinSendMsg(w, WM_USER + 9, MPFROMLONG(1), nullptr));
        WinPostMsg(w, WM_QUIT, nullptr, nullptr);
    });
    loop();
    join(t);
    EXPECT_EQ(answer.load(), 4242u);
    const auto log = Recorder::get().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, WM_USER + 9);
    EXPECT_EQ(log[0].thread, std::this_thread::get_id());
}

TEST_F(Threads, InvalidationFromAnotherThreadIsPaintedByTheOwnersLoop) {
    const HWND w = WinCreateWindow(HWND_DESKTOP, "Player", "", WS_VISIBLE, 0, 0, 40, 30, NULLHANDLE, HWND_TOP, 0,
                                   nullptr, nullptr);
    shared.hps = WinGetPS(w);
    pump();
    Recorder::get().clear();
    shared.quitOnPaint = true;
    std::thread t([&] {
        RECTL r{5, 6, 15, 16};
        WinInvalidateRect(w, &r, FALSE);  // a CS_SYNCPAINT window of another thread: queued
    });
    loop();  // ends from the paint
    join(t);
    const auto log = Recorder::get().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, WM_PAINT);
    EXPECT_EQ(log[0].thread, std::this_thread::get_id());
    EXPECT_EQ(log[0].paint.xLeft, 5);
    EXPECT_EQ(log[0].paint.yTop, 16);
    WinReleasePS(shared.hps);
}

TEST_F(Threads, ASecondThreadWithItsOwnQueueAndWindow) {
    std::atomic<HWND> theirs{NULLHANDLE};
    std::atomic<HMQ> theirQueue{NULLHANDLE};
    std::atomic<bool> cleanedUp{false};
    std::thread::id theirId;
    std::thread t([&] {
        const HAB hab2 = WinInitialize(0);
        const HMQ hmq2 = WinCreateMsgQueue(hab2, 0);
        const HWND w =
            WinCreateWindow(HWND_OBJECT, kClass, "obj", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
        theirs = w;
        theirQueue = hmq2;
        QMSG q;
        while (WinGetMsg(hab2, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab2, &q);
        cleanedUp = WinDestroyWindow(w) && WinDestroyMsgQueue(hmq2) && WinTerminate(hab2);
    });
    theirId = t.get_id();
    waitUntil("the second thread's message queue", [&] { return theirQueue.load() != NULLHANDLE; });
    Recorder::get().behaviour.answer = 9;
    EXPECT_EQ(LONGFROMMR(Bounded(
                  "WinSendMsg to the second thread's window",
                  [&] { return WinSendMsg(theirs, WM_USER + 1, nullptr, nullptr); }, described)),
              9u);
    EXPECT_TRUE(WinPostMsg(theirs, WM_USER + 2, nullptr, nullptr));
    EXPECT_TRUE(WinPostQueueMsg(theirQueue, WM_QUIT, nullptr, nullptr));
    join(t);
    EXPECT_TRUE(cleanedUp.load());
    EXPECT_FALSE(WinIsWindow(hab, theirs));
    int seen = 0;
    for (const Record& r : Recorder::get().log())
        if (r.msg == WM_USER + 1 || r.msg == WM_USER + 2) {
            ++seen;
            EXPECT_EQ(r.thread, theirId);
        }
    EXPECT_EQ(seen, 2);
}

namespace {

// A drawing thread that keeps uploading and drawing through a window's
// cached space until a draw fails (or it is told to stop), then deletes its
// bitmap when told to, while the window's thread may still copy from it.
struct Hammer {
    Shared* shared;
    std::atomic<bool> stop{false};
    std::atomic<HBITMAP> hbmRaw{NULLHANDLE};
    std::atomic<bool> deleteNow{false};
    std::atomic<int> draws{0};
    std::atomic<bool> drawsOver{false};
    bool failedCleanly = false;
    bool released = false;

    void run() {
        OffScreen img;
        if (!img.open()) return;
        const HPS mps = img.mps;
        const HBITMAP hbm = img.hbm;
        std::vector<BYTE> table(12 + 3 * 256);
        const BITMAPINFOHEADER bmih{12, kW, kH, 1, 8};
        std::memcpy(table.data(), &bmih, sizeof bmih);
        for (int i = 0; i < 256; ++i) table[12 + 3 * i] = static_cast<BYTE>(i);
        std::vector<BYTE> fb(kW * kH);
        shared->hbm = hbm;
        hbmRaw = hbm;
        for (int frame = 0; !stop.load(); ++frame) {
            std::memset(fb.data(), frame & 0xFF, fb.size());
            const LONG first = frame % kH;
            GpiSetBitmapBits(mps, first, kH - first, fb.data() + first * kW,
                             reinterpret_cast<PBITMAPINFO>(table.data()));
            DosSemRequest(&shared->semPaint, SEM_INDEFINITE_WAIT);
            RECTL src{frame % 7, first, kW, kH};
            POINTL at{src.xLeft, src.yBottom};
            const BOOL ok = WinDrawBitmap(shared->hps, hbm, &src, &at, 0, 0, DBM_IMAGEATTRS);
            DosSemClear(&shared->semPaint);
            if (!ok) {
                // The window went, and its cached space with it.
                failedCleanly = !WinFillRect(shared->hps, &src, SYSCLR_WINDOW);
                break;
            }
            draws.fetch_add(1);
        }
        drawsOver = true;
        while (!deleteNow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        released = img.close(shared);
    }
};

}  // namespace

// The window is moved, resized, hidden, repainted and at last destroyed
// while another thread draws into it through its cached space: every draw
// either lands or fails, the first draw after the destruction fails, and
// deleting the bitmap while the window's thread copies from it is safe.
TEST_F(Threads, DrawsMeetMovesResizesAndTheWindowsEnd) {
    const HWND top = topLevel(50, 50, 200, 150);
    ASSERT_NE(top, NULLHANDLE);
    const HWND w = WinCreateWindow(top, "Player", "", WS_VISIBLE, 10, 10, kW, kH, top, HWND_TOP, 7, nullptr, nullptr);
    ASSERT_NE(w, NULLHANDLE);
    const HWND other = topLevel(300, 50, kW, kH);
    shared.hps = WinGetPS(w);
    const HPS otherPs = WinGetPS(other);
    ASSERT_TRUE(shared.hps && otherPs);
    pump();

    Hammer h{&shared};
    std::thread t([&] { h.run(); });
    waitUntil("the drawing thread's first five draws", [&] { return h.draws.load() >= 5; });
    for (int i = 0; i < 300; ++i) {
        const SHORT d = static_cast<SHORT>(i % 40);
        WinSetWindowPos(w, NULLHANDLE, static_cast<SHORT>(d - 20), static_cast<SHORT>(20 - d), 0, 0, SWP_MOVE);
        WinSetWindowPos(top, NULLHANDLE, 0, 0, static_cast<SHORT>(40 + 3 * d), static_cast<SHORT>(30 + 2 * d),
                        SWP_SIZE);
        if (i % 5 == 0) WinShowWindow(w, (i / 5) % 2);
        WinInvalidateRect(w, nullptr, FALSE);  // CS_SYNCPAINT: repainted from the bitmap here and now
        pump();
    }
    const int before = h.draws.load();
    EXPECT_TRUE(destroy(top));  // the cached space is not released first
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!h.drawsOver.load() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    h.stop = true;  // only a fault leaves it drawing
    waitUntil("the drawing thread's end of drawing", [&] { return h.drawsOver.load(); });
    EXPECT_GT(before, 0);
    EXPECT_TRUE(h.failedCleanly);
    EXPECT_FALSE(WinReleasePS(shared.hps));  // it went with the window

    // The bitmap is deleted while this thread keeps copying from it.
    const HBITMAP hbm = h.hbmRaw.load();
    h.deleteNow = true;
    POINTL at{0, 0};
    Bounded(
        "the drawing thread's deletion of its bitmap",
        [&] {
            while (WinDrawBitmap(otherPs, hbm, nullptr, &at, 0, 0, DBM_NORMAL)) {}
        },
        described);
    join(t);
    EXPECT_TRUE(h.released);
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    EXPECT_TRUE(WinReleasePS(otherPs));
}

// With nothing to do the loop sleeps in the driver instead of spinning, and a
// post from another thread still ends the sleep.
TEST_F(Threads, AnIdleLoopSleepsUntilSomethingArrives) {
    const HWND w = topLevel(0, 0, 20, 20);
    pump();
    auto threadCpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    };
    constexpr auto kIdle = std::chrono::milliseconds(600);
    std::thread t([&] {
        std::this_thread::sleep_for(kIdle);
        WinPostMsg(w, WM_QUIT, nullptr, nullptr);
    });
    const auto cpu0 = threadCpu();
    const auto wall0 = Clock::now();
    loop();
    const auto cpu = threadCpu() - cpu0;
    const auto wall = Clock::now() - wall0;
    join(t);
    EXPECT_GE(wall, kIdle - std::chrono::milliseconds(50));
    EXPECT_LT(cpu, wall / 4) << "the idle loop spins";
}
