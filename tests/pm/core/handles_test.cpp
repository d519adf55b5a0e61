// Stale and foreign handles give the failure result, never a crash.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "drv_test_support.h"
#include "pm/core/pm_core_fixture.h"

using namespace zoetra::test::pmcore;

namespace {

// Drives the window and graphics calls at their limits and checks that each refusal comes back as
// the call's own failure value, such as FALSE, NULLHANDLE, HBM_ERROR or DEV_ERROR. The tests on
// the desktop fixture share its hab and hmq, and those that destroy either one store a new handle
// or NULLHANDLE in its place. Live objects are made first and the bad call comes second, so that
// the handle or argument under test is the only thing wrong with it. The DriverChoice tests use no
// fixture: they pick a driver through the environment and a test factory, then start and end the
// window system themselves.
class Handles : public Desk {};

// Values that cannot be a live handle: no such kind, or slot 0.
const LHANDLE kJunk[] = {0, 5, 0xFFFFFFFFu, 0x70010001u, 0x30000000u, 0x3FFF0000u, 0xF0010002u};

}  // namespace

// Makes one handle of each kind, uses them while they live, destroys them all, then passes the old
// values to the calls that take them.
TEST_F(Handles, StaleHandlesOfEveryKindAreRefused) {
    const HWND w = topLevel(0, 0, 40, 40);
    const HPS wps = WinGetPS(w);
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{4, 4};
    const HPS mps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    BITMAPINFOHEADER bmih{12, 4, 4, 1, 8};
    const HBITMAP hbm = GpiCreateBitmap(mps, &bmih, 0, nullptr, nullptr);
    ASSERT_TRUE(w && wps && hdc && mps && hbm);
    // The call returns the bitmap selected before, so NULLHANDLE here means the space had none.
    ASSERT_EQ(GpiSetBitmap(mps, hbm), NULLHANDLE);

    // A selected bitmap cannot go; a space on a context that has one cannot be made.
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    EXPECT_EQ(GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC), NULLHANDLE);
    // Getting hbm back shows that the refused delete above left it selected. Deselecting it is
    // what lets the delete below succeed.
    EXPECT_EQ(GpiSetBitmap(mps, NULLHANDLE), hbm);

    // Goes from the dependent object to the one it rests on: bitmap, then its space, then the
    // device context.
    ASSERT_TRUE(GpiDeleteBitmap(hbm));
    ASSERT_TRUE(GpiDestroyPS(mps));
    ASSERT_EQ(DevCloseDC(hdc), DEV_OK);
    ASSERT_TRUE(WinDestroyWindow(w));  // takes its presentation space with it

    RECTL r{0, 0, 4, 4};
    POINTL pt{0, 0};
    BYTE bits[16] = {};
    // 12 header bytes and 256 entries of 3 bytes, 780 in all. The table and the 16 bytes of bits
    // (4 rows of 4) are well formed, so the GpiSetBitmapBits call below can only fail because of
    // its stale space.
    std::vector<BYTE> table(12 + 3 * 256);
    BITMAPINFOHEADER h{12, 4, 4, 1, 8};
    std::memcpy(table.data(), &h, sizeof h);
    auto* info = reinterpret_cast<PBITMAPINFO>(table.data());

    EXPECT_EQ(WinSendMsg(w, WM_USER, nullptr, nullptr), nullptr);
    EXPECT_FALSE(WinPostMsg(w, WM_USER, nullptr, nullptr));
    EXPECT_FALSE(WinSetWindowPtr(w, 4, &r));
    EXPECT_EQ(WinQueryWindowPtr(w, 4), nullptr);
    EXPECT_FALSE(WinSetWindowText(w, "x"));
    EXPECT_FALSE(WinInvalidateRect(w, nullptr, FALSE));
    EXPECT_EQ(WinGetPS(w), NULLHANDLE);
    EXPECT_EQ(WinBeginPaint(w, NULLHANDLE, &r), NULLHANDLE);
    EXPECT_FALSE(WinSetWindowPos(w, NULLHANDLE, 0, 0, 1, 1, SWP_SIZE));
    EXPECT_FALSE(WinQueryWindowRect(w, &r));
    EXPECT_FALSE(WinFillRect(wps, &r, CLR_RED));
    EXPECT_FALSE(WinReleasePS(wps));
    EXPECT_FALSE(WinDrawBitmap(wps, hbm, nullptr, &pt, 0, 0, DBM_NORMAL));
    EXPECT_EQ(GpiSetBitmapBits(mps, 0, 4, bits, info), GPI_ALTERROR);
    EXPECT_EQ(GpiSetBitmap(mps, NULLHANDLE), HBM_ERROR);
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    EXPECT_FALSE(GpiDestroyPS(mps));
    EXPECT_EQ(DevCloseDC(hdc), DEV_ERROR);
    EXPECT_EQ(GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC), NULLHANDLE);
}

