// Message sequences of the window core, seen by a recording window procedure.
#include <algorithm>
#include <cstring>
#include <string>

#include "pm/core/pm_core_fixture.h"

using namespace zoetra::test::pmcore;

namespace {

// The tests drive the window core through its API or the headless driver and then read what
// Recorder logged. pump() is used to empty the queue first where a window's first paint would
// disturb the log or the counts.
class Messages : public Desk {};

// Asked in WM_CREATE: what the CREATESTRUCT says.
CREATESTRUCT g_seen{};
// A copy of the text made during WM_CREATE, so the test need not rely on how long the pointer in
// the struct stays good.
std::string g_seenText;
// Copies the struct that mp2 points to while the message runs. The test can then compare the
// fields after WinCreateWindow has returned.
MRESULT CreateSpy(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        g_seen = *static_cast<CREATESTRUCT*>(PVOIDFROMMP(mp2));
        g_seenText = g_seen.pszText ? g_seen.pszText : "";
        // The window exists and can be asked during WM_CREATE.
        EXPECT_TRUE(WinSetWindowPtr(hwnd, 4, &g_seen));
        // Zero lets the creation go on. A nonzero result would cancel it.
        return MRFROMSHORT(0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

TEST_F(Messages, CreateSendsCreateWithItsStructThenSize) {
    ASSERT_TRUE(WinRegisterClass(hab, "Spy", CreateSpy, 0, 8));
    const HWND top = topLevel(10, 20, 200, 100);
    // Its value does not matter: the test checks that the same address arrives as pCtlData.
    int ctl = 7;
    const HWND w = WinCreateWindow(top, "Spy", "clip.fli", WS_VISIBLE, 5, 6, 50, 40, top, HWND_TOP, 42, &ctl, nullptr);
    ASSERT_NE(w, NULLHANDLE);
    EXPECT_EQ(g_seenText, "clip.fli");
    EXPECT_EQ(g_seen.id, 42);
    EXPECT_EQ(g_seen.x, 5);
    EXPECT_EQ(g_seen.y, 6);
    EXPECT_EQ(g_seen.cx, 50);
    EXPECT_EQ(g_seen.cy, 40);
    EXPECT_EQ(g_seen.hwndParent, top);
    EXPECT_EQ(g_seen.hwndOwner, top);
    EXPECT_EQ(g_seen.pCtlData, &ctl);
    // The pointer stored during WM_CREATE is still there after creation, so the window words are
    // in place before that message and are not reset after it.
    EXPECT_EQ(WinQueryWindowPtr(w, 4), &g_seen);
    EXPECT_EQ(WinQueryWindowUShort(w, QWS_ID), 42);
    EXPECT_EQ(WinWindowFromID(top, 42), w);
    EXPECT_EQ(WinQueryWindow(w, QW_PARENT, FALSE), top);

    // The recording class: WM_CREATE first, then the size.
    const HWND r = makeChild(top, 0, 0, 30, 20);
    ASSERT_NE(r, NULLHANDLE);
    // WM_PAINT is left out of the sequence, because when it comes is not the subject here. At
    // least two messages are asked for, as others may follow the size.
    const auto seq = Recorder::get().msgs(r, {WM_PAINT});
    ASSERT_GE(seq.size(), 2u);
    EXPECT_EQ(seq[0], WM_CREATE);
    EXPECT_EQ(seq[1], WM_SIZE);
}

TEST_F(Messages, NonZeroCreateResultFailsTheCreation) {
    const HWND top = topLevel(0, 0, 100, 100);
    Recorder::get().clear();
    // Set only after the top-level window exists, since that one uses the same recorder and would
    // have failed too.
    Recorder::get().behaviour.failCreate = true;
    const HWND w = makeChild(top, 0, 0, 10, 10);
    EXPECT_EQ(w, NULLHANDLE);
    const auto log = Recorder::get().log();
    ASSERT_EQ(log.size(), 2u);  // WM_CREATE, then WM_DESTROY to let it free what it made
    EXPECT_EQ(log[0].msg, WM_CREATE);
    EXPECT_EQ(log[1].msg, WM_DESTROY);
    // The failed call returned no handle, so the log is where the short-lived window's handle can
    // be found.
    EXPECT_FALSE(WinIsWindow(hab, log[0].hwnd));
    EXPECT_EQ(WinQueryWindow(top, QW_TOP, FALSE), NULLHANDLE);  // not left among the children
}

// The tree is top with children a and b, and a1 under a. The expected order goes down each branch
// before the next sibling: top, b, a, a1.
TEST_F(Messages, DestroyGoesToTheWindowThenItsChildrenAndEndsTheirHandles) {
    const HWND top = topLevel(0, 0, 100, 100);
    const HWND a = makeChild(top, 0, 0, 50, 50, kClass, 1);
    const HWND a1 = makeChild(a, 0, 0, 10, 10, kClass, 11);
    const HWND b = makeChild(top, 50, 50, 50, 50, kClass, 2);
    const HWND other = topLevel(200, 200, 10, 10);
    Recorder::get().clear();
    EXPECT_TRUE(WinDestroyWindow(top));
    std::vector<HWND> order;
    // Other messages may be sent while the windows go, so only the WM_DESTROY entries are kept, in
    // log order.
    for (const Record& r : Recorder::get().log())
        if (r.msg == WM_DESTROY) order.push_back(r.hwnd);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], top);  // the parent first, while its children still exist
    // Children in z-order (b was created last, so it is on top), each before its own.
    EXPECT_EQ(order[1], b);
    EXPECT_EQ(order[2], a);
    EXPECT_EQ(order[3], a1);
    for (HWND h : {top, a, a1, b}) {
        EXPECT_FALSE(WinIsWindow(hab, h));
        EXPECT_EQ(WinSendMsg(h, WM_USER, nullptr, nullptr), nullptr);
        // Ending the parent has already ended its children, so a second destroy is refused for
        // each of the four.
        EXPECT_FALSE(WinDestroyWindow(h));
    }
    EXPECT_TRUE(WinIsWindow(hab, other));
}

TEST_F(Messages, SendRunsAtOncePostWaitsForTheLoopAndQuitEndsIt) {
    const HWND w = topLevel(0, 0, 10, 10);
    // Without this the window's first WM_PAINT would still be waiting, and the loop count and
    // message lists below would be off.
    pump();
    Recorder::get().clear();
    Recorder::get().behaviour.answer = 77;
    // The recorder's answer comes back as the result of the send, which shows that the procedure
    // ran before WinSendMsg returned.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(w, WM_USER + 1, MPFROMLONG(5), nullptr)), 77u);
    EXPECT_EQ(Recorder::get().msgs(w), (std::vector<USHORT>{WM_USER + 1}));

    EXPECT_TRUE(WinPostMsg(w, WM_USER + 2, MPFROMLONG(1), nullptr));
    EXPECT_TRUE(WinPostMsg(w, WM_USER + 3, MPFROMLONG(2), nullptr));
    // Posted in the middle, not at the end, to see that the loop stops here and leaves the later
    // message in the queue.
    EXPECT_TRUE(WinPostMsg(w, WM_QUIT, nullptr, nullptr));
    EXPECT_TRUE(WinPostMsg(w, WM_USER + 4, nullptr, nullptr));
    EXPECT_EQ(Recorder::get().msgs(w).size(), 1u);  // nothing posted has run yet

    QMSG q;
    int loops = 0;
    // WinGetMsg returns FALSE on WM_QUIT, so the body runs for WM_USER + 2 and WM_USER + 3 and the
    // count is 2. q is filled in on that last call too.
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &q);
        ++loops;
    }
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(q.msg, WM_QUIT);
    EXPECT_EQ(Recorder::get().msgs(w), (std::vector<USHORT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
    // What came after WM_QUIT is still there.
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_USER + 4);
    EXPECT_FALSE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
}

