// Dialogs from templates: the windows built from the About template (pixel
// positions from dialog units, texts, fonts, colours), WM_INITDLG, the modal
// loop with its disabled owner, the keyboard, and clean failures.
#include <algorithm>
#include <cstring>

#include "controls/placement.h"
#include "pm/controls/pm_controls_fixture.h"

using namespace zoetra::test::pmcontrols;
namespace drv = zoetra::drv;
namespace text = zoetra::text;
namespace pm = zoetra::pm;

namespace {

// What TestDlgProc noted during the latest dialog. ownerEnabledAtCommand starts as true, so a
// check for false passes only when a command did arrive and found the owner disabled. A fresh
// record has no owner, so a test that resets it and looks at that flag must set owner again before
// it runs the box.
struct DlgSeen {
    HWND initFocus = NULLHANDLE;
    PVOID initParam = nullptr;
    std::vector<Seen> commands;
    bool ownerEnabledAtCommand = true;
    HWND owner = NULLHANDLE;
};
// A window procedure is a plain function with no place for a test's own state, so procedure and
// tests share this one object. Assigning a new DlgSeen starts it over.
DlgSeen& Dlg() {
    static DlgSeen d;
    return d;
}

// Notes the two messages and then hands every message to WinDefDlgProc, so the dialog behaves as
// it would without the test. The owner's state is read before that call, while the command has not
// yet ended the box.
MRESULT TestDlgProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        Dlg().initFocus = HWNDFROMMP(mp1);
        Dlg().initParam = PVOIDFROMMP(mp2);
    } else if (msg == WM_COMMAND) {
        // The halves end up as p1lo = command id, p2lo = source of the command (CMDSRC_ value) and
        // p2hi = TRUE when the pointer gave it; the tests read them under these names.
        Dlg().commands.push_back(Seen{msg, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)});
        Dlg().ownerEnabledAtCommand = WinIsWindowEnabled(Dlg().owner) != FALSE;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// A stand-in for the player: remembers what it was created with.
struct PlayerSeen {
    HWND hwnd = NULLHANDLE;
    std::string text;
    bool destroyed = false;
};
PlayerSeen& Player() {
    static PlayerSeen p;
    return p;
}
// Registered under the class name that the template asks for. A missing text is stored as an empty
// string, since std::string cannot be built from a null pointer.
MRESULT TestPlayerProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        const auto* cs = static_cast<const CREATESTRUCT*>(PVOIDFROMMP(mp2));
        Player().hwnd = hwnd;
        Player().text = cs->pszText ? cs->pszText : "";
    } else if (msg == WM_DESTROY) {
        Player().destroyed = true;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class DialogTest : public PmTest {
protected:
    void SetUp() override {
        PmTest::SetUp();
        Dlg() = DlgSeen{};
        Player() = PlayerSeen{};
        // The class has to be registered before a dialog is loaded, because a template that names
        // an unknown class makes the whole load fail (see BadTemplatesFailCleanly).
        ASSERT_TRUE(WinRegisterClass(hab, "TEST PLAYER", TestPlayerProc, 0, 8));
        addMainResources();
        frame = mainFrame(&client);
        ASSERT_NE(frame, NULLHANDLE);
        Dlg().owner = frame;
        Resources()[{RT_DIALOG, 301}] = tpl::AboutDialog("TEST PLAYER");
    }
    HWND frame = NULLHANDLE;
    HWND client = NULLHANDLE;
};

// The buffer limits the result to 127 characters and the terminator, which is ample for the texts
// compared here.
std::string Text(HWND h) {
    char buf[128];
    WinQueryWindowText(h, sizeof buf, buf);
    return buf;
}

}  // namespace

