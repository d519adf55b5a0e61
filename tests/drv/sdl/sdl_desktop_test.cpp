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

#include <X11/Xatom.h>
#include <poll.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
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

// A manager that follows the desktop conventions, played by a connection of
// the test's own: its check window, and, where it answers, the frame
// extents of any window that asks for them (left, right, top, bottom).
class ConventionsManager {
public:
    explicit ConventionsManager(long top) : dpy_(XOpenDisplay(nullptr)) {
        if (!dpy_) return;
        const Window root = DefaultRootWindow(dpy_);
        const Window check = XCreateSimpleWindow(dpy_, root, 0, 0, 1, 1, 0, 0, 0);
        const Atom checkAtom = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
        for (Window w : {root, check})
            XChangeProperty(dpy_, w, checkAtom, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&check), 1);
        XSelectInput(dpy_, root, SubstructureNotifyMask);
        XSync(dpy_, False);
        if (top < 0) return;  // one that does not answer
        answering_ = std::thread([this, top] {
            const Atom request = XInternAtom(dpy_, "_NET_REQUEST_FRAME_EXTENTS", False);
            const Atom extents = XInternAtom(dpy_, "_NET_FRAME_EXTENTS", False);
            while (!stop_) {
                pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
                poll(&p, 1, 20);
                while (XPending(dpy_)) {
                    XEvent ev;
                    XNextEvent(dpy_, &ev);
                    if (ev.type != ClientMessage || ev.xclient.message_type != request) continue;
                    const long v[4] = {2, 2, top, 2};
                    XChangeProperty(dpy_, ev.xclient.window, extents, XA_CARDINAL, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(v), 4);
                    XSync(dpy_, False);  // the server has the answer
                    ++answers_;
                }
            }
        });
    }
    ~ConventionsManager() {
        stop_ = true;
        if (answering_.joinable()) answering_.join();
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }
    // Waits, at most 5 s, until it has answered a question; whether it did.
    // (How soon it answers is the machine's load: a driver that asks counts
    // an answer that the server has by the time it looks.)
    bool answered() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (answers_ == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return answers_ > 0;
    }

private:
    Display* dpy_;
    std::atomic<bool> stop_{false};
    std::atomic<int> answers_{0};
    std::thread answering_;
};

TEST_F(SdlDesktopTest, TheRoomAboveAFrameIsTheManagersInTheScreensPixels) {
    const struct {
        long told;  // the manager's top extent, -1: it does not tell
        const char* scale;
        std::int32_t above;  // in the core's pixels
    } cases[] = {
        {30, "1", 30}, {30, "2", 15}, {31, "2", 16},  // rounded up: the whole bar stays on the screen
        {-1, "1", 24}, {-1, "2", 12},                 // a title bar's usual height, on the screen
    };
    for (const auto& c : cases) {
        setenv("ZOETRA_SCALE", c.scale, 1);
        ConventionsManager manager(c.told);
        ASSERT_TRUE(manager.ok());
        open();
        if (c.told >= 0) {
            ASSERT_TRUE(manager.answered()) << "the manager was not asked for the frame extents";
        }
        EXPECT_EQ(driver_->frameAbove(DECOR_TITLEBAR | DECOR_SYSMENU), c.above) << c.told << " at " << c.scale;
        EXPECT_EQ(driver_->frameAbove(DECOR_DIALOG), 0) << "not framed";
        driver_.reset();
    }
    unsetenv("ZOETRA_SCALE");
    EXPECT_TRUE(gPassedOn.empty());
}

TEST_F(SdlDesktopTest, AManagerThatGoesAwayLeavesTheFocusToTheDriver) {
    auto takeSelection = [](Display* manager) {
        const Window owner = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(manager, XInternAtom(manager, "WM_S0", False), owner, CurrentTime);
        XSync(manager, False);
    };
    Display* manager = XOpenDisplay(nullptr);
    ASSERT_NE(manager, nullptr);
    takeSelection(manager);
    open();
    NativeWindowDesc d{Rect{10, 10, 60, 40}, DECOR_TITLEBAR | DECOR_SYSMENU, "zoetra-focus", 0, true};
    const NativeWindow w = driver_->create(d);
    ASSERT_NE(w, 0u);
    auto pumpUntil = [&](auto pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        Event e;
        while (!pred() && std::chrono::steady_clock::now() < deadline) driver_->waitEvent(&e, 20);
        return pred();
    };
    const std::string id = ShOut("xdotool search --name '^zoetra-focus$' 2>/dev/null");
    const Window xw = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
    ASSERT_NE(xw, 0u);
    auto focus = [&] {
        Window f = None;
        int revert = 0;
        XGetInputFocus(dpy_, &f, &revert);
        return f;
    };
    // The manager gives the window the focus, then dies with it: the focus
    // falls (as with the manager's frame) and comes back to the window. A
    // new manager that goes too: once more.
    for (int round = 0; round < 2; ++round) {
        XSetInputFocus(dpy_, xw, RevertToNone, CurrentTime);
        XSync(dpy_, False);
        EXPECT_TRUE(pumpUntil([&] { return focus() == xw; }));
        Event e;
        for (int k = 0; k < 5; ++k) driver_->waitEvent(&e, 20);  // the driver sees the focus arrive
        XSetInputFocus(dpy_, None, RevertToNone, CurrentTime);
        XCloseDisplay(manager);
        XSync(dpy_, False);
        EXPECT_TRUE(pumpUntil([&] { return focus() == xw; })) << "round " << round << ": focus " << focus();
        manager = XOpenDisplay(nullptr);
        ASSERT_NE(manager, nullptr);
        takeSelection(manager);
        for (int k = 0; k < 5; ++k) driver_->waitEvent(&e, 20);  // it sees the new manager
    }
    driver_->destroy(w);
    driver_.reset();
    XCloseDisplay(manager);
    EXPECT_TRUE(gPassedOn.empty());
}

}  // namespace