TEST_F(Messages, DefaultCloseEndsTheLoop) {
    const HWND w = topLevel(0, 0, 10, 10);
    // The default handling of WM_CLOSE puts WM_QUIT in the queue. If it did not, the loop below
    // would wait without end.
    WinSendMsg(w, WM_CLOSE, nullptr, nullptr);
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
    EXPECT_EQ(q.msg, WM_QUIT);
}

TEST_F(Messages, PeekFiltersByWindowAndMessageRange) {
    const HWND a = topLevel(0, 0, 10, 10);
    const HWND b = topLevel(20, 0, 10, 10);
    pump();
    WinPostMsg(a, WM_USER + 1, nullptr, nullptr);
    WinPostMsg(b, WM_USER + 2, nullptr, nullptr);
    WinPostMsg(a, WM_USER + 3, nullptr, nullptr);
    QMSG q;
    // The window filter passes over the older message for a. PM_NOREMOVE leaves this one queued,
    // and the last peek finds it again.
    ASSERT_TRUE(WinPeekMsg(hab, &q, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(q.msg, WM_USER + 2);
    // The same number as first and last picks a single message, here the newest of the three. With
    // 0 and 0 the range is open.
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(q.hwnd, a);
    // Taking one out of turn does not disturb the rest: WM_USER + 1 comes before WM_USER + 2, as
    // posted.
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_USER + 1);
    ASSERT_TRUE(WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_EQ(q.msg, WM_USER + 2);
}

TEST_F(Messages, WindowTextThroughTheDefaultProcedure) {
    const HWND w = topLevel(0, 0, 10, 10);
    Recorder::get().clear();
    ASSERT_TRUE(WinSetWindowText(w, "clip.fli"));
    EXPECT_EQ(Recorder::get().msgs(w), (std::vector<USHORT>{WM_SETWINDOWPARAMS}));

    // cch counts the ending zero and the result does not. With cch 8 there is room for 7
    // characters, so the text is cut to "clip.fl" and the result is 7. With 9 all 8 fit.
    struct Case {
        SHORT cch;
        const char* text;
        SHORT result;
    } cases[] = {{20, "clip.fli", 8}, {9, "clip.fli", 8}, {8, "clip.fl", 7}, {5, "clip", 4}, {1, "", 0}};
    for (const Case& c : cases) {
        char buf[32];
        // The buffer starts full of 'x', so the byte at index cch shows whether the copy went one
        // too far. The largest cch is 20, well inside the 32 bytes.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(WinQueryWindowText(w, c.cch, buf), c.result) << c.cch;
        EXPECT_STREQ(buf, c.text) << c.cch;
        EXPECT_EQ(buf[c.cch], 'x') << "wrote past the buffer, cch " << c.cch;
    }
    EXPECT_EQ(WinQueryWindowTextLength(w), 8);

    // The parameters themselves: text before length, no presentation
    // parameters or control data.
    char buf[5];
    int dummy;
    WNDPARAMS wp{};
    wp.fsStatus = WPM_TEXT | WPM_CCHTEXT | WPM_PRESPARAMS | WPM_CBPRESPARAMS | WPM_CTLDATA | WPM_CBCTLDATA;
    // cchText goes in as the room in the buffer, 5, and comes out as the full length, 8. The text
    // must therefore be copied before the length is stored, or the copy would use 8 for a buffer
    // of 5.
    wp.cchText = sizeof buf;
    wp.pszText = buf;
    // Nonzero counts and real pointers go in, so the zeros and nulls checked below must have been
    // written by the default procedure.
    wp.cbPresParams = 9;
    wp.pPresParams = &dummy;
    wp.cbCtlData = 9;
    wp.pCtlData = &dummy;
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(w, WM_QUERYWINDOWPARAMS, &wp, nullptr)));
    EXPECT_STREQ(buf, "clip");
    EXPECT_EQ(wp.cchText, 8);
    EXPECT_EQ(wp.cbPresParams, 0);
    EXPECT_EQ(wp.pPresParams, nullptr);
    EXPECT_EQ(wp.cbCtlData, 0);
    EXPECT_EQ(wp.pCtlData, nullptr);

    // No room: nothing is written.
    char none = 'x';
    WNDPARAMS wp0{};
    wp0.fsStatus = WPM_TEXT;
    // With no room there is no place even for the ending zero, so the byte at none has to keep its
    // 'x'.
    wp0.cchText = 0;
    wp0.pszText = &none;
    WinSendMsg(w, WM_QUERYWINDOWPARAMS, &wp0, nullptr);
    EXPECT_EQ(none, 'x');

    // A null text is accepted and means an empty one.
    ASSERT_TRUE(WinSetWindowText(w, nullptr));
    EXPECT_EQ(WinQueryWindowTextLength(w), 0);
}