TEST_F(DialogTest, BuildsTheAboutBoxFromItsTemplate) {
    int param = 0;
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, &param);
    ASSERT_NE(dlg, NULLHANDLE);
    coretest::Pump();

    const pm::DialogUnits du = pm::DialogUnitsOf(text::SystemFont());
    // Guards the comparisons below: with tiny character sizes the expected positions would shrink
    // towards zero and prove little.
    ASSERT_GT(du.cxChar, 3);
    ASSERT_GT(du.cyChar, 8);
    // A horizontal dialog unit is a quarter of the character width, a vertical one an eighth of
    // the height, and the division drops the remainder. With cxChar = 8, X(104) = 208 and X(217) =
    // 434; the box would end at 642, so the expected x is 640 - 434 = 206.
    auto X = [&](int v) { return v * du.cxChar / 4; };
    auto Y = [&](int v) { return v * du.cyChar / 8; };

    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(dlg, &swp));
    // The template's place, moved onto the 640-pixel desktop where the box
    // would reach past its right edge.
    EXPECT_EQ(swp.x, std::min(X(104), 640 - X(217)));
    EXPECT_EQ(swp.y, Y(41));
    EXPECT_EQ(swp.cx, X(217));
    EXPECT_EQ(swp.cy, Y(142));
    EXPECT_EQ(WinQueryWindowUShort(dlg, QWS_ID), 301);

    // One row for each child, in the order that children() returns them, with places in dialog
    // units. A null cls skips the class check, for the window of the test's own class.
    struct Item {
        const char* text;
        int x, y, cx, cy;
        USHORT id;
        PCSZ cls;
    } items[] = {
        {"Animation Player - 1.00", 3, 132, 211, 9, 0, WC_STATIC},
        {"Made by the ZOETRA makers", 3, 122, 211, 8, 0, WC_STATIC},
        {"#302", 3, 55, 211, 64, 0, nullptr},
        {"1 Frame Street", 3, 43, 211, 10, 0, WC_STATIC},
        {"Loop Town", 3, 32, 211, 10, 0, WC_STATIC},
        {"Tel 555 0100  Fax 555 0101", 3, 21, 211, 10, 0, WC_STATIC},
        {"OK", 90, 4, 38, 12, DID_OK, WC_BUTTON},
    };
    const std::vector<HWND> kids = children(dlg);
    // The loop uses the child's index to pick a row of items, and later checks use fixed indices
    // up to 6, so another count must stop the test here.
    ASSERT_EQ(kids.size(), 7u);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const Item& it = items[i];
        ASSERT_TRUE(WinQueryWindowPos(kids[i], &swp));
        EXPECT_EQ(swp.x, X(it.x)) << it.text;
        EXPECT_EQ(swp.y, Y(it.y)) << it.text;
        EXPECT_EQ(swp.cx, X(it.cx)) << it.text;
        EXPECT_EQ(swp.cy, Y(it.cy)) << it.text;
        EXPECT_EQ(WinQueryWindowUShort(kids[i], QWS_ID), it.id) << it.text;
        EXPECT_EQ(Text(kids[i]), it.text);
        if (it.cls) {
            EXPECT_TRUE(pm::IsClass(kids[i], it.cls)) << it.text;
        }
        EXPECT_EQ(WinQueryWindow(kids[i], QW_OWNER, FALSE), dlg);
    }
    // The program's own class, with its text, made in place.
    EXPECT_EQ(Player().hwnd, kids[2]);
    // The text reaches the class as it stands in the template: the "#302" is not replaced by
    // anything on the way.
    EXPECT_EQ(Player().text, "#302");

    // Fonts and colours of the presentation parameters.
    pm::ControlLook look{};
    ASSERT_TRUE(pm::QueryControlLook(kids[0], &look));
    EXPECT_EQ(look.font, text::FontFromNameSize("14.Tms Rmn"));
    EXPECT_EQ(look.rgbFore, 0x008000u);  // CLR_DARKGREEN
    ASSERT_TRUE(pm::QueryControlLook(kids[1], &look));
    EXPECT_EQ(look.font, text::SystemFont());
    EXPECT_EQ(look.rgbFore, pm::RgbOf(SYSCLR_WINDOWSTATICTEXT));
    for (int i : {3, 4, 5}) {
        ASSERT_TRUE(pm::QueryControlLook(kids[i], &look));
        EXPECT_EQ(look.font, text::FontFromNameSize("12.Helv"));
    }
    ASSERT_TRUE(pm::QueryControlLook(kids[6], &look));
    EXPECT_EQ(look.font, text::SystemFont());

    // WM_INITDLG names the OK button (the only tab stop) and passes the
    // creation parameters; the focus is there once the box shows.
    EXPECT_EQ(Dlg().initFocus, kids[6]);
    // Compares addresses: the pointer given to WinLoadDlg must arrive itself.
    EXPECT_EQ(Dlg().initParam, &param);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), kids[6]);

    // A native dialog window without a title bar, owned by the frame's.
    const auto wins = headless::Windows();
    // The frame's native window comes first and the dialog's second; the assertion protects the
    // index 1 used below.
    ASSERT_EQ(wins.size(), 2u);
    EXPECT_EQ(wins[1].decor, drv::DECOR_DIALOG);
    EXPECT_EQ(wins[1].owner, coretest::NativeOf(frame));
    EXPECT_EQ(wins[1].rect.cx, X(217));
    // Native windows are placed by their top edge counted downwards, PM windows by their bottom
    // edge counted upwards. With cyChar = 16 the box has bottom 82 and height 284, so its top is
    // at 480 - 82 - 284 = 114.
    EXPECT_EQ(wins[1].rect.y, 480 - Y(41) - Y(142));

    // The title is drawn in dark green.
    headless::Capture pic;
    ASSERT_TRUE(headless::WindowPicture(coretest::NativeOf(dlg), &pic));
    int green = 0;
    // Counts exact matches of the colour, which shows that the text was painted with it, beyond
    // the stored value checked above.
    for (std::uint32_t px : pic.px) green += px == 0x008000u;
    EXPECT_GT(green, 10);

    WinDestroyWindow(dlg);
    EXPECT_TRUE(Player().destroyed);
}

