// Invalid areas and painting: CS_SYNCPAINT, WM_PAINT from the loop, the
// update rectangles of WinBeginPaint, children.
#include "pm/core/pm_core_fixture.h"

using namespace zoetra::test::pmcore;

namespace {

// The tests invalidate an area, let the loop run or not, and compare the update rectangles the
// recorder stored with each WM_PAINT. How many paints there are matters as much as their areas.
class Paint : public Desk {
protected:
    // Returns copies in log order, so the result stays good after the recorder is cleared.
    std::vector<Record> paintsOf(HWND w) {
        std::vector<Record> out;
        for (const Record& r : Recorder::get().log())
            if (r.msg == WM_PAINT && r.hwnd == w) out.push_back(r);
        return out;
    }
    static bool same(const RECTL& a, const RECTL& b) {
        return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
    }
};

}  // namespace

TEST_F(Paint, SyncPaintWindowIsPaintedWhileTheInvalidationRuns) {
    const HWND top = topLevel(0, 0, 100, 100);
    // The RecorderSync class paints without the loop, so there is deliberately no pump() between
    // creating the window and counting its paints.
    const HWND w = makeChild(top, 10, 10, 50, 40, "RecorderSync");
    // Made visible: painted at once, the whole window.
    auto paints = paintsOf(w);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(same(paints[0].paint, RECTL{0, 0, 50, 40}));

    Recorder::get().clear();
    RECTL r{2, 3, 10, 12};
    ASSERT_TRUE(WinInvalidateRect(w, &r, FALSE));
    paints = paintsOf(w);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(same(paints[0].paint, r));

    // Nothing left for the loop.
    Recorder::get().clear();
    // If the paint during the invalidation had not validated the area, the loop would deliver a
    // second WM_PAINT here.
    pump();
    EXPECT_TRUE(paintsOf(w).empty());
}

TEST_F(Paint, OtherWindowsArePaintedByTheLoopWithTheUnionOfTheirInvalidAreas) {
    const HWND top = topLevel(0, 0, 100, 100);
    const HWND w = makeChild(top, 10, 10, 50, 40);
    pump();
    Recorder::get().clear();
    // The union of a and b runs from the smallest left and bottom to the largest right and top:
    // {2, 1, 30, 12}. It takes in the gap between them as well.
    RECTL a{2, 3, 10, 12}, b{20, 1, 30, 5}, outside{45, 35, 80, 90};
    WinInvalidateRect(w, &a, FALSE);
    WinInvalidateRect(w, &b, FALSE);
    EXPECT_TRUE(paintsOf(w).empty());  // not yet
    QMSG q;
    // The one message found is the WM_PAINT: two invalidations made a single message, and it
    // arrives through the queue calls like a posted one.
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_PAINT);
    EXPECT_EQ(q.hwnd, w);
    WinDispatchMsg(hab, &q);
    auto paints = paintsOf(w);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(same(paints[0].paint, (RECTL{2, 1, 30, 12})));
    EXPECT_FALSE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));  // BeginPaint validated it

    // An area reaching past the window is cut to the window.
    Recorder::get().clear();
    // The window is 50 x 40, so {45, 35, 80, 90} is cut to {45, 35, 50, 40}.
    WinInvalidateRect(w, &outside, FALSE);
    pump();
    paints = paintsOf(w);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(same(paints[0].paint, (RECTL{45, 35, 50, 40})));

    // A window that was not invalidated gets an empty update rectangle.
    const HPS hps = WinBeginPaint(w, NULLHANDLE, &a);
    ASSERT_NE(hps, NULLHANDLE);
    EXPECT_TRUE(same(a, (RECTL{0, 0, 0, 0})));
    EXPECT_TRUE(WinEndPaint(hps));
    // The first WinEndPaint ended the space, so its handle is stale by now.
    EXPECT_FALSE(WinEndPaint(hps));
}

TEST_F(Paint, TheDefaultProcedureValidates) {
    const HWND top = topLevel(0, 0, 100, 100);
    Recorder::get().behaviour.paintWithBeginPaint = false;  // WM_PAINT goes to WinDefWindowProc
    const HWND w = makeChild(top, 0, 0, 10, 10);
    pump();
    Recorder::get().clear();
    WinInvalidateRect(w, nullptr, FALSE);
    pump();
    // The second run would bring another WM_PAINT if the default procedure had left the area
    // invalid.
    pump();
    EXPECT_EQ(paintsOf(w).size(), 1u);
}