TEST_F(Messages, WindowTextCallsGoThroughTheWindowsOwnProcedure) {
    const HWND w = topLevel(0, 0, 10, 10);
    Recorder::get().clear();
    // The procedure now claims success without passing the text on. If the API calls went straight
    // to the stored text, the query would return 3 instead of 0.
    Recorder::get().behaviour.textByDefault = false;  // answers TRUE, stores nothing
    EXPECT_TRUE(WinSetWindowText(w, "new"));
    char buf[8] = "old";
    EXPECT_EQ(WinQueryWindowText(w, sizeof buf, buf), 0);
    const auto log = Recorder::get().log();
    // Exactly one message for each call: the query does not ask for the length separately.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].msg, WM_SETWINDOWPARAMS);
    EXPECT_EQ(log[1].msg, WM_QUERYWINDOWPARAMS);
}

// An index counts in units of 4-byte values even for pointers, which are wider on a 64-bit system.
// Pointers at 0 and at 4 must both come back whole, neither overwriting the other.
TEST_F(Messages, WindowWordsKeepPointersAtIndexFour) {
    const HWND w = topLevel(0, 0, 10, 10);  // 8 bytes of window words
    int a = 0, b = 0;
    EXPECT_TRUE(WinSetWindowPtr(w, 4, &a));
    EXPECT_TRUE(WinSetWindowPtr(w, QWL_USER, &b));
    EXPECT_EQ(WinQueryWindowPtr(w, 4), &a);
    EXPECT_EQ(WinQueryWindowPtr(w, 0), &b);
    // Index 4 takes bytes 4 to 7 and just fits. Index 5 would take 5 to 8, one past the end.
    EXPECT_FALSE(WinSetWindowPtr(w, 5, &a));  // would reach past the 8 bytes
    EXPECT_FALSE(WinSetWindowPtr(w, -1, &a));
    EXPECT_EQ(WinQueryWindowPtr(w, 8), nullptr);
    // Writing the same bytes as a number replaces the pointer.
    EXPECT_TRUE(WinSetWindowULong(w, 4, 0x1234));
    EXPECT_EQ(WinQueryWindowULong(w, 4), 0x1234u);
    // The number has to win over the pointer kept for index 4, else the query would still give the
    // address of a. The pointer at 0 is untouched.
    EXPECT_EQ(WinQueryWindowPtr(w, 4), reinterpret_cast<PVOID>(std::uintptr_t{0x1234}));
    EXPECT_EQ(WinQueryWindowPtr(w, 0), &b);
}