// Here the objects stay alive throughout, so a refusal comes from the kind of the handle and not
// from its age.
TEST_F(Handles, HandlesOfAnotherKindOrJunkAreRefused) {
    const HWND w = topLevel(0, 0, 40, 40);
    const HPS wps = WinGetPS(w);
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{4, 4};
    const HPS mps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    BITMAPINFOHEADER bmih{12, 4, 4, 1, 8};
    const HBITMAP hbm = GpiCreateBitmap(mps, &bmih, 0, nullptr, nullptr);
    RECTL r{0, 0, 4, 4};
    POINTL pt{0, 0};

    // One kind for another.
    EXPECT_EQ(WinSendMsg(wps, WM_USER, nullptr, nullptr), nullptr);
    EXPECT_FALSE(WinDestroyWindow(hbm));
    EXPECT_FALSE(WinReleasePS(w));
    EXPECT_FALSE(WinFillRect(hbm, &r, CLR_RED));
    EXPECT_FALSE(WinDrawBitmap(wps, mps, nullptr, &pt, 0, 0, DBM_NORMAL));
    EXPECT_EQ(GpiSetBitmap(mps, hdc), HBM_ERROR);
    EXPECT_EQ(GpiSetBitmap(wps, hbm), HBM_ERROR);  // window spaces take no bitmap
    EXPECT_FALSE(GpiDestroyPS(wps));               // nor are they destroyed that way
    EXPECT_EQ(DevCloseDC(mps), DEV_ERROR);
    // The next three swap window, anchor and queue for one another. hab and hmq must survive the
    // refused calls, since the fixture still holds them and hab is used again below.
    EXPECT_EQ(WinCreateMsgQueue(w, 0), NULLHANDLE);
    EXPECT_FALSE(WinDestroyMsgQueue(hab));
    EXPECT_FALSE(WinTerminate(hmq));

    // Each call gets one junk handle, and its other handles are live or legitimately null.
    for (LHANDLE j : kJunk) {
        EXPECT_FALSE(WinIsWindow(hab, j)) << std::hex << j;
        EXPECT_EQ(WinSendMsg(j, WM_USER, nullptr, nullptr), nullptr);
        EXPECT_FALSE(WinFillRect(j, &r, CLR_RED));
        EXPECT_FALSE(WinDrawBitmap(wps, j, nullptr, &pt, 0, 0, DBM_NORMAL));
        EXPECT_FALSE(GpiDeleteBitmap(j));
        EXPECT_EQ(DevOpenDC(j, OD_MEMORY, "*", 0, nullptr, NULLHANDLE), NULLHANDLE);
        EXPECT_EQ(WinCreateWindow(j, kClass, "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr), NULLHANDLE);
    }
    EXPECT_EQ(
        WinCreateWindow(HWND_DESKTOP, "no such class", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr),
        NULLHANDLE);
    EXPECT_EQ(DevOpenDC(hab, OD_DIRECT, "*", 0, nullptr, NULLHANDLE), NULLHANDLE);  // memory contexts only

    // The bitmap was never selected, as both GpiSetBitmap calls above were refused, so it can go
    // before its space.
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(mps);
    DevCloseDC(hdc);
    WinReleasePS(wps);
}

// Bitmaps are bounded by their pixel count, not by a side: the far corner of
// each shape (API row cy - 1 is the last row of the bits) lands in the window.
TEST_F(Handles, BitmapsOfAnyShapeUpTo65535PixelsDraw) {
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{4, 4};
    const HPS mps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    std::vector<BYTE> table(12 + 3 * 256, 0);
    // An entry is blue, green, red, so the + 1 picks green. Every other entry stays black.
    table[12 + 3 * 7 + 1] = 0xCD;  // index 7 is green 0xCD
    const HWND w = topLevel(0, 0, 10, 10);
    // Lets the first WM_PAINT pass, which would otherwise paint over the bitmaps drawn below.
    pump();
    const HPS wps = WinGetPS(w);
    // 255 x 257 is 65535 as well, so the limit is also reached with neither side long.
    const struct {
        USHORT cx, cy;
    } shapes[] = {{16385, 1}, {1, 16385}, {2, 20000}, {20000, 2}, {65535, 1}, {1, 65535}, {255, 257}};
    for (const auto& sh : shapes) {
        BITMAPINFOHEADER h{12, sh.cx, sh.cy, 1, 8};
        // Rewrites only the 12 header bytes for the new shape; the colours behind them stay.
        std::memcpy(table.data(), &h, sizeof h);
        std::vector<BYTE> bits(static_cast<std::size_t>(sh.cx) * sh.cy, 0);
        // Rows follow each other without padding, so the last byte is column cx - 1 of row cy - 1.
        // All other pixels have index 0, black, so a copy that is off by one cannot show green at
        // the place checked.
        bits.back() = 7;
        const HBITMAP hbm =
            GpiCreateBitmap(mps, &h, CBM_INIT, bits.data(), reinterpret_cast<PBITMAPINFO>(table.data()));
        ASSERT_NE(hbm, GPI_ERROR) << sh.cx << " x " << sh.cy;
        // Shifts the bitmap so that its far corner falls on (3, 4). For 16385 x 1 the origin is
        // (-16381, 4), and column 16384 lands at 3; the part left of the window is clipped.
        POINTL pt{3 - (sh.cx - 1), 4 - (sh.cy - 1)};
        EXPECT_TRUE(WinDrawBitmap(wps, hbm, nullptr, &pt, 0, 0, DBM_NORMAL));
        pump();
        std::uint32_t rgb = 0;
        EXPECT_TRUE(zoetra::pm::test::PixelAt(w, 3, 4, &rgb));
        EXPECT_EQ(rgb, 0x00CD00u) << sh.cx << " x " << sh.cy;
        GpiDeleteBitmap(hbm);
    }
    WinReleasePS(wps);
    GpiDestroyPS(mps);
    DevCloseDC(hdc);
}

TEST_F(Handles, BadBitmapRequestsAreRefused) {
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{4, 4};
    const HPS mps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    struct Case {
        BITMAPINFOHEADER h;
        const char* why;
    } cases[] = {
        {{16, 4, 4, 1, 8}, "header size"}, {{12, 0, 4, 1, 8}, "no width"}, {{12, 4, 0, 1, 8}, "no height"},
        {{12, 4, 4, 2, 8}, "two planes"},  {{12, 4, 4, 1, 7}, "7 bits"},   {{12, 65535, 65535, 1, 8}, "too large"},
    };
    // Each case departs from the good header {12, 4, 4, 1, 8} in one respect, named in why and
    // printed if the case fails.
    for (const Case& c : cases) {
        // The call takes a pointer to a header it may write, so it gets a copy of the const case.
        BITMAPINFOHEADER h = c.h;
        EXPECT_EQ(GpiCreateBitmap(mps, &h, 0, nullptr, nullptr), GPI_ERROR) << c.why;
    }
    BITMAPINFOHEADER ok{12, 4, 4, 1, 8};
    EXPECT_EQ(GpiCreateBitmap(mps, nullptr, 0, nullptr, nullptr), GPI_ERROR);
    EXPECT_EQ(GpiCreateBitmap(mps, &ok, CBM_INIT, nullptr, nullptr), GPI_ERROR);  // no data to start from
    // With initial data: the pixels are there at once.
    std::vector<BYTE> table(12 + 3 * 256, 0);
    std::memcpy(table.data(), &ok, sizeof ok);
    table[12 + 3 * 7 + 2] = 0xAB;  // index 7 is red 0xAB
    BYTE bits[16];
    std::memset(bits, 7, sizeof bits);
    const HBITMAP hbm = GpiCreateBitmap(mps, &ok, CBM_INIT, bits, reinterpret_cast<PBITMAPINFO>(table.data()));
    ASSERT_NE(hbm, GPI_ERROR);
    const HWND w = topLevel(0, 0, 10, 10);
    pump();
    const HPS wps = WinGetPS(w);
    POINTL pt{0, 0};
    ASSERT_TRUE(WinDrawBitmap(wps, hbm, nullptr, &pt, 0, 0, DBM_NORMAL));
    EXPECT_FALSE(WinDrawBitmap(wps, hbm, nullptr, nullptr, 0, 0, DBM_NORMAL));  // no destination
    pump();
    std::uint32_t rgb = 0;
    // (3, 3) is the upper-right pixel of the 4 x 4 bitmap drawn at (0, 0), so the whole copy has
    // to have arrived.
    ASSERT_TRUE(zoetra::pm::test::PixelAt(w, 3, 3, &rgb));
    EXPECT_EQ(rgb, 0xAB0000u);
    WinReleasePS(wps);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(mps);
    DevCloseDC(hdc);
}

// The window is left alive on purpose: ending the window system has to make its handle stale too.
TEST_F(Handles, HandlesStayStaleAcrossARestartOfTheWindowSystem) {
    const HWND w = topLevel(0, 0, 10, 10);
    ASSERT_TRUE(WinDestroyMsgQueue(hmq));
    ASSERT_TRUE(WinTerminate(hab));
    // Stored in the fixture's members, so that whatever uses them later gets the live pair.
    hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    // Classes are registered anew after the restart, before a window of that class can be made.
    ASSERT_TRUE(WinRegisterClass(hab, kClass, RecordingProc, 0, 8));
    const HWND fresh = topLevel(0, 0, 10, 10);
    // Both are the first window this test makes after a start. If handle values began again from
    // the same point, the old handle would name the new window.
    EXPECT_NE(fresh, w);
    EXPECT_FALSE(WinIsWindow(hab, w));
    EXPECT_EQ(WinSendMsg(w, WM_USER, nullptr, nullptr), nullptr);
}

TEST_F(Handles, OneAnchorAndOneQueuePerThreadAndWindowsNeedAQueue) {
    // The fixture has already given this thread its anchor and queue, so a second of either is
    // refused.
    EXPECT_EQ(WinInitialize(0), NULLHANDLE);
    EXPECT_EQ(WinCreateMsgQueue(hab, 0), NULLHANDLE);
    ASSERT_TRUE(WinDestroyMsgQueue(hmq));
    hmq = NULLHANDLE;
    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, kClass, "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr),
              NULLHANDLE);
    QMSG q;
    EXPECT_FALSE(WinGetMsg(hab, &q, NULLHANDLE, 0, 0));  // no queue: returns at once
}

namespace {

// Restores an environment variable when it goes.
class EnvGuard {
public:
    // Copies the value, because a later setenv or unsetenv may invalidate what getenv returned.
    // The name is kept as a pointer only and has to outlive the guard, as a string literal does.
    explicit EnvGuard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (had_) value_ = v;
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Tells a variable that was unset from one set to an empty string, so that each is restored as
    // it was.
    bool had_ = false;
    std::string value_;
};

// Shows that one WinInitialize asks the factory for exactly one driver.
int g_made = 0;
zoetra::drv::Driver* CountingFactory() {
    ++g_made;
    return zoetra::drv::CreateHeadlessDriver();
}

}  // namespace

TEST(DriverChoice, TheEnvironmentNamesTheDriverAndThereIsNoSilentFallback) {
    EnvGuard a("ZOETRA_DISPLAY"), b("DISPLAY"), c("WAYLAND_DISPLAY");
    // Hides any display of the session running the tests, so that the first start below finds
    // none. The guards put the variables back even when an ASSERT leaves early.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    unsetenv("ZOETRA_DISPLAY");
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinInitialize(0), NULLHANDLE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("needs a display"), std::string::npos);

    setenv("ZOETRA_DISPLAY", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinInitialize(0), NULLHANDLE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no-such-driver"), std::string::npos);

    zoetra::drv::SetTestDriver(CountingFactory);
    setenv("ZOETRA_DISPLAY", "test", 1);
    const HAB hab = WinInitialize(0);
    // The factory is needed only during WinInitialize. It is cleared before the ASSERT so that a
    // failure does not leave it set for later tests.
    zoetra::drv::SetTestDriver(nullptr);
    ASSERT_NE(hab, NULLHANDLE);
    EXPECT_EQ(g_made, 1);
    EXPECT_TRUE(zoetra::drv::headless::Active());
    EXPECT_TRUE(WinTerminate(hab));
    EXPECT_FALSE(zoetra::drv::headless::Active());
}

namespace {

// A driver writes only what its display has: this one has a desktop of
// 320 x 200 and nothing else. Its wait is the default one, cut to 5 s so that
// a wake-up that never comes fails the test instead of holding it.
class DesktopOnlyDriver : public zoetra::drv::Driver {
public:
    void desktopSize(std::int32_t* pcx, std::int32_t* pcy) override {
        *pcx = 320;
        *pcy = 200;
    }
    // A negative timeout becomes 5000 ms; zero and positive ones pass through unchanged.
    bool waitEvent(zoetra::drv::Event* pev, std::int32_t timeoutMs) override {
        return Driver::waitEvent(pev, timeoutMs < 0 ? 5000 : timeoutMs);
    }
};
zoetra::drv::Driver* DesktopOnlyFactory() { return new DesktopOnlyDriver(); }

MRESULT PlainProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

}  // namespace

TEST(DriverChoice, ADriverOfADesktopAloneCarriesTheCore) {
    EnvGuard a("ZOETRA_DISPLAY");
    zoetra::drv::SetTestDriver(DesktopOnlyFactory);
    setenv("ZOETRA_DISPLAY", "test", 1);
    const HAB hab = WinInitialize(0);
    zoetra::drv::SetTestDriver(nullptr);
    ASSERT_NE(hab, NULLHANDLE);
    const HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 320);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 200);
    ASSERT_TRUE(WinRegisterClass(hab, "Plain", PlainProc, 0, 0));
    const HWND w = WinCreateWindow(HWND_DESKTOP, "Plain", "", WS_VISIBLE, 10, 10, 50, 40, NULLHANDLE, HWND_TOP, 0,
                                   nullptr, nullptr);
    ASSERT_NE(w, NULLHANDLE);  // no native window for it, and none needed
    HPS hps = WinGetPS(w);
    RECTL r{0, 0, 50, 40};
    EXPECT_TRUE(WinFillRect(hps, &r, CLR_RED));
    WinReleasePS(hps);

    // The message loop waits in the driver's default wait; a post from
    // another thread wakes it.
    const auto start = std::chrono::steady_clock::now();
    // The thread has neither anchor nor queue of its own; the message finds its queue through the
    // window. The 20 ms give the main thread time to enter the wait first.
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WinPostMsg(w, WM_USER + 7, nullptr, nullptr);
    });
    // Zeroed, so that the checks after the loop read a defined value.
    QMSG q{};
    BOOL got = FALSE;
    // Ends on the posted message or when WinGetMsg returns FALSE, which is why got and q.msg are
    // both checked below.
    while ((got = WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) && q.msg != WM_USER + 7)
        WinDispatchMsg(hab, &q);  // the window's first WM_PAINT comes before it
    // The thread refers to w by reference, so it is joined before the window is destroyed.
    poster.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(q.msg, WM_USER + 7);
    // The wait is cut at 5 s, so a message found only after that timeout would exceed 4 s and fail
    // here, even though it did arrive.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "the post did not wake the wait";

    EXPECT_TRUE(WinDestroyWindow(w));
    EXPECT_TRUE(WinDestroyMsgQueue(hmq));
    EXPECT_TRUE(WinTerminate(hab));
}
