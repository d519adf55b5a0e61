// Frame windows: the layout of menu bar and client, WinCalcFrameRect, the
// native window, menu and accelerator commands, the keyboard and the focus.
#include "pm/controls/pm_controls_fixture.h"

using namespace zoetra::test::pmcontrols;
namespace drv = zoetra::drv;

namespace {

class FrameTest : public PmTest {};

HWND PullDown(HWND frame) {
    // An open pull-down is the frame's topmost child.
    const HWND top = WinQueryWindow(frame, QW_TOP, FALSE);
    return (top && zoetra::pm::IsClass(top, WC_MENU) && top != WinWindowFromID(frame, FID_MENU)) ? top : NULLHANDLE;
}

void AltWith(std::uint32_t ch) {
    headless::KeyDown(VK_ALT, 0, drv::MOD_ALT);
    headless::Key(0, ch, drv::MOD_ALT);
    headless::KeyUp(VK_ALT, 0, 0);
}

void AltAlone() {
    headless::KeyDown(VK_ALT, 0, drv::MOD_ALT);
    headless::KeyUp(VK_ALT, 0, 0);
}

}  // namespace

TEST_F(FrameTest, LaysOutMenuAndClientAndCalculatesTheFrame) {
    addMainResources();
    HWND client;
    const HWND frame = mainFrame(&client);
    ASSERT_NE(frame, NULLHANDLE);
    const LONG cyMenu = menuHeight();
    ASSERT_GT(cyMenu, 10);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    const HWND menu = WinWindowFromID(frame, FID_MENU);
    ASSERT_NE(menu, NULLHANDLE);

    // Only the menu bar is added above the client; the rest is native.
    RECTL r{160, 140, 480, 340};
    ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
    EXPECT_EQ(r.xLeft, 160);
    EXPECT_EQ(r.yBottom, 140);
    EXPECT_EQ(r.xRight, 480);
    EXPECT_EQ(r.yTop, 340 + cyMenu);
    ASSERT_TRUE(WinCalcFrameRect(frame, &r, TRUE));
    EXPECT_EQ(r.yTop, 340);

    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    EXPECT_EQ(swp.x, 0);
    EXPECT_EQ(swp.y, 0);
    EXPECT_EQ(swp.cx, 320);
    EXPECT_EQ(swp.cy, 200);
    ASSERT_TRUE(WinQueryWindowPos(menu, &swp));
    EXPECT_EQ(swp.y, 200);
    EXPECT_EQ(swp.cx, 320);
    EXPECT_EQ(swp.cy, cyMenu);

    // The native window: title, decorations from the flags, icon, and the
    // client's desktop position (top-down: 480 - 340 - menu).
    const auto wins = headless::Windows();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_TRUE(wins[0].visible);
    EXPECT_EQ(wins[0].title, "ZYN - Animation Player");
    EXPECT_EQ(wins[0].decor, drv::DECOR_TITLEBAR | drv::DECOR_SYSMENU | drv::DECOR_MINIMIZE | drv::DECOR_BORDER);
    EXPECT_EQ(wins[0].rect.x, 160);
    EXPECT_EQ(wins[0].rect.y, 480 - 340 - cyMenu);
    EXPECT_EQ(wins[0].rect.cx, 320);
    EXPECT_EQ(wins[0].rect.cy, 200 + cyMenu);
    EXPECT_EQ(wins[0].iconCx, 64);  // the largest image of the icon
    EXPECT_EQ(wins[0].iconCy, 64);

    // The client paints its whole area.
    std::uint32_t px = 0;
    ASSERT_TRUE(coretest::PixelAt(client, 319, 0, &px));
    EXPECT_EQ(px, 0x0000FFu);
}

