// Message boxes: the usage box of the program (caption, text with its line
// breaks, one Enter button, modal for the whole program, its answer), and
// the answers of the other button sets.
#include "pm/controls/pm_controls_fixture.h"

using namespace zoetra::test::pmcontrols;
namespace drv = zoetra::drv;
namespace text = zoetra::text;
namespace pm = zoetra::pm;

namespace {

// Opens message boxes and checks them from inside their own modal loop. WinMessageBox does not
// return until the box is answered, so a test first posts a function with inLoop and only then
// makes the call. The box's loop runs that function, which sends the key or close request that
// ends the box and, in most tests, looks at the windows first. What has to outlive the box goes
// into locals captured by reference and is checked after the call. The fixture derived from this
// one repeats the look at the usage box with a framing window manager switched on.
class MsgBoxTest : public PmTest {
protected:
    // The usage box as shown: where its text starts inside it and the colour
    // of its top-left pixel.
    struct Look {
        // Stays -1 if the posted function does not run, which matches neither of the expected text
        // positions.
        LONG textX = -1;
        std::uint32_t corner = 0;
    };
    // The function is only posted here and runs inside WinMessageBox below, so look is still alive
    // when it is filled through the reference.
    Look lookAtUsageBox() {
        Look look;
        inLoop([&] {
            const HWND box = topLevels()[0];
            SWP swp;
            // The first child is the static text. Its position is relative to the box, so x is the
            // border, if one is drawn, plus the margin.
            WinQueryWindowPos(children(box)[0], &swp);
            look.textX = swp.x;
            // Pending messages are handled first so that the box has painted itself before its
            // picture is taken.
            coretest::Pump();
            headless::Capture pic;
            if (headless::WindowPicture(coretest::NativeOf(box), &pic)) look.corner = pic.at(0, 0);
            headless::Key(VK_NEWLINE, '\r');
        });
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Usage", "ZOETRA - 1.00", 1, MB_ENTER | MB_SYSTEMMODAL);
        return look;
    }
    // The margin between the inner edge of the box and its text: two average character widths.
    LONG pad() const { return 2 * text::Metrics(text::SystemFont()).avgCharWidth; }
};

// A desktop whose window manager frames every window with a title bar.
class MsgBoxUnderManagerTest : public MsgBoxTest {
protected:
    void SetUp() override {
        // Switched on before the base SetUp starts the window system, and off after the base
        // TearDown ends it, so no window lives through the change.
        headless::UseWindowManager(true);
        MsgBoxTest::SetUp();
    }
    void TearDown() override {
        MsgBoxTest::TearDown();
        headless::UseWindowManager(false);
    }
};

// The newline at the end closes the second line and adds no third, so the text is two font heights
// tall.
const char kUsage[] = "Usage Is:\n    ZOETRA filename.fli\n";

std::string Text(HWND h) {
    char buf[256];
    WinQueryWindowText(h, sizeof buf, buf);
    return buf;
}

}  // namespace

TEST_F(MsgBoxTest, UsageBoxAloneWithItsTextAndOneEnterButton) {
    // Shows that the posted function really ran; otherwise the checks inside it could be skipped
    // unnoticed.
    bool looked = false;
    inLoop([&] {
        looked = true;
        const std::vector<HWND> tops = topLevels();
        ASSERT_EQ(tops.size(), 1u);
        const HWND box = tops[0];
        const auto wins = headless::Windows();
        ASSERT_EQ(wins.size(), 1u);
        EXPECT_TRUE(wins[0].visible);
        EXPECT_EQ(wins[0].title, "ZOETRA - 1.00");
        EXPECT_EQ(wins[0].decor & (drv::DECOR_TITLEBAR | drv::DECOR_DIALOG), drv::DECOR_TITLEBAR | drv::DECOR_DIALOG);
        EXPECT_EQ(WinQueryWindowUShort(box, QWS_ID), 1);
        // Centred on the desktop.
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(box, &swp));
        // The middle of the 640 x 480 screen; one pixel of slack covers the integer halving of odd
        // sizes.
        EXPECT_NEAR(swp.x + swp.cx / 2, 320, 1);
        EXPECT_NEAR(swp.y + swp.cy / 2, 240, 1);
        // The text (two lines high) and a single button, "Enter", with the focus.
        const std::vector<HWND> kids = children(box);
        ASSERT_EQ(kids.size(), 2u);
        EXPECT_TRUE(pm::IsClass(kids[0], WC_STATIC));
        EXPECT_EQ(Text(kids[0]), kUsage);
        SWP st;
        WinQueryWindowPos(kids[0], &st);
        EXPECT_EQ(st.cy, 2 * text::Metrics(text::SystemFont()).height);
        EXPECT_GE(st.cx, text::TextWidth(text::SystemFont(), "    ZOETRA filename.fli"));
        EXPECT_TRUE(pm::IsClass(kids[1], WC_BUTTON));
        EXPECT_EQ(Text(kids[1]), "Enter");
        EXPECT_EQ(WinQueryWindowUShort(kids[1], QWS_ID), MBID_ENTER);
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP, FALSE), kids[1]);
        headless::Key(VK_NEWLINE, '\r');
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, kUsage, "ZOETRA - 1.00", 1, MB_ENTER | MB_SYSTEMMODAL),
              MBID_ENTER);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(topLevels().empty());
    coretest::Pump();
    EXPECT_TRUE(headless::Windows().empty());
}