TEST_F(Paint, ChildrenAreInvalidatedUnlessTheParentClipsThem) {
    struct Case {
        const char* parentClass;
        BOOL includeChildren;
        bool childPainted;
    } cases[] = {
        {kClass, FALSE, true},           // the parent's painting covers the child
        {"RecorderClip", FALSE, false},  // the parent keeps off the child
        {"RecorderClip", TRUE, true},    // asked for
    };
    // Each round builds its own parent and child and destroys them at the end, so windows of one
    // case do not add paints to the next.
    for (const Case& c : cases) {
        const HWND top = topLevel(0, 0, 100, 100, c.parentClass);
        const HWND child = makeChild(top, 10, 10, 20, 20);
        // The first paints are taken out of the way before the log is cleared, so what is counted
        // comes from the one invalidation.
        pump();
        Recorder::get().clear();
        WinInvalidateRect(top, nullptr, c.includeChildren);
        pump();
        EXPECT_EQ(paintsOf(top).size(), 1u) << c.parentClass;
        EXPECT_EQ(paintsOf(child).size(), c.childPainted ? 1u : 0u) << c.parentClass << " " << c.includeChildren;
        if (c.childPainted) {
            EXPECT_TRUE(same(paintsOf(child)[0].paint, (RECTL{0, 0, 20, 20})));
        }
        WinDestroyWindow(top);
    }
}

TEST_F(Paint, HiddenWindowsAreNotPaintedUntilShown) {
    const HWND top = topLevel(0, 0, 100, 100);
    const HWND w = makeChild(top, 0, 0, 10, 10, "RecorderSync", 3, 0);
    EXPECT_TRUE(paintsOf(w).empty());
    // The RecorderSync class would be painted during this call if it were visible. Hidden, it must
    // not be painted here or by the loop.
    WinInvalidateRect(w, nullptr, FALSE);
    pump();
    EXPECT_TRUE(paintsOf(w).empty());
    EXPECT_FALSE(WinIsWindowVisible(w));
    ASSERT_TRUE(WinShowWindow(w, TRUE));
    EXPECT_TRUE(WinIsWindowVisible(w));
    // One paint, not two: the invalidation made while it was hidden does not add another to the
    // one for showing it.
    EXPECT_EQ(paintsOf(w).size(), 1u);
}

TEST_F(Paint, MovingAChildRepaintsWhatItUncoveredAndResizingSendsSize) {
    const HWND top = topLevel(0, 0, 100, 100);
    const HWND w = makeChild(top, 10, 10, 20, 20);
    pump();
    Recorder::get().clear();
    ASSERT_TRUE(WinSetWindowPos(w, NULLHANDLE, 50, 60, 30, 25, SWP_MOVE | SWP_SIZE));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(w, &swp));
    EXPECT_EQ(swp.x, 50);
    EXPECT_EQ(swp.y, 60);
    EXPECT_EQ(swp.cx, 30);
    EXPECT_EQ(swp.cy, 25);
    RECTL r;
    ASSERT_TRUE(WinQueryWindowRect(w, &r));
    EXPECT_TRUE(same(r, (RECTL{0, 0, 30, 25})));
    auto sizes = 0;
    for (const Record& rec : Recorder::get().log())
        if (rec.hwnd == w && rec.msg == WM_SIZE) {
            ++sizes;
            // WM_SIZE carries the old size in mp1 and the new one in mp2, width in the low half
            // and height in the high half.
            EXPECT_EQ(SHORT1FROMMP(rec.mp1), 20);
            EXPECT_EQ(SHORT1FROMMP(rec.mp2), 30);
            EXPECT_EQ(SHORT2FROMMP(rec.mp2), 25);
        }
    EXPECT_EQ(sizes, 1);
    pump();
    const auto parent = paintsOf(top);
    ASSERT_EQ(parent.size(), 1u);
    // Just the place the child left, 10 to 30 both ways. Had its new place at (50, 60) been added,
    // the union would reach to {10, 10, 80, 85}.
    EXPECT_TRUE(same(parent[0].paint, (RECTL{10, 10, 30, 30})));
    EXPECT_EQ(paintsOf(w).size(), 1u);
}