TEST_F(FrameTest, FrameRectCountsExactlyWhatTheCoreDraws) {
    addMainResources();
    const LONG dx = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME), dy = WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME);
    const LONG m = menuHeight();
    struct Case {
        ULONG fl;
        bool menuMissing;
        LONG left, bottom, right, top;  // frame minus client
    } cases[] = {
        {FCF_TITLEBAR | FCF_SYSMENU | FCF_BORDER | FCF_MINBUTTON, false, 0, 0, 0, 0},
        {FCF_TITLEBAR | FCF_MENU, false, 0, 0, 0, m},
        {FCF_DLGBORDER, false, dx, dy, dx, dy},
        {FCF_DLGBORDER | FCF_MENU, false, dx, dy, dx, dy + m},
        {FCF_TITLEBAR | FCF_MENU, true, 0, 0, 0, 0},  // no menu resource: no menu bar
    };
    for (const Case& c : cases) {
        if (c.menuMissing)
            Resources().erase({RT_MENU, 300});
        else
            Resources()[{RT_MENU, 300}] = tpl::MainMenu();
        ULONG fl = c.fl;
        HWND client = NULLHANDLE;
        const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TEST CLIENT", "t", 0, NULLHANDLE, 300, &client);
        ASSERT_NE(frame, NULLHANDLE);
        RECTL r{10, 20, 110, 220};
        ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
        EXPECT_EQ(10 - r.xLeft, c.left) << c.fl;
        EXPECT_EQ(20 - r.yBottom, c.bottom) << c.fl;
        EXPECT_EQ(r.xRight - 110, c.right) << c.fl;
        EXPECT_EQ(r.yTop - 220, c.top) << c.fl;
        // The layout agrees with the calculation.
        WinSetWindowPos(frame, NULLHANDLE, static_cast<SHORT>(r.xLeft), static_cast<SHORT>(r.yBottom),
                        static_cast<SHORT>(r.xRight - r.xLeft), static_cast<SHORT>(r.yTop - r.yBottom),
                        SWP_SIZE | SWP_MOVE);
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(client, &swp));
        EXPECT_EQ(swp.x, c.left);
        EXPECT_EQ(swp.y, c.bottom);
        EXPECT_EQ(swp.cx, 100);
        EXPECT_EQ(swp.cy, 200);
        WinDestroyWindow(frame);
    }
    EXPECT_FALSE(WinCalcFrameRect(hwndProbe, nullptr, FALSE));
}

TEST_F(FrameTest, MalformedFrameResourcesAreLeftOut) {
    Resources()[{RT_MENU, 300}] = tpl::Bytes{74, 0, 0, 0, 0xB5, 1, 4, 0, 1, 0};  // claims 74 bytes, has 10
    Resources()[{RT_ACCELTABLE, 300}] = tpl::Bytes{9, 0, 0xB5, 1};               // nine entries, none there
    tpl::Bytes icon = tpl::Icon({32});
    icon.resize(icon.size() / 2);
    Resources()[{RT_POINTER, 300}] = icon;
    HWND client;
    const HWND frame = mainFrame(&client);
    ASSERT_NE(frame, NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(frame, FID_MENU), NULLHANDLE);
    const auto wins = headless::Windows();
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].iconCx, 0);
    headless::Key(0, 'a', drv::MOD_CTRL);
    coretest::Pump();
    EXPECT_TRUE(Only({WM_COMMAND}).empty());
}

