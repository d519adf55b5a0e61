// The frame's own title bar, system menu and minimize button, where the
// desktop decorates nothing but moves a window when it asks (headless:
// UseOwnDecorations); where a manager decorates, or nobody at all, the frame
// stays as it was.
#include "pm/controls/pm_controls_fixture.h"

using namespace zoetra::test::pmcontrols;
namespace drv = zoetra::drv;

namespace {

enum class Desk { OwnDecorations, Manager, Bare };

class FrameControlsTest : public PmTest {
protected:
    void SetUp() override { open(Desk::OwnDecorations); }
    void TearDown() override {
        PmTest::TearDown();
        headless::UseOwnDecorations(false);
        headless::UseWindowManager(false);
    }
    void open(Desk d) {
        headless::UseOwnDecorations(d == Desk::OwnDecorations);
        headless::UseWindowManager(d == Desk::Manager);
        PmTest::SetUp();
    }
    void reopen(Desk d) {
        PmTest::TearDown();
        open(d);
    }
    static headless::WindowInfo native(HWND frame) {
        for (const headless::WindowInfo& w : headless::Windows())
            if (w.id == coretest::NativeOf(frame)) return w;
        return {};
    }
    // An open pull-down: a menu of the frame without a frame id.
    static HWND pullDown(HWND frame) {
        for (HWND c : children(frame))
            if (zoetra::pm::IsClass(c, WC_MENU) && WinQueryWindowUShort(c, QWS_ID) == 0) return c;
        return NULLHANDLE;
    }
};

TEST_F(FrameControlsTest, TheFrameDrawsItsOwnTitleBarOnlyWhereNobodyDecorates) {
    const LONG m = menuHeight();
    const struct {
        Desk desk;
        bool own;
        LONG side, top;  // frame minus client: each side and bottom, the top
    } cases[] = {
        {Desk::OwnDecorations, true, 1, 1 + m + m},  // border, title bar row, menu bar
        {Desk::Manager, false, 0, m},
        {Desk::Bare, false, 0, m},
    };
    for (const auto& c : cases) {
        reopen(c.desk);
        addMainResources();
        HWND client = NULLHANDLE;
        const HWND frame = mainFrame(&client);
        ASSERT_NE(frame, NULLHANDLE);
        RECTL r{160, 140, 480, 340};
        ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
        EXPECT_EQ(160 - r.xLeft, c.side);
        EXPECT_EQ(140 - r.yBottom, c.side);
        EXPECT_EQ(r.xRight - 480, c.side);
        EXPECT_EQ(r.yTop - 340, c.top);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(client, &swp));
        EXPECT_EQ(swp.x, c.side);
        EXPECT_EQ(swp.y, c.side);
        EXPECT_EQ(swp.cx, 320);
        EXPECT_EQ(swp.cy, 200);
        const HWND title = WinWindowFromID(frame, FID_TITLEBAR);
        const HWND sys = WinWindowFromID(frame, FID_SYSMENU);
        const HWND minmax = WinWindowFromID(frame, FID_MINMAX);
        const headless::WindowInfo w = native(frame);
        if (!c.own) {
            EXPECT_FALSE(title || sys || minmax);
            EXPECT_EQ(w.moveHandle.cx, 0);
            continue;
        }
        ASSERT_TRUE(title && sys && minmax);
        // One row above the menu bar: the two buttons square at its ends.
        ASSERT_TRUE(WinQueryWindowPos(sys, &swp));
        EXPECT_EQ(swp.x, 1);
        EXPECT_EQ(swp.y, 1 + 200 + m);
        EXPECT_EQ(swp.cx, m);
        EXPECT_EQ(swp.cy, m);
        ASSERT_TRUE(WinQueryWindowPos(minmax, &swp));
        EXPECT_EQ(swp.x, 1 + 320 - m);
        ASSERT_TRUE(WinQueryWindowPos(title, &swp));
        EXPECT_EQ(swp.x, 1 + m);
        EXPECT_EQ(swp.cx, 320 - 2 * m);
        // The title bar is where a press moves the window (top-down).
        EXPECT_EQ(w.moveHandle.x, 1 + m);
        EXPECT_EQ(w.moveHandle.y, 1);
        EXPECT_EQ(w.moveHandle.cx, 320 - 2 * m);
        EXPECT_EQ(w.moveHandle.cy, m);
        // The active window's colours, its title in the middle.
        headless::Capture pic;
        ASSERT_TRUE(headless::WindowPicture(w.id, &pic));
        EXPECT_EQ(pic.at(1 + m + 2, 1 + m / 2), 0x000080u);  // SYSCLR_ACTIVETITLE
        bool text = false;
        for (LONG x = 100; x < 220; ++x) text = text || pic.at(x, 1 + m / 2) == 0xFFFFFFu;
        EXPECT_TRUE(text) << "no title text";
        EXPECT_EQ(pic.at(1 + 2, 1 + 2), 0xFFFFFFu);            // the system menu's button face
        EXPECT_EQ(pic.at(1 + 320 - m + 2, 1 + 2), 0xFFFFFFu);  // the minimize button's
        EXPECT_EQ(pic.at(0, 100), 0x000000u);                  // the thin border
        EXPECT_EQ(pic.at(160, 1 + m + m + 100), 0x0000FFu);    // the client
    }
}

