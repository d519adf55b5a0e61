// The "FLIC CLASS" control on the headless display: creation and
// destruction, clicks and private messages, painting, and the window-text
// protocol.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "control_fixture.h"
#include "core_test_support.h"
#include "flic_control.h"
#include "headless_test_support.h"
#include "kernel_test_hooks.h"
#include "player.h"
#include "player_spy.h"
#include "player_support.h"

using namespace zoetra::test::control;

namespace fliwriter = zoetra::fliwriter;

namespace {

using namespace std::chrono_literals;

// Gives these tests a suite of their own: the fixture writes the two animations once for the
// suite, while windows_ starts empty in each test.
class Control : public ControlFixture {};

bool Same(const RECTL& a, const RECTL& b) {
    return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

// A null text must give a working window with no name and no playback thread, so destroying it has
// no player to wait for and must take less than a second.
TEST_F(Control, WithoutTextNothingPlays) {
    HWND h = create(nullptr);
    ASSERT_NE(h, NULLHANDLE);
    EXPECT_EQ(state(h), FLS_STOPPED);
    EXPECT_EQ(Record(h)->pszName, nullptr);
    EXPECT_EQ(Held().threads, before_.threads);
    EXPECT_EQ(textLength(h), 0);
    // Painted in the window colour only.
    const XrgbPixels pic = WindowPicture(h, RECTL{0, 0, 320, 200});
    // The expected picture is built to the size of the captured one, with the window colour in
    // each pixel.
    EXPECT_EQ(pic, XrgbPixels(pic.size(), WindowColor()));
    const auto t0 = std::chrono::steady_clock::now();
    destroy(h);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST_F(Control, ClicksAndPrivateMessages) {
    // Each row is one action, the reply it must give and the state it must leave. Rows run in
    // order on the same control, so each one starts from the state of the row before.
    enum Act { CLICK, PAUSE, RESUME };
    struct Row {
        Act act;
        ULONG result;  // ignored for clicks
        ULONG state;
    };
    auto run = [&](HWND h, std::initializer_list<Row> rows) {
        int i = 0;
        for (const Row& r : rows) {
            ++i;
            if (r.act == CLICK) {
                // A click has no reply to compare, so it is judged by the state alone, after the
                // pump has let the window handle its messages. An ASSERT that fails in here leaves
                // only this lambda, not the test.
                ASSERT_TRUE(zoetra::pm::test::ClickWindow(h, 10, 10));
                zoetra::pm::test::Pump(0);
            } else {
                EXPECT_EQ(send(h, r.act == PAUSE ? FLM_PAUSE : FLM_RESUME), r.result) << "row " << i;
            }
            EXPECT_EQ(state(h), r.state) << "row " << i;
        }
    };
    HWND playing = create("clip.fli");
    ASSERT_EQ(state(playing), FLS_PLAYING);
    // Starts playing. Two clicks pause and resume; RESUME while playing answers 0, but PAUSE while
    // paused answers 1 again. The last row leaves the player paused for the destruction below.
    run(playing, {{CLICK, 0, FLS_PAUSED},
                  {CLICK, 0, FLS_PLAYING},
                  {RESUME, 0, FLS_PLAYING},
                  {PAUSE, 1, FLS_PAUSED},
                  {PAUSE, 1, FLS_PAUSED},
                  {RESUME, 1, FLS_PLAYING},
                  {RESUME, 0, FLS_PLAYING},
                  {PAUSE, 1, FLS_PAUSED}});
    HWND broken = create("missing.fli");
    // Without a player a click does nothing and both messages answer 0.
    run(broken, {{CLICK, 0, FLS_STOPPED}, {PAUSE, 0, FLS_STOPPED}, {RESUME, 0, FLS_STOPPED}});
    const auto t0 = std::chrono::steady_clock::now();
    // destroy() also takes the window off the fixture's list, so TearDown does not destroy it a
    // second time. Both must be gone before the holdings are compared.
    destroy(broken);
    destroy(playing);  // paused: its player ends too
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(HeldAfterThreads(), before_);
}

// A click goes on to the default processing once the control has handled it:
// a control inside an inactive frame pauses and makes that frame the active one.
TEST_F(Control, AClickAlsoActivatesTheFrameAroundTheControl) {
    ASSERT_TRUE(WinRegisterClass(session_->hab(), "CONTROL CLIENT", WinDefWindowProc, 0, 0));
    // Makes a visible frame with a plain client and lists it for TearDown. The frames are 200 wide
    // and stand at x 0 and x 300, so the second one does not cover the control that is clicked in
    // the first.
    auto frame = [&](SHORT x, HWND* phwndClient) {
        ULONG fl = FCF_TITLEBAR | FCF_BORDER;
        HWND f =
            WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "CONTROL CLIENT", "frame", 0, NULLHANDLE, 0, phwndClient);
        if (f != NULLHANDLE) {
            windows_.push_back(f);
            WinSetWindowPos(f, HWND_TOP, x, 100, 200, 150, SWP_MOVE | SWP_SIZE | SWP_SHOW);
        }
        return f;
    };
    // Climbs the parents until the next one is the desktop: from the control through the client to
    // the frame. A null handle, at the start or on the way, ends the loop and is returned.
    auto frameOf = [](HWND h) {
        for (HWND up; h != NULLHANDLE && (up = WinQueryWindow(h, QW_PARENT, FALSE)) != HWND_DESKTOP;) h = up;
        return h;
    };
    HWND client = NULLHANDLE, otherClient = NULLHANDLE;
    const HWND inactive = frame(0, &client);
    const HWND active = frame(300, &otherClient);
    ASSERT_NE(inactive, NULLHANDLE);
    ASSERT_NE(active, NULLHANDLE);
    // Made with boundedCreate rather than create, so it is not on the fixture's list: as a child
    // of the client it ends with its frame.
    HWND h = boundedCreate(client, "other.fli", 64, 40, client);
    ASSERT_NE(h, NULLHANDLE);
    ASSERT_EQ(state(h), FLS_PLAYING);
    // Puts the focus in the other frame first; otherwise the control's frame might be active
    // already and the click would prove nothing.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, otherClient));
    zoetra::pm::test::Pump(0);
    ASSERT_EQ(frameOf(WinQueryFocus(HWND_DESKTOP, FALSE)), active);

    ASSERT_TRUE(zoetra::pm::test::ClickWindow(h, 10, 10));
    zoetra::pm::test::Pump(0);
    EXPECT_EQ(state(h), FLS_PAUSED);
    EXPECT_EQ(frameOf(WinQueryFocus(HWND_DESKTOP, FALSE)), inactive);
}

// Repaints: the update rectangle beyond the 320 x 200 bitmap is filled in the
// window colour (on the paint presentation space), and the bitmap is copied
// (through the cached presentation space) unless the rectangle starts at or
// beyond both its top and its right edge.
TEST_F(Control, PaintRules) {
    // The window is larger than the bitmap by 80 columns on the right and 50 rows at the top,
    // since y counts from the bottom edge.
    HWND h = create("clip.fli", 400, 250);
    PFLICDATA pfd = Record(h);
    ASSERT_EQ(state(h), FLS_PLAYING);
    // With the playback thread parked, the draws recorded below come from the repaints and not
    // from new frames.
    ASSERT_TRUE(PauseAndPark(pfd));
    zoetra::pm::test::Pump(0);
    // Filled if xRight > 320 or yTop > 200; copied unless xLeft >= 320 and yBottom >= 200. So {10,
    // 200, 60, 240} lies wholly above the bitmap but is still copied, because its left edge is 10,
    // while {320, 200, 400, 250} meets both limits and is only filled.
    const struct {
        RECTL update;
        bool fill, copy;
    } cases[] = {
        {{0, 0, 320, 200}, false, true},     {{0, 0, 321, 200}, true, true},     {{0, 0, 320, 201}, true, true},
        {{330, 10, 400, 50}, true, true},    {{10, 200, 60, 240}, true, true},   {{320, 200, 400, 250}, true, false},
        {{350, 220, 400, 250}, true, false}, {{100, 50, 200, 150}, false, true},
    };
    for (const auto& c : cases) {
        RECTL r = c.update;
        SCOPED_TRACE(std::to_string(r.xLeft) + "," + std::to_string(r.yBottom) + "-" + std::to_string(r.xRight) + "," +
                     std::to_string(r.yTop));
        // Forgets the calls of the previous case, so that the counts below belong to this one
        // repaint.
        spy::Reset();
        WinInvalidateRect(h, &r, FALSE);
        zoetra::pm::test::Pump(0);
        const auto calls = spy::Calls();
        std::vector<spy::Call> fills, copies;
        for (const auto& k : calls) {
            if (k.kind == spy::Call::FILL) fills.push_back(k);
            if (k.kind == spy::Call::DRAW) copies.push_back(k);
        }
        const bool fill = c.fill;
        ASSERT_EQ(fills.size(), fill ? 1u : 0u);
        ASSERT_EQ(copies.size(), c.copy ? 1u : 0u);
        if (fill) {
            // The fill covers the entire update rectangle, including the part that the bitmap will
            // cover.
            EXPECT_TRUE(Same(fills[0].rcl, r));
            EXPECT_EQ(fills[0].lColor, SYSCLR_WINDOW);
            EXPECT_NE(fills[0].hps, pfd->hps);
        }
        if (c.copy) {
            EXPECT_EQ(copies[0].hps, pfd->hps);
            EXPECT_EQ(copies[0].hbm, pfd->hbm);
            // Source rectangle and target corner are both the update rectangle's own: bitmap and
            // window share their origin, so no offset is applied.
            EXPECT_TRUE(Same(copies[0].rcl, r));
            EXPECT_EQ(copies[0].ptl.x, r.xLeft);
            EXPECT_EQ(copies[0].ptl.y, r.yBottom);
            EXPECT_EQ(copies[0].fs, DBM_IMAGEATTRS);
        }
        if (fill && c.copy) {
            // The order matters because the fill covers the bitmap's part too: if it came after
            // the copy, it would wipe out the picture just drawn.
            size_t iFill = 0, iCopy = 0;
            for (size_t i = 0; i < calls.size(); ++i) {
                if (calls[i].kind == spy::Call::FILL) iFill = i;
                if (calls[i].kind == spy::Call::DRAW) iCopy = i;
            }
            EXPECT_LT(iFill, iCopy);
        }
    }
    // What the window shows after the last rule: the bitmap inside it, the
    // window colour beside it.
    RECTL all = {0, 0, 400, 250};
    WinInvalidateRect(h, &all, FALSE);
    // Four columns, 318 to 321, across the bitmap's right edge: index 1 of a row is column 319,
    // the last of the bitmap, and index 2 is column 320, the first beside it.
    const XrgbPixels pic = WindowPicture(h, RECTL{318, 0, 322, 200});
    const XrgbPixels bitmap = WindowPicture(h, RECTL{0, 0, 320, 200});
    const Reference ref = Decode("clip.fli", 2 * 8 + 2);
    // How many frames were shown before the pause depends on timing, so the expected picture is
    // picked by the player's own counter; 8 is the number of frames in clip.fli.
    EXPECT_EQ(bitmap, StepPicture(ref, 8, pfd->ulFramesShown.load()));
    for (size_t row = 0; row < 200; ++row) {
        EXPECT_NE(pic[row * 4 + 1], WindowColor());
        EXPECT_EQ(pic[row * 4 + 2], WindowColor());
    }
}

TEST_F(Control, QueryWindowParams) {
    HWND named = create("clip.fli");
    HWND unnamed = create(nullptr);
    // cch is the buffer size passed in and cchAfter the value found there afterwards. With
    // WPM_TEXT alone it stays as passed; with WPM_CCHTEXT it becomes the full length of the name.
    // So size 5 yields "clip" and a zero byte, and cchText ends as 5 or as 8. Size 20 has the rest
    // filled with zeros, and size 0 writes nothing.
    const struct {
        HWND* ph;
        USHORT fs;
        USHORT cch;
        const char* text;  // null: the buffer stays as it was
        size_t cbText;     // bytes compared (zeros included)
        USHORT cchAfter;
    } cases[] = {
        {&named, WPM_TEXT, 5, "clip\0", 5, 5},
        {&named, WPM_TEXT, 20, "clip.fli\0\0\0\0\0\0\0\0\0\0\0\0", 20, 20},
        {&named, WPM_TEXT | WPM_CCHTEXT, 5, "clip\0", 5, 8},
        {&named, WPM_CCHTEXT, 5, nullptr, 0, 8},
        {&named, WPM_TEXT, 0, nullptr, 0, 0},
        {&named, WPM_TEXT, 1, "\0", 1, 1},
        {&named, WPM_TEXT, 8, "clip.fl\0", 8, 8},
        {&unnamed, WPM_TEXT, 5, "\0\0\0\0\0", 5, 5},
        {&unnamed, WPM_TEXT | WPM_CCHTEXT, 5, "\0\0\0\0\0", 5, 0},
        {&unnamed, WPM_TEXT, 0, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(*c.ph == named ? "named" : "unnamed") + " fs " + std::to_string(c.fs) + " cch " +
                     std::to_string(c.cch));
        char buf[32];
        // A known filler shows which bytes the control wrote. The buffer is larger than the
        // largest size passed, 20, so writing past the limit shows up as well.
        std::memset(buf, 'x', sizeof buf);
        WNDPARAMS wp = {};
        wp.fsStatus = c.fs;
        wp.cchText = c.cch;
        wp.pszText = buf;
        EXPECT_EQ(send(*c.ph, WM_QUERYWINDOWPARAMS, &wp), 1u);
        EXPECT_EQ(wp.cchText, c.cchAfter);
        if (c.text) {
            EXPECT_EQ(std::memcmp(buf, c.text, c.cbText), 0);
        }
        // The bytes after the compared ones must still hold the filler; where no text is expected,
        // the check starts at byte 0.
        for (size_t i = c.text ? c.cbText : 0; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 'x') << "byte " << i;
    }
    // Presentation parameters and control data: none.
    int dummy = 0;
    // The sizes 7 and 9 and the pointers start out non-zero, so that clearing them can be seen.
    // Neither text flag is set, so cchText must keep its 3.
    WNDPARAMS wp = {WPM_PRESPARAMS | WPM_CBPRESPARAMS | WPM_CTLDATA | WPM_CBCTLDATA, 3, nullptr, 7, &dummy, 9, &dummy};
    EXPECT_EQ(send(named, WM_QUERYWINDOWPARAMS, &wp), 1u);
    EXPECT_EQ(wp.cbPresParams, 0);
    EXPECT_EQ(wp.pPresParams, nullptr);
    EXPECT_EQ(wp.cbCtlData, 0);
    EXPECT_EQ(wp.pCtlData, nullptr);
    EXPECT_EQ(wp.cchText, 3);
}

// A text change stops the running animation; a name that cannot be played
// leaves the control stopped and repainted in the window colour, a playable
// one starts from its first frame (drawn by its thread, nothing invalidated).
TEST_F(Control, TextChanges) {
    HWND h = create("clip.fli", 320, 200);
    PFLICDATA pfd = Record(h);
    // Lets the first animation get under way, so that the first row changes the text of a control
    // that is really playing.
    ASSERT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() > 3; }));
    const RECTL whole = {0, 0, 320, 200};

    // The rows build on each other. cch is the text length after the change: the WPM_CCHTEXT row
    // passes "other.fli" but keeps 8, the length of "clip.fli" from the row before. restarted only
    // matters in rows that end playing.
    struct Row {
        const char* text;
        USHORT fs;
        ULONG state;
        bool restarted;
        bool erased;
        USHORT cch;
    } rows[] = {
        {"missing.fli", WPM_TEXT, FLS_STOPPED, true, true, 11},
        {"clip.fli", WPM_TEXT, FLS_PLAYING, true, false, 8},
        {"other.fli", WPM_CCHTEXT, FLS_PLAYING, false, false, 8},  // no WPM_TEXT: nothing changes
        {"#", WPM_TEXT, FLS_STOPPED, true, true, 1},
        {nullptr, WPM_TEXT, FLS_STOPPED, true, true, 0},  // no text: no name
        {"other.fli", WPM_TEXT, FLS_PLAYING, true, false, 9},
        {"#302", WPM_TEXT, FLS_PLAYING, true, false, 4},  // the sample in the executable
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(null)");
        spy::Reset();
        // Read before the change, so the row that changes nothing can show that the count did not
        // start again.
        const ULONG shownBefore = pfd->ulFramesShown.load();
        EXPECT_EQ(setText(h, r.text, r.fs), 1u);
        zoetra::pm::test::Pump(0);
        EXPECT_EQ(state(h), r.state);
        EXPECT_EQ(textLength(h), r.cch);
        const auto fills = fillCalls();
        if (r.erased) {
            // One fill over the whole window: the picture of the animation that was stopped must
            // not remain.
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_TRUE(Same(fills[0].rcl, whole));
            EXPECT_EQ(fills[0].lColor, SYSCLR_WINDOW);
            const XrgbPixels pic = WindowPicture(h, whole);
            EXPECT_EQ(pic, XrgbPixels(pic.size(), WindowColor()));
        } else {
            // A playable name must not cause an erasing repaint; its first frame replaces the old
            // picture.
            EXPECT_TRUE(fills.empty());
        }
        const auto draws = spy::Calls(spy::Call::DRAW, pfd->hps);
        if (r.state == FLS_PLAYING && r.restarted) {
            // A fresh thread with a bitmap of its own: its first draw is the
            // whole first frame (the old thread may have drawn one more frame
            // of its own before it ended).
            auto fresh = [&] {
                // Reads pfd->hbm anew on each call and keeps only the draws made with that bitmap,
                // which leaves out a late frame drawn from the old one.
                std::vector<spy::Call> v;
                for (const auto& d : spy::Calls(spy::Call::DRAW, pfd->hps))
                    if (d.hbm == pfd->hbm) v.push_back(d);
                return v;
            };
            ASSERT_TRUE(spy::WaitFor([&] { return !fresh().empty(); }));
            EXPECT_TRUE(fresh()[0].fWhole);
            // Parked first, so that neither the window nor the frame counter moves between the two
            // reads compared below.
            ASSERT_TRUE(PauseAndPark(pfd));
            const Reference ref = Decode(r.text, 20);
            // Limited to the animation's own size: other.fli covers only 64 x 40 of this 320 x 200
            // window.
            const RECTL area = {0, 0, ref.cx, ref.cy};
            EXPECT_EQ(WindowPicture(h, area), StepPicture(ref, pfd->pHeader->frames, pfd->ulFramesShown.load()));
            // Sets the player going again, so that the next row starts from a playing control.
            EXPECT_EQ(send(h, FLM_RESUME), 1u);
        } else if (r.state == FLS_PLAYING) {
            // The same player must have gone on: its count has not fallen back, and it has not
            // drawn a whole first frame again.
            EXPECT_GE(pfd->ulFramesShown.load(), shownBefore);
            for (const auto& d : draws) EXPECT_FALSE(d.fWhole);
        }
    }
}