// WinDlgBox does not return until the box has ended, so each input is queued before the call and
// picked up by the modal loop. Every case must give one command, leave the owner enabled again,
// return the focus to the client and remove the box.
TEST_F(DialogTest, ModalLoopDisablesTheOwnerAndAnswersTheKeys) {
    struct Case {
        const char* what;
        std::function<void()> input;
        USHORT result;
        USHORT source;
        USHORT pointer;
    } cases[] = {
        {"Enter", [] { headless::Key(VK_NEWLINE, '\r'); }, DID_OK, CMDSRC_PUSHBUTTON, FALSE},
        {"keypad Enter", [] { headless::Key(VK_ENTER, '\r'); }, DID_OK, CMDSRC_PUSHBUTTON, FALSE},
        {"Escape", [] { headless::Key(VK_ESC, 0); }, DID_CANCEL, CMDSRC_OTHER, FALSE},
        {"Space on OK", [] { headless::Key(VK_SPACE, ' '); }, DID_OK, CMDSRC_PUSHBUTTON, FALSE},
        {"Alt+F4", [] { headless::Key(VK_F4, 0, drv::MOD_ALT); }, DID_CANCEL, CMDSRC_OTHER, FALSE},
        {"Tab, then Enter",
         [] {
             // OK is the sole tab stop, so Tab leaves the focus there and Enter still presses it.
             headless::Key(VK_TAB, '\t');
             headless::Key(VK_NEWLINE, '\r');
         },
         DID_OK, CMDSRC_PUSHBUTTON, FALSE},
    };
    for (const Case& c : cases) {
        Dlg() = DlgSeen{};
        Dlg().owner = frame;
        c.input();
        const USHORT r = WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr);
        EXPECT_EQ(r, c.result) << c.what;
        // Also catches an input that is answered twice, such as a key handled by both the button
        // and the dialog.
        ASSERT_EQ(Dlg().commands.size(), 1u) << c.what;
        EXPECT_EQ(Dlg().commands[0].p1lo, c.result) << c.what;
        EXPECT_EQ(Dlg().commands[0].p2lo, c.source) << c.what;
        EXPECT_EQ(Dlg().commands[0].p2hi, c.pointer) << c.what;
        EXPECT_FALSE(Dlg().ownerEnabledAtCommand) << c.what;
        EXPECT_TRUE(WinIsWindowEnabled(frame)) << c.what;
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client) << c.what;
        EXPECT_EQ(topLevels().size(), 1u) << c.what;
    }

    // A click on OK, and the owner ignoring clicks meanwhile.
    Dlg() = DlgSeen{};
    Dlg().owner = frame;
    // The function is handed over before the box exists and runs once the modal loop is turning,
    // when the first top-level window is the box.
    inLoop([&] {
        const std::vector<HWND> kids = children(topLevels()[0]);
        ASSERT_EQ(kids.size(), 7u);
        coretest::ClickWindow(client, 10, 10);  // disabled: nothing
        coretest::ClickWindow(kids[6], 5, 5);
    });
    // Empties the log so that the check for WM_BUTTON1DOWN after the box covers this run alone.
    Log().clear();
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr), DID_OK);
    ASSERT_EQ(Dlg().commands.size(), 1u);
    EXPECT_EQ(Dlg().commands[0].p2lo, CMDSRC_PUSHBUTTON);
    EXPECT_EQ(Dlg().commands[0].p2hi, TRUE);
    EXPECT_TRUE(Only({WM_BUTTON1DOWN}).empty());
}