TEST_F(FrameTest, MenuByMouse) {
    addMainResources();
    HWND client;
    const HWND frame = mainFrame(&client);
    const HWND bar = WinWindowFromID(frame, FID_MENU);
    ASSERT_NE(bar, NULLHANDLE);
    const LONG cyMenu = menuHeight();

    // Click "File": the pull-down opens over the client, below the item.
    ASSERT_TRUE(coretest::ClickWindow(bar, 12, cyMenu / 2));
    coretest::Pump();
    HWND pd = PullDown(frame);
    ASSERT_NE(pd, NULLHANDLE);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(pd, &swp));
    EXPECT_EQ(swp.y + swp.cy, 200);  // hangs from the bar
    EXPECT_GE(swp.x, 0);
    const SWP pull = swp;
    const LONG rowCy = (pull.cy - 2 - 4) / 2;

    // Its About item: the command reaches the client, from the menu, by pointer.
    ASSERT_TRUE(coretest::ClickWindow(pd, 15, pull.cy - 3 - rowCy / 2));
    coretest::Pump();
    EXPECT_EQ(PullDown(frame), NULLHANDLE);
    auto cmds = Only({WM_COMMAND, WM_CLOSE});
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].msg, WM_COMMAND);
    EXPECT_EQ(cmds[0].p1lo, 301);
    EXPECT_EQ(cmds[0].p2lo, CMDSRC_MENU);
    EXPECT_EQ(cmds[0].p2hi, TRUE);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client);
    // What the pull-down covered is the client's again.
    std::uint32_t px = 0;
    ASSERT_TRUE(coretest::PixelAt(client, pull.x + 5, pull.y + 5, &px));
    EXPECT_EQ(px, 0x0000FFu);

    // Exit is a system command: the client gets WM_CLOSE.
    Log().clear();
    coretest::ClickWindow(bar, 12, cyMenu / 2);
    coretest::Pump();
    pd = PullDown(frame);
    ASSERT_NE(pd, NULLHANDLE);
    coretest::ClickWindow(pd, 15, 3 + rowCy / 2);
    coretest::Pump();
    cmds = Only({WM_COMMAND, WM_CLOSE});
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].msg, WM_CLOSE);

    // A press outside an open menu only closes it.
    Log().clear();
    coretest::ClickWindow(bar, 12, cyMenu / 2);
    coretest::Pump();
    ASSERT_NE(PullDown(frame), NULLHANDLE);
    coretest::ClickWindow(client, 300, 10);
    coretest::Pump();
    EXPECT_EQ(PullDown(frame), NULLHANDLE);
    EXPECT_TRUE(Only({WM_BUTTON1DOWN, WM_COMMAND}).empty());
    // A second click on the bar item closes its pull-down again.
    coretest::ClickWindow(bar, 12, cyMenu / 2);
    coretest::Pump();
    ASSERT_NE(PullDown(frame), NULLHANDLE);
    coretest::ClickWindow(bar, 12, cyMenu / 2);
    coretest::Pump();
    EXPECT_EQ(PullDown(frame), NULLHANDLE);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client);
}

TEST_F(FrameTest, PullDownShowsShortcutsRightAligned) {
    addMainResources();
    HWND client;
    const HWND frame = mainFrame(&client);
    const HWND bar = WinWindowFromID(frame, FID_MENU);
    coretest::ClickWindow(bar, 12, menuHeight() / 2);
    coretest::Pump();
    const HWND pd = PullDown(frame);
    ASSERT_NE(pd, NULLHANDLE);
    SWP swp;
    WinQueryWindowPos(pd, &swp);
    headless::Capture pic;
    ASSERT_TRUE(headless::WindowPicture(coretest::NativeOf(frame), &pic));
    std::int32_t x0, y0;
    ASSERT_TRUE(coretest::DesktopPixelOf(pd, 0, swp.cy - 1, &x0, &y0));  // top-left pixel of the pull-down
    x0 -= pic.cx ? headless::Windows()[0].rect.x : 0;
    y0 -= headless::Windows()[0].rect.y;
    // Ink (dark pixels) of the first item's row, inside the border.
    const LONG rowCy = (swp.cy - 6) / 2;
    int left = 1 << 30, right = -1;
    for (int y = y0 + 3; y < y0 + 3 + rowCy; ++y)
        for (int x = x0 + 1; x < x0 + swp.cx - 1; ++x)
            if ((pic.at(x, y) & 0xFF) < 0x80) {
                left = std::min(left, x - x0);
                right = std::max(right, x - x0);
            }
    ASSERT_GE(right, 0);
    EXPECT_NEAR(left, 10, 3);                // "About..." starts at the left margin
    EXPECT_NEAR(swp.cx - 1 - right, 10, 3);  // "Ctrl+A" ends at the right margin
}

