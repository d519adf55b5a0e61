// WinDrawText: what a call uses up, alignment, clipping, erasing, mnemonics
// and tabs, seen in the presented pixels.
#include "pm/controls/pm_controls_fixture.h"

using namespace zoetra::test::pmcontrols;
namespace text = zoetra::text;

namespace {

// Gives each test a fresh 200 by 100 window that paints itself white, so pixels of another colour
// come from the test's own drawing. The fixture holds one presentation space for the window, the
// tests draw through it with WinDrawText, and ink() reads the native picture back as a bounding
// box. Drawings pile up on the canvas, so a test calls clear() before it measures the next one.
MRESULT CanvasProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_PAINT) {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, CLR_WHITE);
        WinEndPaint(hps);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A bounding box in API coordinates (y up), edges inclusive.
struct Box {
    // While this is false the four edges are just zeros, so check empty() before relying on them.
    bool any = false;
    int left = 0, right = 0, top = 0, bottom = 0;
    bool empty() const { return !any; }
    void add(int x, int y) {
        if (!any) {
            left = right = x;
            top = bottom = y;
            any = true;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        // With y pointing up, the top edge is the largest y and the bottom edge the smallest.
        top = std::max(top, y);
        bottom = std::min(bottom, y);
    }
};

class DrawTextTest : public PmTest {
protected:
    void SetUp() override {
        PmTest::SetUp();
        ASSERT_TRUE(WinRegisterClass(hab, "TEST CANVAS", CanvasProc, 0, 0));
        hwnd = WinCreateWindow(HWND_DESKTOP, "TEST CANVAS", nullptr, WS_VISIBLE, 0, 0, 200, 100, NULLHANDLE, HWND_TOP,
                               0, nullptr, nullptr);
        ASSERT_NE(hwnd, NULLHANDLE);
        // Lets the window's first white paint happen now; left pending, it would run in ink()'s
        // pump and wipe out the text under test.
        coretest::Pump();
        hps = WinGetPS(hwnd);
    }
    void TearDown() override {
        WinReleasePS(hps);
        PmTest::TearDown();
    }
    void clear() {
        RECTL all{0, 0, 200, 100};
        WinFillRect(hps, &all, CLR_WHITE);
    }
    // Presented pixels that are not white, in API coordinates.
    Box ink(std::uint32_t* pCount = nullptr, std::uint32_t want = 0xFFFFFFFFu) {
        coretest::Pump();
        headless::Capture pic;
        EXPECT_TRUE(headless::WindowPicture(coretest::NativeOf(hwnd), &pic));
        Box b;
        std::uint32_t n = 0;
        for (int y = 0; y < pic.cy; ++y)
            for (int x = 0; x < pic.cx; ++x) {
                const std::uint32_t px = pic.at(x, y);
                // The default value of want stands for "anything but white"; any other value must
                // match the pixel exactly.
                if (want == 0xFFFFFFFFu ? px == 0xFFFFFFu : px != want) continue;
                // Picture rows count down from the top, so in a picture 100 high row 0 becomes y
                // 99.
                b.add(x, pic.cy - 1 - y);
                ++n;
            }
        if (pCount) *pCount = n;
        return b;
    }
    HWND hwnd = NULLHANDLE;
    HPS hps = NULLHANDLE;
};

}  // namespace

TEST_F(DrawTextTest, UsesUpOneLineAtATime) {
    // Measured rather than fixed, so the break falls after "beta" whatever the font: 10 characters
    // plus the space after them make the 11 used. Line ends count too: "Line one" and its newline
    // use 9.
    const LONG wAlphaBeta = text::TextWidth(text::SystemFont(), "alpha beta");
    struct Case {
        const char* text;
        SHORT cch;
        LONG width;
        USHORT flags;
        SHORT used;
    } cases[] = {
        {"Hello", -1, 190, 0, 5},
        {"Hello", 3, 190, 0, 3},
        {"Line one\nLine two", -1, 190, 0, 9},
        {"a\r\nb", -1, 190, 0, 3},
        {"\nafter an empty line", -1, 190, 0, 1},
        {"alpha beta gamma", -1, wAlphaBeta + 2, DT_WORDBREAK, 11},
        {"alpha beta gamma", -1, wAlphaBeta + 2, 0, 16},  // no break: clipped
        {"unbreakablewordthatistoolong", -1, 20, DT_WORDBREAK, 28},
        {"fits\nnext", -1, 190, DT_WORDBREAK, 5},
        {"", -1, 190, 0, 0},
    };
    for (const Case& c : cases) {
        RECTL r{5, 5, 5 + c.width, 95};
        EXPECT_EQ(WinDrawText(hps, c.cch, c.text, &r, CLR_BLACK, CLR_WHITE, c.flags), c.used) << c.text;
    }
    EXPECT_EQ(WinDrawText(hps, -1, nullptr, nullptr, CLR_BLACK, CLR_WHITE, 0), 0);
}