TEST_F(FrameControlsTest, TheSystemMenuClosesAsFileExitDoesAndTheButtonMinimizes) {
    addMainResources();
    HWND client = NULLHANDLE;
    const HWND frame = mainFrame(&client);
    ASSERT_NE(frame, NULLHANDLE);
    const HWND sys = WinWindowFromID(frame, FID_SYSMENU);
    ASSERT_NE(sys, NULLHANDLE);
    const LONG m = menuHeight();

    // The system menu hangs from its button: Restore, Move, Size, Minimize,
    // Maximize, a line, Close, a line, Switch to.
    auto open = [&] {
        coretest::ClickWindow(sys, m / 2, m / 2);
        coretest::Pump();
        return pullDown(frame);
    };
    HWND pd = open();
    ASSERT_NE(pd, NULLHANDLE);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(pd, &swp));
    EXPECT_EQ(swp.x, 1);
    EXPECT_EQ(swp.y + swp.cy, 1 + 200 + m);
    const LONG rowCy = (swp.cy - 6 - 2 * 7) / 7;
    // The centre of the k-th item from the top, after `lines` separators.
    auto rowY = [&](int k, int lines) { return swp.cy - 3 - k * rowCy - lines * 7 - rowCy / 2; };

    // Greyed items do nothing: Maximize leaves the menu open, no command.
    coretest::ClickWindow(pd, 20, rowY(4, 0));
    coretest::Pump();
    EXPECT_EQ(pullDown(frame), pd);
    EXPECT_TRUE(Only({WM_CLOSE, WM_SYSCOMMAND}).empty());

    // Close: the client gets WM_CLOSE, as from File > Exit.
    coretest::ClickWindow(pd, 20, rowY(5, 1));
    coretest::Pump();
    EXPECT_EQ(pullDown(frame), NULLHANDLE);
    auto seen = Only({WM_CLOSE, WM_SYSCOMMAND});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, WM_CLOSE);

    // Minimize, from the menu and from its button; neither closes.
    Log().clear();
    pd = open();
    ASSERT_NE(pd, NULLHANDLE);
    coretest::ClickWindow(pd, 20, rowY(3, 0));
    coretest::Pump();
    EXPECT_TRUE(native(frame).minimized);
    reopen(Desk::OwnDecorations);
    addMainResources();
    const HWND frame2 = mainFrame(&client);
    ASSERT_NE(frame2, NULLHANDLE);
    ASSERT_FALSE(native(frame2).minimized);
    coretest::ClickWindow(WinWindowFromID(frame2, FID_MINMAX), m / 2, m / 2);
    coretest::Pump();
    EXPECT_TRUE(native(frame2).minimized);
    EXPECT_TRUE(Only({WM_CLOSE}).empty());
}