TEST_F(FrameTest, MenuByKeyboard) {
    addMainResources();
    // clang-format off
    struct Case {
        const char* what;
        std::function<void()> keys;
        USHORT expect;  // WM_COMMAND (About), WM_CLOSE (Exit) or 0
    } cases[] = {
        {"Alt+F, Enter", [] { AltWith('f'); headless::Key(VK_NEWLINE, '\r'); }, WM_COMMAND},
        {"Alt+F, Down, Enter", [] { AltWith('f'); headless::Key(VK_DOWN, 0); headless::Key(VK_NEWLINE, '\r'); }, WM_CLOSE},
        {"Alt+F, x", [] { AltWith('f'); headless::Key(0, 'x'); }, WM_CLOSE},
        {"Alt+F, B", [] { AltWith('f'); headless::Key(0, 'B', drv::MOD_SHIFT); }, WM_COMMAND},
        {"F10, Enter, Enter", [] { headless::Key(VK_F10, 0); headless::Key(VK_NEWLINE, '\r'); headless::Key(VK_NEWLINE, '\r'); },
         WM_COMMAND},
        {"F10, Down, Up, Enter (wraps to Exit)",
         [] { headless::Key(VK_F10, 0); headless::Key(VK_DOWN, 0); headless::Key(VK_UP, 0); headless::Key(VK_NEWLINE, '\r'); }, WM_CLOSE},
        {"Alt alone, Down, Enter", [] { AltAlone(); headless::Key(VK_DOWN, 0); headless::Key(VK_NEWLINE, '\r'); }, WM_COMMAND},
        {"Alt alone, f, b", [] { AltAlone(); headless::Key(0, 'f'); headless::Key(0, 'b'); }, WM_COMMAND},
        {"Alt+F, Esc, Enter, Enter", [] {
             AltWith('f');
             headless::Key(VK_ESC, 0);
             headless::Key(VK_NEWLINE, '\r');
             headless::Key(VK_NEWLINE, '\r');
         }, WM_COMMAND},
        {"Alt+F, Esc, Esc, Enter: left the menu", [] {
             AltWith('f');
             headless::Key(VK_ESC, 0);
             headless::Key(VK_ESC, 0);
             headless::Key(VK_NEWLINE, '\r');
         }, 0},
        {"F10, F10, Enter", [] { headless::Key(VK_F10, 0); headless::Key(VK_F10, 0); headless::Key(VK_NEWLINE, '\r'); }, 0},
        {"Alt alone twice, Enter", [] { AltAlone(); AltAlone(); headless::Key(VK_NEWLINE, '\r'); }, 0},
        {"Alt+Q (no such mnemonic), Enter", [] { AltWith('q'); headless::Key(VK_NEWLINE, '\r'); }, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        HWND client;
        const HWND frame = mainFrame(&client);
        Log().clear();
        c.keys();
        coretest::Pump();
        auto cmds = Only({WM_COMMAND, WM_CLOSE});
        if (c.expect == 0) {
            EXPECT_TRUE(cmds.empty()) << c.what;
            // The last Enter reached the client as a key.
            EXPECT_FALSE(Only({WM_CHAR}).empty()) << c.what;
        } else {
            ASSERT_EQ(cmds.size(), 1u) << c.what;
            EXPECT_EQ(cmds[0].msg, c.expect) << c.what;
            if (c.expect == WM_COMMAND) {
                EXPECT_EQ(cmds[0].p1lo, 301) << c.what;
                EXPECT_EQ(cmds[0].p2lo, CMDSRC_MENU) << c.what;
                EXPECT_EQ(cmds[0].p2hi, FALSE) << c.what;
            }
        }
        EXPECT_EQ(PullDown(frame), NULLHANDLE) << c.what;
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client) << c.what;
        WinDestroyWindow(frame);
    }
}

