// The SDL driver on an X desktop shared with a window manager: which errors
// of a race with the manager it survives, and which managers it recognises
// (one that names no check window, as twm, included). A private Xvfb; the
// "manager" is this test holding what a manager holds.
#include <gtest/gtest.h>

#include "drv/driver.h"
#include "drv_sdl_support.h"
#include "sdl_desktop.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace zoetra::drv;
using namespace zoetra::test::drvsdl;

namespace {

// Request codes of the core protocol.
constexpr int kXConfigureWindow = 12;
constexpr int kXCirculateWindow = 13;
constexpr int kXGetGeometry = 14;
constexpr int kXSendEvent = 25;
constexpr int kXSetInputFocus = 42;
constexpr int kXGetImage = 73;

// The handler in place before the driver's: the errors that the driver
// passes on arrive here (and the process goes on, where Xlib's default one
// would end it).
std::vector<XErrorEvent> gPassedOn;
int RecordError(Display*, XErrorEvent* e) {
    gPassedOn.push_back(*e);
    return 0;
}
const bool gRecording = (XSetErrorHandler(&RecordError), true);

TEST(SdlDesktopRule, ErrorsOfARaceWithTheManagerAreSurvivable) {
    const struct {
        int error, request;
        bool survivable;
    } cases[] = {
        {BadMatch, kXSetInputFocus, true},  // the window is not viewable (yet)
        {BadWindow, kXSetInputFocus, true},
        {BadMatch, kXConfigureWindow, true},  // stacking beside a sibling the manager took away
        {BadWindow, kXConfigureWindow, true},
        {BadWindow, kXCirculateWindow, true},
        {BadWindow, kXSendEvent, true},  // the late wake-up
        {BadValue, kXSetInputFocus, false},
        {BadAccess, kXConfigureWindow, false},
        {BadMatch, kXSendEvent, false},
        {BadWindow, kXGetGeometry, false},
        {BadMatch, kXGetImage, false},
        {BadAlloc, kXSetInputFocus, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl::SurvivableXError(c.error, c.request), c.survivable)
            << "error " << c.error << " on request " << c.request;
    }
}

class SdlDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gRecording);
        ASSERT_TRUE(server_.start(1024, 768)) << "Xvfb did not start";
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
        gPassedOn.clear();
    }
    void TearDown() override {
        driver_.reset();
        if (dpy_) XCloseDisplay(dpy_);
        server_.stop();
    }
    void open() {
        driver_.reset(CreateSdlDriver());
        ASSERT_NE(driver_, nullptr);
    }

    Xvfb server_;
    Display* dpy_ = nullptr;
    std::unique_ptr<Driver> driver_;
};

TEST_F(SdlDesktopTest, AFocusRequestThatCannotBeMetEndsNothing) {
    open();
    // A window that is not shown (as one that a manager has not framed yet)
    // cannot take the focus: the driver does not ask for it.
    NativeWindowDesc d{Rect{10, 10, 50, 40}, DECOR_TITLEBAR | DECOR_SYSMENU, "hidden", 0, false};
    const NativeWindow w = driver_->create(d);
    ASSERT_NE(w, 0u);
    driver_->raise(w);
    Event e;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (driver_->waitEvent(&e, 100) && std::chrono::steady_clock::now() < deadline) {}
    EXPECT_TRUE(gPassedOn.empty());

    // The race itself: the window went away between the look and the request.
    // The errors it earns are dropped; any other still reaches the handler
    // there was before.
    const Window gone = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(dpy_, gone);
    const Window unmapped = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    XSetInputFocus(dpy_, unmapped, RevertToParent, CurrentTime);  // BadMatch
    XSetInputFocus(dpy_, gone, RevertToParent, CurrentTime);      // BadWindow
    XRaiseWindow(dpy_, gone);                                     // BadWindow
    XSync(dpy_, False);
    EXPECT_TRUE(gPassedOn.empty());
    XMoveWindow(dpy_, gone, 5, 5);  // a move, not stacking: still X_ConfigureWindow, dropped too
    Window root;
    int x, y;
    unsigned cx, cy, border, depth;
    XGetGeometry(dpy_, gone, &root, &x, &y, &cx, &cy, &border, &depth);  // BadDrawable, passed on
    XSync(dpy_, False);
    ASSERT_EQ(gPassedOn.size(), 1u);
    EXPECT_EQ(gPassedOn[0].request_code, kXGetGeometry);
}

// What a window manager holds, taken by this test's own connection.
enum class Holds { Nothing, Selection, Redirect };

TEST_F(SdlDesktopTest, AManagerWithoutACheckWindowIsOneToo) {
    for (const Holds holds : {Holds::Nothing, Holds::Selection, Holds::Redirect}) {
        Display* manager = XOpenDisplay(nullptr);
        ASSERT_NE(manager, nullptr);
        const Window root = DefaultRootWindow(manager);
        if (holds == Holds::Selection) {
            const Window owner = XCreateSimpleWindow(manager, root, 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(manager, XInternAtom(manager, "WM_S0", False), owner, CurrentTime);
        } else if (holds == Holds::Redirect) {
            XSelectInput(manager, root, SubstructureRedirectMask);
        }
        XSync(manager, False);
        open();
        const bool managed = holds != Holds::Nothing;
        // Such a manager frames every window, whatever its decorations.
        EXPECT_EQ(driver_->framesWindow(DECOR_TITLEBAR | DECOR_SYSMENU), managed) << static_cast<int>(holds);
        EXPECT_EQ(driver_->framesWindow(DECOR_DIALOG), managed) << static_cast<int>(holds);
        driver_.reset();
        XCloseDisplay(manager);
    }
    EXPECT_TRUE(gPassedOn.empty());
}

}  // namespace