TEST_F(FrameControlsTest, TheSystemMenuFromTheKeyboard) {
    addMainResources();
    HWND client = NULLHANDLE;
    const HWND frame = mainFrame(&client);
    ASSERT_NE(frame, NULLHANDLE);
    // Alt+Space opens it; Escape closes it again.
    headless::Key(VK_SPACE, ' ', drv::MOD_ALT);
    coretest::Pump();
    ASSERT_NE(pullDown(frame), NULLHANDLE);
    headless::Key(VK_ESC, 0x1B);
    coretest::Pump();
    EXPECT_EQ(pullDown(frame), NULLHANDLE);
    // A greyed item's letter does nothing; C chooses Close.
    headless::Key(VK_SPACE, ' ', drv::MOD_ALT);
    headless::Key(0, 'x');
    coretest::Pump();
    EXPECT_NE(pullDown(frame), NULLHANDLE);
    EXPECT_TRUE(Only({WM_CLOSE}).empty());
    headless::Key(0, 'c');
    coretest::Pump();
    EXPECT_EQ(pullDown(frame), NULLHANDLE);
    EXPECT_EQ(Only({WM_CLOSE}).size(), 1u);
    // Alt+F9 minimizes, as its item says.
    EXPECT_FALSE(native(frame).minimized);
    headless::Key(VK_F9, 0, drv::MOD_ALT);
    coretest::Pump();
    EXPECT_TRUE(native(frame).minimized);
}

TEST_F(FrameControlsTest, AMessageBoxHasRoomForItsTitleBar) {
    // The box's text stays below its title bar, which is where it moves.
    const LONG m = menuHeight(), by = WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME);
    LONG textTop = 0, boxCy = 0, titleY = -1;
    headless::WindowInfo box;
    inLoop([&] {
        coretest::Pump();
        const HWND hwndBox = topLevels()[0];
        SWP swp;
        WinQueryWindowPos(hwndBox, &swp);
        boxCy = swp.cy;
        if (WinQueryWindowPos(WinWindowFromID(hwndBox, FID_TITLEBAR), &swp)) titleY = swp.y;
        for (HWND c : children(hwndBox))
            if (zoetra::pm::IsClass(c, WC_STATIC) && WinQueryWindowPos(c, &swp)) textTop = swp.y + swp.cy;
        box = native(hwndBox);
        headless::Key(VK_NEWLINE, '\r');
    });
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Usage Is:\n    ZOETRA filename.fli\n", "ZOETRA - 1.00", 1,
                  MB_ENTER | MB_SYSTEMMODAL);
    EXPECT_EQ(titleY, boxCy - by - m);
    EXPECT_GT(textTop, 0);
    EXPECT_LE(textTop, boxCy - by - m);
    EXPECT_EQ(box.moveHandle.y, by);
    EXPECT_EQ(box.moveHandle.cy, m);
}

}  // namespace

// The first picture of a frame that draws its own border already has it: the
// frame paints as soon as it is shown, before the display presents it (its
// children do so too), not when the message loop comes to its WM_PAINT.
TEST_F(FrameControlsTest, TheFirstPictureOfAFrameHasItsBorder) {
    addMainResources();
    ULONG fl = 0xC217;
    HWND client = NULLHANDLE;
    const HWND frame =
        WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TEST CLIENT", "ZYN - Animation Player", 0, NULLHANDLE, 300, &client);
    ASSERT_NE(frame, NULLHANDLE);
    RECTL r{160, 140, 480, 340};
    ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
    WinSetWindowPos(frame, NULLHANDLE, static_cast<SHORT>(r.xLeft), static_cast<SHORT>(r.yBottom),
                    static_cast<SHORT>(r.xRight - r.xLeft), static_cast<SHORT>(r.yTop - r.yBottom),
                    SWP_SIZE | SWP_MOVE | SWP_SHOW);
    // One look at the queue: the display makes the native window and
    // presents it; nothing is dispatched.
    QMSG q;
    WinPeekMsg(hab, &q, NULLHANDLE, 0, 0, PM_NOREMOVE);
    ASSERT_EQ(headless::PresentCount(), 1u);
    headless::Capture pic;
    ASSERT_TRUE(headless::WindowPicture(native(frame).id, &pic));
    EXPECT_EQ(pic.at(0, 100), 0x000000u);    // the thin border, left
    EXPECT_EQ(pic.at(321, 100), 0x000000u);  // and right
}