TEST_F(Messages, ClickReachesTheWindowUnderThePointerInItsCoordinates) {
    // A 200 x 100 window at (100, 50) on the desktop, a child at (20, 10)
    // of it, 50 x 30, and a hidden child over everything.
    const HWND top = topLevel(100, 50, 200, 100);
    const HWND child = makeChild(top, 20, 10, 50, 30, kClass, 1);
    // Created last, so it is above the first child, and style 0 leaves it hidden. If the search
    // for the window under the pointer counted hidden windows, it would take the clicks meant for
    // the others.
    const HWND hidden = makeChild(top, 0, 0, 200, 100, kClass, 2, 0);
    ASSERT_NE(hidden, NULLHANDLE);
    pump();
    Recorder::get().clear();

    // Desktop pixel rows are top-down: API y on a 480-high desktop is row 479 - y.
    struct Case {
        // x and row are what the driver reports, wx and wy what the window should see. The child's
        // lower-left corner is at (120, 60) on the desktop, so the first click at x 123, row 415
        // is y 64 and becomes (3, 4).
        std::int32_t x, row;
        HWND target;
        SHORT wx, wy;
    } cases[] = {
        {100 + 20 + 3, 479 - (50 + 10 + 4), child, 3, 4},  // inside the child
        {100 + 20, 479 - (50 + 10), child, 0, 0},          // its lower-left pixel
        {100 + 69, 479 - (50 + 39), child, 49, 29},        // its upper-right pixel
        {100 + 70, 479 - (50 + 10), top, 70, 10},          // just right of it: the parent
        {100 + 199, 479 - 50, top, 199, 0},
    };
    for (const Case& c : cases) {
        Recorder::get().clear();
        zoetra::drv::headless::Click(c.x, c.row);
        pump();
        // A click can bring other messages along, so only the button messages are compared: one
        // down, then one up.
        std::vector<Record> log;
        for (const Record& r : Recorder::get().log())
            if (r.msg == WM_BUTTON1DOWN || r.msg == WM_BUTTON1UP) log.push_back(r);
        ASSERT_EQ(log.size(), 2u) << c.x << "," << c.row;
        EXPECT_EQ(log[0].msg, WM_BUTTON1DOWN);
        EXPECT_EQ(log[1].msg, WM_BUTTON1UP);
        EXPECT_EQ(log[0].hwnd, c.target);
        EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMP(log[0].mp1)), c.wx);
        EXPECT_EQ(static_cast<SHORT>(SHORT2FROMMP(log[0].mp1)), c.wy);
    }
    // Motion: one WM_MOUSEMOVE for the last of several moves, in the same coordinates.
    Recorder::get().clear();
    zoetra::drv::headless::Move(100 + 30, 479 - 70);
    // This is desktop (131, 71), which is (11, 11) in the child. The first move would have given
    // (10, 10), so the check also shows which of the two was kept.
    zoetra::drv::headless::Move(100 + 31, 479 - 71);
    pump();
    {
        std::vector<Record> moves;
        for (const Record& r : Recorder::get().log())
            if (r.msg == WM_MOUSEMOVE) moves.push_back(r);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].hwnd, child);
        EXPECT_EQ(SHORT1FROMMP(moves[0].mp1), 11);
        EXPECT_EQ(SHORT2FROMMP(moves[0].mp1), 11);
    }
    // Outside every window, and on a disabled one: nothing arrives.
    Recorder::get().clear();
    zoetra::drv::headless::Click(5, 5);
    WinEnableWindow(child, FALSE);
    Recorder::get().clear();
    // Desktop (125, 65) lies inside the child, so it is the disabled state that keeps the click
    // from it.
    zoetra::drv::headless::Click(100 + 25, 479 - 65);
    pump();
    EXPECT_EQ(Recorder::get().count(child, WM_BUTTON1DOWN), 0);

    WinEnableWindow(child, TRUE);
    // A display with real windows reports clicks relative to the native
    // window, top-down: row 99 of the 100-high window is its bottom row.
    Recorder::get().clear();
    // Row 87 of a window 100 high is y 12, so the point is (30, 12) in the parent and, less the
    // child's (20, 10), (10, 2) in the child.
    zoetra::drv::headless::ClickNative(zoetra::pm::test::NativeOf(top), 30, 99 - 12);
    pump();
    {
        std::vector<Record> downs;
        for (const Record& r : Recorder::get().log())
            if (r.msg == WM_BUTTON1DOWN) downs.push_back(r);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].hwnd, child);
        EXPECT_EQ(SHORT1FROMMP(downs[0].mp1), 10);
        EXPECT_EQ(SHORT2FROMMP(downs[0].mp1), 2);
    }

    // The helper that clicks in window coordinates agrees.
    Recorder::get().clear();
    ASSERT_TRUE(zoetra::pm::test::ClickWindow(child, 7, 8));
    pump();
    std::vector<Record> log;
    for (const Record& r : Recorder::get().log())
        if (r.msg == WM_BUTTON1DOWN) log.push_back(r);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].hwnd, child);
    EXPECT_EQ(SHORT1FROMMP(log[0].mp1), 7);
    EXPECT_EQ(SHORT2FROMMP(log[0].mp1), 8);
}