TEST_F(FrameTest, TurningToAnotherApplicationEndsMenuMode) {
    addMainResources();
    const LONG cyMenu = menuHeight();
    // clang-format off
    const struct {
        const char* what;
        std::function<void(HWND bar)> open;
    } cases[] = {
        {"pull-down opened by a click", [cyMenu](HWND bar) { coretest::ClickWindow(bar, 12, cyMenu / 2); }},
        {"pull-down opened by Alt+F", [](HWND) { AltWith('f'); }},
        {"bar selected by F10", [](HWND) { headless::Key(VK_F10, 0); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        HWND client;
        const HWND frame = mainFrame(&client);
        const HWND bar = WinWindowFromID(frame, FID_MENU);
        coretest::Pump();
        headless::Capture before, after;
        ASSERT_TRUE(headless::WindowPicture(coretest::NativeOf(frame), &before)) << c.what;
        c.open(bar);
        coretest::Pump();
        headless::FocusOut(coretest::NativeOf(frame));
        coretest::Pump();
        EXPECT_EQ(PullDown(frame), NULLHANDLE) << c.what;
        // The bar looks as it did before: no item selected.
        ASSERT_TRUE(headless::WindowPicture(coretest::NativeOf(frame), &after)) << c.what;
        const auto barRows = static_cast<std::size_t>(cyMenu) * static_cast<std::size_t>(before.cx);
        EXPECT_TRUE(std::equal(before.px.begin(), before.px.begin() + barRows, after.px.begin())) << c.what;
        // Back in the window, Down and Enter pick nothing.
        Log().clear();
        headless::FocusIn(coretest::NativeOf(frame));
        headless::Key(VK_DOWN, 0);
        headless::Key(VK_NEWLINE, '\r');
        coretest::Pump();
        EXPECT_TRUE(Only({WM_COMMAND, WM_CLOSE}).empty()) << c.what;
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client) << c.what;
        WinDestroyWindow(frame);
    }
}

// Alt held while the focus moves to another window (Alt+F4 closing a box):
// the display reports it pressed again in the window that gains the focus,
// after reporting it released where the focus was or with that release lost.
// Letting go of it then is no lone Alt; a real tap afterwards still is.
TEST_F(FrameTest, AltHeldAcrossAFocusChangeIsNoLoneAlt) {
    addMainResources();
    struct Case {
        const char* what;
        bool f4Seen;           // the program saw F4 (no window manager took it)
        bool releaseReported;  // Alt's release reached the box before it went
        bool marked;           // the display marks the presses it reports again
    } cases[] = {
        {"release reported", true, true, false},
        {"release lost", true, false, false},
        // Under a window manager, which takes Alt+F4 for itself: the display's
        // focus leaves the main window and comes back at once, with Alt
        // reported released and pressed again each time, and the active
        // window stays the same.
        {"F4 taken by the window manager, focus back and forth", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND client;
        const HWND frame = mainFrame(&client);
        HWND otherClient = NULLHANDLE;
        ULONG fl = FCF_TITLEBAR | FCF_BORDER;
        const HWND other =
            WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "TEST CLIENT", "other", 0, NULLHANDLE, 0, &otherClient);
        ASSERT_NE(other, NULLHANDLE);
        WinSetFocus(HWND_DESKTOP, other);
        headless::KeyDown(VK_ALT, 0, drv::MOD_ALT);
        if (c.f4Seen) headless::KeyDown(VK_F4, 0, drv::MOD_ALT);
        coretest::Pump();
        WinSetFocus(HWND_DESKTOP, frame);  // the box has gone
        if (c.releaseReported) {
            headless::KeyUp(VK_F4, 0, drv::MOD_ALT);
            headless::KeyUp(VK_ALT, 0, 0);
        }
        headless::KeyDown(VK_ALT, 0, drv::MOD_ALT, c.marked);  // pressed again here
        if (c.marked) {
            headless::KeyUp(VK_ALT, 0, 0);
            headless::KeyDown(VK_ALT, 0, drv::MOD_ALT, true);
        }
        coretest::Pump();
        headless::KeyUp(VK_ALT, 0, 0);  // the person lets go
        coretest::Pump();
        Log().clear();
        headless::Key(VK_NEWLINE, '\r');
        coretest::Pump();
        EXPECT_TRUE(Only({WM_COMMAND, WM_CLOSE}).empty());
        EXPECT_EQ(Only({WM_CHAR}).size(), 2u);  // Enter reached the client
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client);

        // A tap of its own opens the menu bar as before.
        AltAlone();
        headless::Key(VK_NEWLINE, '\r');
        headless::Key(VK_NEWLINE, '\r');
        coretest::Pump();
        ASSERT_EQ(Only({WM_COMMAND}).size(), 1u);
        EXPECT_EQ(Only({WM_COMMAND})[0].p1lo, 301);
        WinDestroyWindow(other);
        WinDestroyWindow(frame);
    }
}