TEST_F(MsgBoxTest, SystemModalDisablesEveryOtherWindow) {
    // The frames take their resources as they are created, so these must be in place first.
    addMainResources();
    HWND client1, client2;
    const HWND f1 = mainFrame(&client1);
    const HWND f2 = mainFrame(&client2);
    // Both start true so that the checks for a disabled frame cannot pass unless the posted
    // function ran.
    bool f1Enabled = true, f2Enabled = true;
    inLoop([&] {
        f1Enabled = WinIsWindowEnabled(f1) != FALSE;
        f2Enabled = WinIsWindowEnabled(f2) != FALSE;
        coretest::ClickWindow(client1, 10, 10);  // goes nowhere
        headless::Key(0, 'a', drv::MOD_CTRL);    // the box has the focus: no accelerator
        headless::Key(VK_ESC, 0);
    });
    // Drops what creating the frames logged. The posted function has not run yet, so the log then
    // holds only messages from the box's lifetime.
    Log().clear();
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client1, "Text", "Caption", 5, MB_ENTER | MB_SYSTEMMODAL), MBID_ENTER);
    EXPECT_FALSE(f1Enabled);
    EXPECT_FALSE(f2Enabled);
    EXPECT_TRUE(WinIsWindowEnabled(f1));
    EXPECT_TRUE(WinIsWindowEnabled(f2));
    EXPECT_TRUE(Only({WM_BUTTON1DOWN, WM_COMMAND}).empty());

    // Application-modal: only the owner's frame.
    inLoop([&] {
        f1Enabled = WinIsWindowEnabled(f1) != FALSE;
        f2Enabled = WinIsWindowEnabled(f2) != FALSE;
        headless::Key(VK_NEWLINE, '\r');
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client1, "Text", "Caption", 5, MB_OK), MBID_OK);
    EXPECT_FALSE(f1Enabled);
    EXPECT_TRUE(f2Enabled);
}

TEST_F(MsgBoxTest, ButtonSetsAndTheirAnswers) {
    struct Case {
        const char* what;
        USHORT style;
        std::function<void()> input;
        USHORT result;
    } cases[] = {
        {"Enter: Escape answers Enter", MB_ENTER, [] { headless::Key(VK_ESC, 0); }, MBID_ENTER},
        {"Enter: the close control", MB_ENTER, [] { headless::CloseRequest(headless::Windows().back().id); },
         MBID_ENTER},
        {"OK/Cancel: Escape", MB_OKCANCEL, [] { headless::Key(VK_ESC, 0); }, MBID_CANCEL},
        {"OK/Cancel: Tab, Enter", MB_OKCANCEL,
         [] {
             // Tab moves the focus from OK to Cancel, and Enter then presses the focused button.
             headless::Key(VK_TAB, '\t');
             headless::Key(VK_NEWLINE, '\r');
         },
         MBID_CANCEL},
        {"Yes/No: Escape does nothing, n", MB_YESNO,
         [] {
             // This set has no Cancel button for Escape to stand for, so the box stays open and
             // takes the n.
             headless::Key(VK_ESC, 0);
             headless::Key(0, 'n');
         },
         MBID_NO},
        {"Yes/No/Cancel: default second", MB_YESNOCANCEL | MB_DEFBUTTON2, [] { headless::Key(VK_NEWLINE, '\r'); },
         MBID_NO},
        {"Abort/Retry/Ignore: i", MB_ABORTRETRYIGNORE, [] { headless::Key(0, 'i'); }, MBID_IGNORE},
        {"Retry/Cancel: Enter", MB_RETRYCANCEL, [] { headless::Key(VK_NEWLINE, '\r'); }, MBID_RETRY},
    };
    for (const Case& c : cases) {
        inLoop(c.input);
        EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "A question\nof some length", "Q", 1, c.style), c.result)
            << c.what;
        EXPECT_TRUE(topLevels().empty()) << c.what;
    }
}

TEST_F(MsgBoxTest, LongLinesWrapInsideTheDesktop) {
    std::string longText;
    // This makes 410 characters without a newline, so the line breaks have to come from the box.
    for (int i = 0; i < 60; ++i) longText += "word" + std::to_string(i) + " ";
    inLoop([&] {
        const HWND box = topLevels()[0];
        SWP swp;
        WinQueryWindowPos(box, &swp);
        EXPECT_LE(swp.cx, 640);
        EXPECT_GE(swp.x, 0);
        SWP st;
        WinQueryWindowPos(children(box)[0], &st);
        EXPECT_GE(st.cy, 3 * text::Metrics(text::SystemFont()).height);
        headless::Key(VK_NEWLINE, '\r');
    });
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, longText.c_str(), "Long", 1, MB_OK), MBID_OK);
}

TEST_F(MsgBoxTest, DrawsItsDialogBorderOnABareDesktop) {
    const Look look = lookAtUsageBox();
    EXPECT_EQ(look.textX, WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME) + pad());
    EXPECT_NE(look.corner, pm::RgbOf(pm::kDialogBackground));
}

TEST_F(MsgBoxUnderManagerTest, DrawsNoSecondBorderInsideTheManagersFrame) {
    const Look look = lookAtUsageBox();
    EXPECT_EQ(look.textX, pad());
    EXPECT_EQ(look.corner, pm::RgbOf(pm::kDialogBackground));
    // A dialog without a title bar has no frame from the manager: it keeps its border.
    ULONG fl = FCF_DLGBORDER;
    const HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, nullptr, "", 0, NULLHANDLE, 0, nullptr);
    ASSERT_NE(frame, NULLHANDLE);
    RECTL r{0, 0, 100, 100};
    // TRUE turns the frame rectangle into the client rectangle, so the left edge moves from 0 to
    // the width of the border.
    WinCalcFrameRect(frame, &r, TRUE);
    EXPECT_EQ(r.xLeft, WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME));
    WinDestroyWindow(frame);
}