TEST_F(Messages, KeysGoToTheFocusWindowAsCharMessages) {
    const HWND top = topLevel(0, 0, 100, 100);
    const HWND child = makeChild(top, 0, 0, 10, 10);
    // The keys are meant to reach the child because it has the focus, so this is asserted before
    // any key is sent.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, child));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), child);
    pump();
    Recorder::get().clear();
    // No virtual key, the character 'a' and the Ctrl modifier. The flags are compared for
    // equality, so KC_VIRTUALKEY must be absent here.
    zoetra::drv::headless::KeyDown(0, 'a', zoetra::drv::MOD_CTRL);
    // Esc has both a virtual key and a character code, so both flags are expected.
    zoetra::drv::headless::KeyDown(VK_ESC, 0x1b, 0);
    pump();
    std::vector<Record> chars;
    // Filtered by window, because the same keys also reach the parent and would be counted twice.
    for (const Record& r : Recorder::get().log())
        if (r.msg == WM_CHAR && r.hwnd == child) chars.push_back(r);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(SHORT1FROMMP(chars[0].mp1), KC_CHAR | KC_CTRL);
    EXPECT_EQ(SHORT1FROMMP(chars[0].mp2), 'a');
    EXPECT_EQ(SHORT1FROMMP(chars[1].mp1), KC_CHAR | KC_VIRTUALKEY);
    EXPECT_EQ(SHORT2FROMMP(chars[1].mp2), VK_ESC);
    // Unwanted keys travel up to the owner.
    EXPECT_GE(Recorder::get().count(top, WM_CHAR), 2);
}

TEST_F(Messages, CloseRequestFromTheDisplayBecomesSysCommandClose) {
    const HWND top = topLevel(0, 0, 100, 100);
    // The native window appears when the loop runs, so NativeOf would not have an id to give
    // before this.
    pump();
    const auto id = zoetra::pm::test::NativeOf(top);
    ASSERT_NE(id, 0u);
    zoetra::drv::headless::CloseRequest(id);
    // The loop ends only if the whole chain works: the request becomes WM_SYSCOMMAND, that leads
    // to WM_CLOSE, and the default handling of that posts WM_QUIT.
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
    const auto seq = Recorder::get().msgs(top);
    auto sys = std::find(seq.begin(), seq.end(), WM_SYSCOMMAND);
    ASSERT_NE(sys, seq.end());
    // The search starts at the WM_SYSCOMMAND found above, so a WM_CLOSE that came before it would
    // not count.
    EXPECT_NE(std::find(sys, seq.end(), WM_CLOSE), seq.end());
}