TEST_F(Control, ARecordThatCannotBeAllocatedFailsTheCreation) {
    const ULONG failed = KernelTestFailedAllocations();
    // The arguments are how many allocations to let through and how many to fail after that. With
    // 0 and 1 the very first one fails, the control's record.
    KernelTestFailAllocations(0, 1);
    EXPECT_EQ(create("clip.fli"), NULLHANDLE);
    // Exactly one more failure shows that the arranged one was used up and does not wait for a
    // later allocation.
    EXPECT_EQ(KernelTestFailedAllocations(), failed + 1);
    EXPECT_EQ(Held().threads, before_.threads);
}

TEST_F(Control, ANameThatCannotBeCopiedLeavesTheControlWithoutAName) {
    // Lets one allocation pass, the record, and fails the next, the copy of the name. The window
    // is still created, but stopped and without a thread.
    KernelTestFailAllocations(1, 1);
    HWND h = create("clip.fli");
    ASSERT_NE(h, NULLHANDLE);
    EXPECT_EQ(state(h), FLS_STOPPED);
    EXPECT_EQ(textLength(h), 0);
    EXPECT_EQ(Held().threads, before_.threads);
    // The same on a text change.
    ASSERT_EQ(setText(h, "clip.fli"), 1u);
    ASSERT_EQ(state(h), FLS_PLAYING);
    // The arranged failure is this thread's: the playback thread, started
    // before it, cannot take it with a chunk block of the frame in hand.
    ASSERT_EQ(send(h, FLM_PAUSE), 1u);
    // The record exists by now, so the copy of the name is the first allocation and nothing has to
    // be let through.
    KernelTestFailAllocations(0, 1);
    // The reply is 1 although the copy fails. The old animation does not come back either: the
    // control ends stopped, and its text length is 0 rather than the 8 of "clip.fli".
    EXPECT_EQ(setText(h, "other.fli"), 1u);
    EXPECT_EQ(state(h), FLS_STOPPED);
    EXPECT_EQ(textLength(h), 0);
}

TEST_F(Control, TwoControlsPlayAtOnce) {
    HWND a = create("clip.fli");
    HWND b = create("other.fli", 64, 40);
    PFLICDATA pa = Record(a), pb = Record(b);
    EXPECT_EQ(send(a, FLM_PAUSE), 1u);
    const ULONG shownB = pb->ulFramesShown.load();
    // Counted from after the pause of the first control: more than three further frames show that
    // the second does not depend on it.
    EXPECT_TRUE(spy::WaitFor([&] { return pb->ulFramesShown.load() > shownB + 3; }));
    EXPECT_EQ(state(a), FLS_PAUSED);
    EXPECT_EQ(state(b), FLS_PLAYING);
    // One thread for each control: the paused player keeps its thread, so the count is two higher,
    // not one.
    EXPECT_EQ(Held().threads, before_.threads + 2);
    EXPECT_NE(pa->hbm, pb->hbm);
}

}  // namespace