TEST_F(FrameTest, AcceleratorsAndSystemKeys) {
    addMainResources();
    struct Case {
        const char* what;
        USHORT vk;
        std::uint32_t ch;
        std::uint16_t mods;
        USHORT expect;  // what the client gets
        USHORT source;
    } cases[] = {
        {"Ctrl+A", 0, 'a', drv::MOD_CTRL, WM_COMMAND, CMDSRC_ACCELERATOR},
        {"Ctrl+A with Caps Lock", 0, 'A', drv::MOD_CTRL, WM_COMMAND, CMDSRC_ACCELERATOR},
        {"Ctrl+Shift+A", 0, 'A', drv::MOD_CTRL | drv::MOD_SHIFT, WM_CHAR, 0},
        {"Ctrl+Alt+A", 0, 'a', drv::MOD_CTRL | drv::MOD_ALT, WM_CHAR, 0},
        {"a", 0, 'a', 0, WM_CHAR, 0},
        {"Alt+F4", VK_F4, 0, drv::MOD_ALT, WM_CLOSE, 0},
        {"F4", VK_F4, 0, 0, WM_CHAR, 0},
    };
    for (const Case& c : cases) {
        HWND client;
        const HWND frame = mainFrame(&client);
        Log().clear();
        headless::Key(c.vk, c.ch, c.mods);
        coretest::Pump();
        ASSERT_FALSE(Log().empty()) << c.what;
        EXPECT_EQ(Log()[0].msg, c.expect) << c.what;
        if (c.expect == WM_COMMAND) {
            EXPECT_EQ(Log()[0].p1lo, 301) << c.what;
            EXPECT_EQ(Log()[0].p2lo, c.source) << c.what;
        }
        WinDestroyWindow(frame);
    }

    // The close control of the native window; and nothing while disabled.
    HWND client;
    const HWND frame = mainFrame(&client);
    Log().clear();
    headless::CloseRequest(coretest::NativeOf(frame));
    coretest::Pump();
    ASSERT_EQ(Only({WM_CLOSE}).size(), 1u);
    Log().clear();
    WinEnableWindow(frame, FALSE);
    headless::Key(0, 'a', drv::MOD_CTRL);
    headless::Key(VK_F10, 0);
    coretest::Pump();
    EXPECT_TRUE(Only({WM_COMMAND, WM_CLOSE}).empty());
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client);
}

TEST_F(FrameTest, FocusGoesToTheClientAndTitleFollowsTheText) {
    addMainResources();
    HWND client;
    const HWND frame = mainFrame(&client);
    WinSetFocus(HWND_DESKTOP, frame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client);
    headless::Key(0, 'z');
    coretest::Pump();
    auto chars = Only({WM_CHAR});
    ASSERT_FALSE(chars.empty());
    EXPECT_EQ(chars[0].p2lo, 'z');

    ASSERT_TRUE(WinSetWindowText(frame, "Other title"));
    coretest::Pump();
    EXPECT_EQ(headless::Windows()[0].title, "Other title");
}

namespace {

// The share of dark pixels in a rectangle of a window (its coordinates).
double DarkShare(HWND hwnd, const RECTL& r) {
    int dark = 0, all = 0;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
        for (LONG x = r.xLeft; x < r.xRight; ++x) {
            std::uint32_t px = 0;
            if (!coretest::PixelAt(hwnd, x, y, &px)) continue;
            ++all;
            dark += (px & 0xFF) < 0x80;
        }
    return all ? static_cast<double>(dark) / all : 0;
}

}  // namespace

TEST_F(FrameTest, HighlightFollowsTheSelection) {
    addMainResources();
    HWND client;
    const HWND frame = mainFrame(&client);
    const HWND bar = WinWindowFromID(frame, FID_MENU);
    const LONG cyMenu = menuHeight();
    const RECTL fileItem{5, 3, 30, cyMenu - 3};
    EXPECT_LT(DarkShare(bar, fileItem), 0.3);

    AltWith('f');
    coretest::Pump();
    const HWND pd = PullDown(frame);
    ASSERT_NE(pd, NULLHANDLE);
    SWP swp;
    WinQueryWindowPos(pd, &swp);
    const LONG rowCy = (swp.cy - 6) / 2;
    const RECTL about{4, swp.cy - 3 - rowCy + 2, swp.cx - 4, swp.cy - 3 - 2};
    const RECTL exitRow{4, 3 + 2, swp.cx - 4, 3 + rowCy - 2};
    EXPECT_GT(DarkShare(bar, fileItem), 0.5);
    EXPECT_GT(DarkShare(pd, about), 0.5);
    EXPECT_LT(DarkShare(pd, exitRow), 0.3);

    headless::Key(VK_DOWN, 0);
    coretest::Pump();
    EXPECT_LT(DarkShare(pd, about), 0.3);
    EXPECT_GT(DarkShare(pd, exitRow), 0.5);

    headless::Key(VK_UP, 0);
    headless::Key(VK_NEWLINE, '\r');
    coretest::Pump();
    ASSERT_EQ(Only({WM_COMMAND}).size(), 1u);
    EXPECT_LT(DarkShare(bar, fileItem), 0.3);  // the bar shows no selection once the menu is left
}