// What a window manager does to the windows while the box is up: the owner
// stays unusable, the box keeps the keyboard and comes back on top.
TEST_F(DialogTest, TheDisabledOwnerNeitherTakesTheKeyboardNorCloses) {
    enum Target { Owner, Box };
    struct Case {
        const char* what;
        Target target;
        void (*event)(drv::NativeWindow);
        bool boxStays;
    } cases[] = {
        {"focus-in on the disabled owner", Owner, headless::FocusIn, true},
        {"close on the disabled owner", Owner, headless::CloseRequest, true},
        {"close on the box", Box, headless::CloseRequest, false},
    };
    for (const Case& c : cases) {
        Dlg() = DlgSeen{};
        Dlg().owner = frame;
        Log().clear();
        HWND box = NULLHANDLE, focus = NULLHANDLE;
        // Set by the innermost function. Without it a loop that ended too early would skip the
        // checks inside and the case would pass unnoticed.
        bool looked = false;
        inLoop([&] {
            box = topLevels()[0];
            focus = WinQueryFocus(HWND_DESKTOP, FALSE);
            c.event(coretest::NativeOf(c.target == Owner ? frame : box));
            // Queued from within the first function, so the event has been sent before these
            // checks look at its effect.
            inLoop([&] {
                coretest::Pump();
                looked = true;
                if (c.boxStays) {
                    EXPECT_TRUE(WinIsWindow(hab, box)) << c.what;
                    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), focus) << c.what;
                    ASSERT_FALSE(headless::Windows().empty());
                    // The headless list runs from bottom to top, so its last entry is the
                    // uppermost window.
                    EXPECT_EQ(headless::Windows().back().id, coretest::NativeOf(box))
                        << c.what << ": the box is not on top";
                    // Escape doubles as a test of the keyboard: it ends the box only if the keys
                    // still go there after the event on the owner.
                    headless::Key(VK_ESC, 0);
                    coretest::Pump();
                    // Escape went elsewhere: end the box, so that the test fails instead of hanging.
                    if (Dlg().commands.empty()) WinDismissDlg(box, DID_ERROR);
                }
            });
        });
        // DID_CANCEL comes by two routes: from Escape in the two owner cases, and from the close
        // request itself in the third. The DID_ERROR of the emergency exit would fail here.
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr), DID_CANCEL) << c.what;
        EXPECT_TRUE(looked) << c.what;
        ASSERT_EQ(Dlg().commands.size(), 1u) << c.what;
        // The owner must not even see a WM_CLOSE, since handling one could close the program
        // behind its own dialog.
        EXPECT_TRUE(Only({WM_CLOSE}).empty()) << c.what;
        EXPECT_TRUE(WinIsWindow(hab, frame)) << c.what;
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), client) << c.what;
    }
}

// WM_QUIT has to do two jobs: end the inner loop, with DID_CANCEL as the result, and still be
// there for the caller's loop. If the dialog swallowed it, the WinGetMsg below would find no quit
// and the program's main loop would run on.
TEST_F(DialogTest, QuitInsideTheModalLoopEndsItAndStaysForTheCaller) {
    inLoop([] { WinPostMsg(NULLHANDLE, WM_QUIT, nullptr, nullptr); });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr), DID_CANCEL);
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));
    EXPECT_EQ(q.msg, WM_QUIT);
    EXPECT_TRUE(WinIsWindowEnabled(frame));
}

TEST_F(DialogTest, BadTemplatesFailCleanly) {
    tpl::Bytes truncated = tpl::AboutDialog();
    truncated.resize(200);
    // A template whose single item is a control, with no frame to hold it.
    tpl::Bytes notFrame = tpl::Dialog({{0, 5, "", "x", 0x80000000ul, 0, 0, 10, 10, 1, {}, false, {}}});
    struct Case {
        const char* what;
        bool present;
        tpl::Bytes bytes;
    } cases[] = {
        {"no such resource", false, {}},
        {"truncated", true, truncated},
        {"class nobody registered", true, tpl::AboutDialog("NO SUCH CLASS")},
        {"first item not a frame", true, notFrame},
    };
    // SetUp has installed a good template, so the "no such resource" case must erase it. Both ways
    // of opening a dialog are tried, as they report failure differently: DID_ERROR from WinDlgBox,
    // NULLHANDLE from WinLoadDlg.
    for (const Case& c : cases) {
        if (c.present)
            Resources()[{RT_DIALOG, 301}] = c.bytes;
        else
            Resources().erase({RT_DIALOG, 301});
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr), DID_ERROR) << c.what;
        EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr), NULLHANDLE) << c.what;
        // Just the main frame may remain: windows made before the fault was found must be gone,
        // and the owner must not be left disabled.
        EXPECT_EQ(topLevels().size(), 1u) << c.what;
        EXPECT_TRUE(WinIsWindowEnabled(frame)) << c.what;
    }
    // A valid window that is no dialog is refused by both calls, which must not start a loop on it
    // or hide it.
    EXPECT_EQ(WinProcessDlg(frame), DID_ERROR);  // not a dialog
    EXPECT_FALSE(WinDismissDlg(frame, 1));
}