TEST_F(Paint, NativeWindowsFollowTheirTopLevelWindows) {
    RECTL desk;
    ASSERT_TRUE(WinQueryWindowRect(HWND_DESKTOP, &desk));
    EXPECT_TRUE(same(desk, (RECTL{0, 0, 640, 480})));
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 640);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 480);

    const HWND w = topLevel(100, 50, 200, 100, kClass, 0);  // not shown yet: no native window
    pump();
    // An id of 0 means that there is no native window.
    EXPECT_EQ(zoetra::pm::test::NativeOf(w), 0u);
    EXPECT_TRUE(zoetra::drv::headless::Windows().empty());

    ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, 100, 50, 200, 100, SWP_SHOW));
    pump();
    auto wins = zoetra::drv::headless::Windows();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].id, zoetra::pm::test::NativeOf(w));
    EXPECT_TRUE(wins[0].visible);
    // Desktop coordinates of the driver are top-down: the window's top edge
    // (50 + 100) is row 480 - 150.
    EXPECT_EQ(wins[0].rect.x, 100);
    EXPECT_EQ(wins[0].rect.y, 330);
    EXPECT_EQ(wins[0].rect.cx, 200);
    EXPECT_EQ(wins[0].rect.cy, 100);

    ASSERT_TRUE(WinSetWindowPos(w, NULLHANDLE, 10, 20, 300, 40, SWP_MOVE | SWP_SIZE));
    pump();
    wins = zoetra::drv::headless::Windows();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].rect.x, 10);
    // The top edge is at 20 + 40 = 60 from the bottom of the desktop, so the row is 420.
    EXPECT_EQ(wins[0].rect.y, 480 - 60);
    EXPECT_EQ(wins[0].rect.cx, 300);
    EXPECT_EQ(wins[0].rect.cy, 40);
    // Resized: painted again, all of it, and shown so.
    std::uint32_t rgb = 0;
    // The upper-right pixel at the new size. Column 299 did not exist when the window was 200
    // wide, so white here must come from the new paint.
    ASSERT_TRUE(zoetra::pm::test::PixelAt(w, 299, 39, &rgb));
    EXPECT_EQ(rgb, 0xFFFFFFu);

    const HWND above = topLevel(0, 0, 50, 50);
    pump();
    wins = zoetra::drv::headless::Windows();
    ASSERT_EQ(wins.size(), 2u);
    // The driver lists its windows from the bottom up, so the last entry is the topmost.
    EXPECT_EQ(wins[1].id, zoetra::pm::test::NativeOf(above));  // the newer one on top
    // With SWP_ZORDER alone the zeros for position and size are not used.
    ASSERT_TRUE(WinSetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
    pump();
    EXPECT_EQ(zoetra::drv::headless::Windows()[1].id, zoetra::pm::test::NativeOf(w));

    ASSERT_TRUE(WinShowWindow(w, FALSE));
    pump();
    // Hiding keeps the native window and its place in the list. Only destroying takes it out, as
    // the count below shows.
    EXPECT_FALSE(zoetra::drv::headless::Windows()[1].visible);
    ASSERT_TRUE(WinDestroyWindow(w));
    pump();
    EXPECT_EQ(zoetra::drv::headless::Windows().size(), 1u);
}

TEST(PaintDesktop, TheDesktopSizeIsTheTestsChoice) {
    // Has to come before WinInitialize, which is where the core starts its driver, so this test
    // does without the fixture.
    zoetra::drv::headless::Use(1024, 768);
    const HAB hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    RECTL r;
    ASSERT_TRUE(WinQueryWindowRect(HWND_DESKTOP, &r));
    EXPECT_EQ(r.xRight, 1024);
    EXPECT_EQ(r.yTop, 768);
    EXPECT_EQ(zoetra::drv::headless::Desktop().cx, 1024);
    EXPECT_TRUE(WinTerminate(hab));
    // Back to the defaults, so that the size chosen here does not carry over into later tests.
    zoetra::drv::headless::Use();
}