TEST_F(DrawTextTest, AlignsClipsAndErases) {
    const text::FontMetrics& m = text::Metrics(text::SystemFont());
    RECTL r{20, 10, 180, 90};
    WinDrawText(hps, -1, "Mm", &r, CLR_BLACK, CLR_WHITE, DT_CENTER | DT_VCENTER);
    Box b = ink();
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR((b.left + b.right) / 2.0, 100, 2);
    // Capitals and small letters do not fill the font's full height evenly, hence the loose
    // vertical tolerance.
    EXPECT_NEAR((b.bottom + b.top) / 2.0, 50, m.height / 2 + 1);

    clear();
    WinDrawText(hps, -1, "Mm", &r, CLR_BLACK, CLR_WHITE, DT_RIGHT | DT_BOTTOM);
    b = ink();
    // The right edge of a rectangle is exclusive, so the last column inside 180 is 179.
    EXPECT_NEAR(b.right, 179, 2);
    // "Mm" has no descenders, so its lowest ink sits on the baseline, one descent above the
    // rectangle's bottom.
    EXPECT_GE(b.bottom, 10 + m.descent - 2);
    EXPECT_LE(b.bottom, 10 + m.descent + 2);

    clear();
    WinDrawText(hps, -1, "Mm", &r, CLR_BLACK, CLR_WHITE, DT_LEFT | DT_TOP);
    b = ink();
    EXPECT_NEAR(b.left, 20, 2);
    EXPECT_LE(b.top, 89);
    EXPECT_GE(b.top, 89 - (m.ascent - m.ascent / 2));

    // Clipped to the rectangle.
    clear();
    RECTL narrow{50, 40, 70, 60};
    WinDrawText(hps, -1, "A long line that runs far past the rectangle", &narrow, CLR_BLACK, CLR_WHITE, 0);
    b = ink();
    ASSERT_FALSE(b.empty());
    EXPECT_GE(b.left, 50);
    EXPECT_LE(b.right, 69);
    EXPECT_GE(b.bottom, 40);
    EXPECT_LE(b.top, 59);

    // DT_ERASERECT fills the rectangle in the background colour.
    clear();
    std::uint32_t n = 0;
    // A count of 0 draws no text, so every red pixel comes from the erase: 20 by 20, or 400.
    WinDrawText(hps, 0, "", &narrow, CLR_BLACK, CLR_RED, DT_ERASERECT);
    b = ink(&n, 0xFF0000u);
    EXPECT_EQ(n, 20u * 20u);
    EXPECT_EQ(b.left, 50);
    EXPECT_EQ(b.top, 59);
}

TEST_F(DrawTextTest, MnemonicIsUnderlinedAndTabsAdvanceToColumns) {
    const text::FontMetrics& m = text::Metrics(text::SystemFont());
    RECTL r{10, 30, 190, 30 + m.height};
    WinDrawText(hps, -1, "File", &r, CLR_BLACK, CLR_WHITE, DT_MNEMONIC);
    const Box plain = ink();
    clear();
    WinDrawText(hps, -1, "~File", &r, CLR_BLACK, CLR_WHITE, DT_MNEMONIC);
    const Box marked = ink();
    // Same width ("~" is not drawn), the underline below the baseline.
    EXPECT_NEAR(marked.left, plain.left, 1);
    EXPECT_NEAR(marked.right, plain.right, 1);
    // "File" has no descenders either, so lower ink can only be the underline.
    EXPECT_LT(marked.bottom, plain.bottom);
    // Without DT_MNEMONIC the "~" is text like any other.
    clear();
    WinDrawText(hps, -1, "~File", &r, CLR_BLACK, CLR_WHITE, 0);
    EXPECT_GT(ink().right, plain.right);

    clear();
    WinDrawText(hps, -1, "\tX", &r, CLR_BLACK, CLR_WHITE, 0);
    const Box tabbed = ink();
    // The first tab stop lies eight average character widths from the rectangle's left edge, not
    // the window's; with a width of 6 that is 10 + 48 = 58.
    EXPECT_GE(tabbed.left, 10 + 8 * m.avgCharWidth);
    EXPECT_LE(tabbed.left, 10 + 8 * m.avgCharWidth + 2);
}