TEST_F(DialogTest, ModelessDialogIsDismissedWithoutALoop) {
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    EXPECT_TRUE(WinIsWindowEnabled(frame));  // only a modal loop disables the owner
    // Dismissing hides the window and keeps the result, but does not destroy it. WinProcessDlg can
    // therefore return the 7 at once without waiting for input, and the caller still has to
    // destroy the window.
    EXPECT_TRUE(WinDismissDlg(dlg, 7));
    EXPECT_FALSE(WinIsWindowVisible(dlg));
    EXPECT_EQ(WinProcessDlg(dlg), 7);  // already dismissed
    WinDestroyWindow(dlg);
}

namespace {

// Looks the window up by its native id. The fallback text makes a failed comparison tell a missing
// window from an empty title.
std::string NativeTitle(HWND top) {
    for (const headless::WindowInfo& w : headless::Windows())
        if (w.id == coretest::NativeOf(top)) return w.title;
    return "(no native window)";
}

}  // namespace

TEST_F(DialogTest, ABoxWithoutATitleIsNamedForTheManager) {
    // The About box has no title: it takes its owner's.
    const HWND dlg = WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 301, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    WinShowWindow(dlg, TRUE);
    coretest::Pump();
    EXPECT_EQ(NativeTitle(dlg), "ZYN - Animation Player");
    WinDestroyWindow(dlg);

    // A message box without a caption or an owner: the first line of its text.
    std::string boxTitle;
    // The title is read while the box is up, because its window is gone when WinMessageBox
    // returns. The frame is skipped by its id, and Enter then ends the box.
    inLoop([&] {
        coretest::Pump();
        for (const headless::WindowInfo& w : headless::Windows())
            if (w.visible && w.id != coretest::NativeOf(frame)) boxTitle = w.title;
        headless::Key(VK_NEWLINE, '\r');
    });
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Nothing to play\nat all", nullptr, 1, MB_ENTER);
    EXPECT_EQ(boxTitle, "Nothing to play");
}

TEST(FitOnDesktop, KeepsTheAskedPlaceWhereItFits) {
    // Bottom-left corners on a 640 x 480 desktop; 20 lines kept free at its
    // top where a manager adds a title bar.
    const struct {
        LONG x, y, cx, cy, room;
        POINTL fitted;
        bool keepBottom = false;  // a dialog, its buttons along its bottom
    } cases[] = {
        {100, 100, 200, 100, 0, {100, 100}},   // fits: unchanged
        {208, 83, 434, 301, 0, {206, 83}},     // 2 pixels past the right edge
        {-30, -10, 200, 100, 0, {0, 0}},       // past the left and the bottom edges
        {100, 400, 200, 100, 0, {100, 380}},   // past the top
        {100, 370, 200, 100, 20, {100, 360}},  // into the title bar's room
        {100, 100, 868, 602, 0, {0, -122}},    // larger than the desktop: top-left corner on it
        {100, 100, 868, 602, 20, {0, -142}},
        {0, 0, 640, 480, 0, {0, 0}},                 // exactly the desktop
        {100, 100, 868, 602, 20, {0, 0}, true},      // a dialog taller than it: bottom-left corner on it
        {100, 370, 200, 100, 20, {100, 360}, true},  // one that fits: as any window
    };
    for (const auto& c : cases) {
        const POINTL p = pm::FitOnDesktop(c.x, c.y, c.cx, c.cy, 640, 480, c.room, c.keepBottom);
        EXPECT_EQ(p.x, c.fitted.x) << c.cx << " x " << c.cy << " at " << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.fitted.y) << c.cx << " x " << c.cy << " at " << c.x << ", " << c.y;
    }
}
