// The SDL display driver on a private Xvfb without a window manager: pictures
// read back from the X server, window properties, input through xdotool.
#include <gtest/gtest.h>

#include "api/win.h"
#include "drv/driver.h"
#include "drv_sdl_support.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zoetra::drv;
using namespace zoetra::test::drvsdl;

namespace {

using Clock = std::chrono::steady_clock;

// A picture in memory with its rows packed, so the pitch handed to the driver equals cx, counted
// in pixels.
struct TestSurface {
    int cx, cy;
    std::vector<std::uint32_t> px;
    TestSurface(int w, int h, std::uint32_t rgb) : cx(w), cy(h), px(static_cast<size_t>(w) * h, rgb) {}
    std::uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * cx + x]; }
    // The view borrows px and must not outlive the surface. A temporary surface in a present() or
    // show() call lasts until that call has returned.
    SurfaceView view() const { return SurfaceView{px.data(), cx, cy, cx}; }
};

// A screen position, not a window one, with the exact colour expected there.
struct Spot {
    int x, y;
    std::uint32_t rgb;
};

class SdlDriverTest : public ::testing::Test {
protected:
    // The server comes first because it sets DISPLAY, which both XOpenDisplay(nullptr) and SDL
    // read. dpy_ is a connection apart from the driver's, so what it reads is what has really
    // reached the server.
    void SetUp() override {
        ASSERT_TRUE(server_.start(1024, 768)) << "Xvfb did not start";
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
        // Window managers create this atom; SDL writes Motif hints only when it exists.
        XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
        XSync(dpy_, False);
        driver_.reset(CreateSdlDriver());
        ASSERT_NE(driver_, nullptr);
    }
    // The clients go before the server: Xlib ends the process when a connection breaks under it.
    // This also runs after a failed SetUp, hence the check of dpy_.
    void TearDown() override {
        driver_.reset();
        if (dpy_) XCloseDisplay(dpy_);
        server_.stop();
    }

    // The defaults give a visible, framed window of fixed size without an owner. With no window
    // manager to move or frame it, its picture starts exactly at x, y on the screen.
    NativeWindow make(int x, int y, int cx, int cy, const char* title,
                      std::uint32_t decor = DECOR_TITLEBAR | DECOR_SYSMENU | DECOR_MINIMIZE | DECOR_BORDER,
                      NativeWindow owner = 0, bool visible = true) {
        NativeWindowDesc d{Rect{x, y, cx, cy}, decor, title, owner, visible};
        return driver_->create(d);
    }

    void checkPictures();
    void checkImposedSize(bool fillsFixedSize);

    // Presents damage of a window's picture, which the test then keeps as
    // the core keeps its surface.
    void show(NativeWindow w, const TestSurface& p, Rect damage) {
        pictures_.insert_or_assign(w, p);
        driver_->present(w, p.view(), damage);
        driver_->commit();
    }

    // An event as the core takes it: an exposure presents the whole picture
    // kept for the window again.
    void handle(const Event& e) {
        if (e.kind != Event::EXPOSE) return;
        std::unique_lock<std::mutex> g;
        if (surfaceLock_) g = std::unique_lock<std::mutex>(*surfaceLock_);
        auto it = pictures_.find(e.window);
        if (it == pictures_.end()) return;
        driver_->present(e.window, it->second.view(), Rect{0, 0, it->second.cx, it->second.cy});
        driver_->commit();
    }

    // Handles events until the screen shows every spot, or fails after a
    // generous time.
    ::testing::AssertionResult screenShows(const std::vector<Spot>& spots) {
        Screenshot shot;
        std::string why = "no screenshot";
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        do {
            Event e;
            while (driver_->waitEvent(&e, 0)) handle(e);
            if (!TakeScreenshot(&shot)) continue;
            why.clear();
            for (const Spot& s : spots) {
                if (s.x < 0 || s.y < 0 || s.x >= shot.cx || s.y >= shot.cy) return ::testing::AssertionFailure();
                if (shot.at(s.x, s.y) != s.rgb) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "(%d,%d) is %06x, not %06x; ", s.x, s.y, shot.at(s.x, s.y), s.rgb);
                    why += buf;
                }
            }
            if (why.empty()) return ::testing::AssertionSuccess();
            if (driver_->waitEvent(&e, 50)) handle(e);
        } while (Clock::now() < deadline);
        return ::testing::AssertionFailure() << why;
    }

    // The first event that matches, within a generous time.
    bool waitFor(const std::function<bool(const Event&)>& match, Event* out = nullptr, int seconds = 10) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline) {
            Event e;
            if (!driver_->waitEvent(&e, 100)) continue;
            handle(e);
            if (match(e)) {
                if (out) *out = e;
                return true;
            }
        }
        return false;
    }

    // Pumps the driver until cond holds (a request of the driver's reaches
    // the server when its connection is next flushed), at most `seconds`.
    bool pumpUntil(const std::function<bool()>& cond, int seconds = 5) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!cond()) {
            if (Clock::now() >= deadline) return false;
            Event e;
            if (driver_->waitEvent(&e, 20)) handle(e);
        }
        return true;
    }

    void drain() {
        Event e;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (driver_->waitEvent(&e, 150) && Clock::now() < deadline) handle(e);
    }

    // The X window of a title, found as a user would (xdotool).
    Window xWindowOf(const std::string& title) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            // The anchors keep "zoetra-main" from matching a longer title. The title goes into a
            // regular expression inside shell quotes, so it must hold no special characters of
            // either. xdotool prints the id in decimal.
            std::string id = ShOut("xdotool search --name '^" + title + "$' 2>/dev/null");
            if (!id.empty()) return static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
            Event e;
            driver_->waitEvent(&e, 50);
        }
        return 0;
    }

    // Reads a property of 32-bit items; a missing one, or one of another type or format, gives an
    // empty list.
    std::vector<unsigned long> property(Window w, const char* name, Atom type) {
        std::vector<unsigned long> out;
        Atom actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1 << 16, False, type, &actual, &format, &n,
                               &after, &data) == Success &&
            data && format == 32) {
            // Xlib hands out 32-bit items as an array of long, which may be 64 bits wide and
            // sign-extended: 0xFF112233 can arrive as 0xFFFFFFFFFF112233. The mask brings it back
            // to 32 bits.
            const long* v = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < n; ++i) out.push_back(static_cast<unsigned long>(v[i]) & 0xFFFFFFFFul);
        }
        if (data) XFree(data);
        return out;
    }

    // Takes any type with 8-bit items, so STRING and UTF8_STRING both work. The limit of 4096
    // counts 32-bit units, that is 16384 bytes.
    std::string stringProperty(Window w, const char* name) {
        std::string out;
        Atom actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 4096, False, AnyPropertyType, &actual,
                               &format, &n, &after, &data) == Success &&
            data && format == 8)
            out.assign(reinterpret_cast<const char*>(data), n);
        if (data) XFree(data);
        return out;
    }

    Xvfb server_;
    std::unique_ptr<Driver> driver_;
    Display* dpy_ = nullptr;
    std::map<NativeWindow, TestSurface> pictures_;
    std::mutex* surfaceLock_ = nullptr;  // the core's surface lock, where the test draws from a thread
};

// The size is the one SetUp gave to Xvfb.
TEST_F(SdlDriverTest, DesktopIsTheScreen) {
    std::int32_t cx = 0, cy = 0;
    driver_->desktopSize(&cx, &cy);
    EXPECT_EQ(cx, 1024);
    EXPECT_EQ(cy, 768);
    EXPECT_STREQ(driver_->name(), "sdl");
}

// Create, put the whole picture and a part of it, move, resize, hide, show
// again (the display asks for the picture again) and destroy.
void SdlDriverTest::checkPictures() {
    // Surface pixel (x, y) lands at screen (120 + x, 90 + y), so the last one, (63, 47), is at
    // (183, 137). The spots at 119, 89, 184 and 138 lie one pixel outside and must stay the black
    // of the root.
    const NativeWindow w = make(120, 90, 64, 48, "zoetra-pattern");
    ASSERT_NE(w, 0u);
    TestSurface p(64, 48, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            p.at(x, y) = y < 24 ? (x < 32 ? 0xFF0000 : 0x00FF00) : (x < 32 ? 0x0000FF : 0xFFFF00);
    // Two single odd pixels in opposite corners show a shift by one, a flip or a swap of rows and
    // columns that the four plain quarters could hide.
    p.at(0, 0) = 0x123456;
    p.at(63, 47) = 0x654321;
    show(w, p, Rect{0, 0, 64, 48});
    EXPECT_TRUE(screenShows({{120, 90, 0x123456},
                             {121, 90, 0xFF0000},
                             {183, 90, 0x00FF00},
                             {120, 137, 0x0000FF},
                             {182, 137, 0xFFFF00},
                             {183, 137, 0x654321},
                             {119, 90, 0x000000},
                             {120, 89, 0x000000},
                             {184, 137, 0x000000},
                             {183, 138, 0x000000}}));

    // Only the damaged rectangle is taken from the surface.
    TestSurface grey(64, 48, 0x808080);
    // Columns and rows 10 to 14 change, on the screen 130 to 134 and 100 to 104. The neighbours at
    // 129, 135 and 105 keep the old red although the new surface is grey all over.
    show(w, grey, Rect{10, 10, 5, 5});
    EXPECT_TRUE(screenShows({{130, 100, 0x808080},
                             {134, 104, 0x808080},
                             {129, 100, 0xFF0000},
                             {135, 104, 0xFF0000},
                             {130, 105, 0xFF0000},
                             {120, 90, 0x123456}}));

    // Damage reaching past the surface is clipped to it.
    TestSurface white(64, 48, 0xFFFFFF);
    // Of this damage only columns 60 to 63 and rows 44 to 47 exist. Spot (179, 133) is pixel (59,
    // 43), just outside that corner, and stays yellow.
    show(w, white, Rect{60, 44, 1000, 1000});
    EXPECT_TRUE(screenShows({{183, 137, 0xFFFFFF}, {179, 133, 0xFFFF00}}));

    // Puts in quick succession, none waited for: the last one shows.
    for (int i = 0; i < 40; ++i) {
        // Each surface dies at the end of its round, straight after the put, and the colours
        // alternate so that a stale frame would be seen.
        TestSurface flash(64, 48, i % 2 ? 0x00FF00 : 0xFF00FF);
        show(w, flash, Rect{0, 0, 64, 48});
    }
    show(w, white, Rect{0, 0, 64, 48});
    show(w, p, Rect{0, 0, 64, 48});
    // The expected picture needs both of the last two puts: the pattern over the whole window and
    // the white 4 x 4 corner over it. Dropping the earlier put in favour of the later would lose
    // the pattern.
    show(w, white, Rect{60, 44, 4, 4});
    EXPECT_TRUE(screenShows({{120, 90, 0x123456}, {183, 137, 0xFFFFFF}, {179, 133, 0xFFFF00}}));

    // No new picture is put here: the old one has to travel with the window, its last pixel now at
    // (363, 247), and the place it left turns black.
    driver_->setPosition(w, 300, 200);
    EXPECT_TRUE(screenShows({{300, 200, 0x123456}, {363, 247, 0xFFFFFF}, {120, 90, 0x000000}}));

    // The new size is filled with a picture of its own; its last pixel (79, 59) shows at (379,
    // 259), beyond the old 64 x 48.
    driver_->setSize(w, 80, 60);
    TestSurface big(80, 60, 0x00FFFF);
    big.at(79, 59) = 0xFF00FF;
    show(w, big, Rect{0, 0, 80, 60});
    EXPECT_TRUE(screenShows({{300, 200, 0x00FFFF}, {379, 259, 0xFF00FF}, {380, 259, 0x000000}}));

    // Neither hiding nor showing is followed by a put. The driver must restore the picture from
    // what it kept while screenShows handles its events.
    driver_->show(w, false);
    EXPECT_TRUE(screenShows({{300, 200, 0x000000}, {379, 259, 0x000000}}));
    driver_->show(w, true);
    EXPECT_TRUE(screenShows({{300, 200, 0x00FFFF}, {379, 259, 0xFF00FF}}));

    driver_->destroy(w);
    EXPECT_TRUE(screenShows({{300, 200, 0x000000}}));
}

// The body is a fixture method so that the surface variant below can run the same steps.
TEST_F(SdlDriverTest, PicturesAppearExactlyWherePut) { checkPictures(); }

// The same through SDL's window surface, the path of displays that offer no
// shared memory (Wayland, a remote X server).
class SdlDriverSurfaceTest : public SdlDriverTest {
protected:
    void SetUp() override {
        // Set before the driver exists, so that SDL finds it when it chooses how to show pictures.
        // TearDown removes it after the driver has gone, or later tests in this process would take
        // this path too.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        SdlDriverTest::SetUp();
    }
    void TearDown() override {
        SdlDriverTest::TearDown();
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    }
};

TEST_F(SdlDriverSurfaceTest, PicturesAppearExactlyWherePut) {
    checkPictures();
    const NativeWindow w = make(10, 10, 32, 32, "zoetra-no-mirror");
    // A null pixel pointer is how the driver says that a window has no mirror; callers have to
    // check it before they draw.
    EXPECT_EQ(driver_->mirror(w).pixels, nullptr) << "SDL's surface is not ours to draw into";
}

// A size that the desktop imposes (a tiling compositor, a manager's
// maximise) throws SDL's window surface away, for a window of fixed size too:
// the driver reports it, and the picture comes back whole where it was, the
// rest of the window black. (SDL's own surface of a fixed-size window keeps
// the size SDL asked for: the rest of that one is the desktop's.)
void SdlDriverTest::checkImposedSize(bool fillsFixedSize) {
    for (std::uint32_t decor : {DECOR_TITLEBAR | DECOR_BORDER, DECOR_TITLEBAR | DECOR_SIZEBORDER}) {
        SCOPED_TRACE(decor & DECOR_SIZEBORDER ? "resizable" : "fixed size");
        const NativeWindow w = make(100, 80, 64, 48, "zoetra-imposed", decor);
        ASSERT_NE(w, 0u);
        TestSurface p(64, 48, 0xFF0000);
        for (int y = 24; y < 48; ++y)
            for (int x = 0; x < 64; ++x) p.at(x, y) = 0x0000FF;
        show(w, p, Rect{0, 0, 64, 48});
        ASSERT_TRUE(screenShows({{100, 80, 0xFF0000}, {163, 127, 0x0000FF}}));
        const Window xw = xWindowOf("zoetra-imposed");
        ASSERT_NE(xw, 0u);
        // The test is the tiling desktop: it takes the window's requests and
        // answers none, and gives it a size of its own.
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureRedirectMask);
        XResizeWindow(dpy_, xw, 200, 150);
        XSync(dpy_, False);
        // What the window showed is gone, as a compositor's buffer is.
        XSetWindowBackground(dpy_, xw, 0x00FF00);
        XClearArea(dpy_, xw, 0, 0, 0, 0, True);
        XSync(dpy_, False);
        std::vector<Spot> whole{{100, 80, 0xFF0000}, {163, 103, 0xFF0000}, {100, 104, 0x0000FF}, {163, 127, 0x0000FF}};
        // A resizable window is as large as it was made, the rest filled.
        if ((decor & DECOR_SIZEBORDER) || fillsFixedSize)
            whole.insert(whole.end(), {{164, 80, 0}, {100, 128, 0}, {299, 229, 0}});
        EXPECT_TRUE(screenShows(whole));
        XSelectInput(dpy_, DefaultRootWindow(dpy_), NoEventMask);
        XSync(dpy_, False);
        driver_->destroy(w);
        pictures_.erase(w);
    }
}

TEST_F(SdlDriverTest, ASizeTheDesktopImposesKeepsTheWholePicture) { checkImposedSize(true); }
TEST_F(SdlDriverSurfaceTest, ASizeTheDesktopImposesKeepsTheWholePicture) { checkImposedSize(false); }

// Handles events until the window's mirror may be written (the last put
// has completed), at most a generous time.
bool MirrorReady(Driver* d, const Mirror& m) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!d->mirrorReady(m) && Clock::now() < deadline) {
        Event e;
        d->waitEvent(&e, 10);
    }
    return d->mirrorReady(m);
}

void Fill(const Mirror& m, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) m.pixels[y * m.pitch + x] = rgb;
}

TEST_F(SdlDriverTest, TheThreadThatDrawsIntoTheMirrorPutsIt) {
    const NativeWindow w = make(200, 100, 64, 48, "zoetra-mirror");
    ASSERT_NE(w, 0u);
    Mirror m = driver_->mirror(w);
    ASSERT_NE(m.pixels, nullptr);
    EXPECT_EQ(m.cx, 64);
    EXPECT_EQ(m.cy, 48);
    EXPECT_EQ(m.scale, 1);
    show(w, TestSurface(64, 48, 0x0000FF), Rect{0, 0, 64, 48});
    ASSERT_TRUE(MirrorReady(driver_.get(), m));
    // Another thread draws and puts, while this one waits for no event.
    std::thread([&] {
        Fill(m, 4, 8, 12, 16, 0xFF8000);
        driver_->putMirror(m, Rect{4, 8, 8, 8});
    }).join();
    EXPECT_TRUE(screenShows({{204, 108, 0xFF8000}, {211, 115, 0xFF8000}, {203, 108, 0x0000FF}, {212, 115, 0x0000FF}}));
    // A new size is a new picture, with a mirror of its own.
    driver_->setSize(w, 100, 70);
    m = driver_->mirror(w);
    ASSERT_NE(m.pixels, nullptr);
    EXPECT_EQ(m.cx, 100);
    EXPECT_EQ(m.cy, 70);
    ASSERT_TRUE(MirrorReady(driver_.get(), m));
    Fill(m, 0, 0, 100, 70, 0x00FF00);
    pictures_.insert_or_assign(w, TestSurface(100, 70, 0x00FF00));
    driver_->putMirror(m, Rect{0, 0, 100, 70});
    EXPECT_TRUE(screenShows({{200, 100, 0x00FF00}, {299, 169, 0x00FF00}}));
}

// The test plays the core: a thread draws a frame into the mirror under the
// surface's lock, and the display thread handles an exposure meanwhile. The
// exposure's put waits for that lock, so the screen never shows the frame
// half drawn.
TEST_F(SdlDriverTest, AnExposureDuringADrawNeverShowsAHalfDrawnFrame) {
    const NativeWindow w = make(100, 100, 64, 48, "zoetra-torn");
    ASSERT_NE(w, 0u);
    std::mutex surfaceLock;
    surfaceLock_ = &surfaceLock;
    show(w, TestSurface(64, 48, 0x0000FF), Rect{0, 0, 64, 48});
    ASSERT_TRUE(screenShows({{100, 100, 0x0000FF}, {163, 147, 0x0000FF}}));
    const Window xw = xWindowOf("zoetra-torn");
    ASSERT_NE(xw, 0u);
    const Mirror m = driver_->mirror(w);
    ASSERT_NE(m.pixels, nullptr);
    ASSERT_TRUE(MirrorReady(driver_.get(), m));

    std::atomic<bool> half{false}, done{false};
    std::string torn;
    std::thread drawer([&] {
        std::lock_guard<std::mutex> g(surfaceLock);
        Fill(m, 0, 0, 64, 24, 0xFF0000);
        half = true;
        // While the frame is half drawn the screen shows the last whole one.
        const auto until = Clock::now() + std::chrono::milliseconds(1500);
        Screenshot shot;
        while (Clock::now() < until && torn.empty())
            if (TakeScreenshot(&shot) && shot.at(110, 105) != 0x0000FF) torn = "the top half showed before the bottom";
        Fill(m, 0, 24, 64, 48, 0xFF0000);
        pictures_.insert_or_assign(w, TestSurface(64, 48, 0xFF0000));
        driver_->putMirror(m, Rect{0, 0, 64, 48});
        done = true;
    });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!half && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    XClearArea(dpy_, xw, 0, 0, 0, 0, True);
    XFlush(dpy_);
    while (!done && Clock::now() < deadline) {
        Event e;
        if (driver_->waitEvent(&e, 10)) handle(e);
    }
    drawer.join();
    EXPECT_EQ(torn, "");
    EXPECT_TRUE(screenShows({{100, 100, 0xFF0000}, {163, 147, 0xFF0000}}));
    surfaceLock_ = nullptr;
}

TEST_F(SdlDriverTest, ClicksArriveInWindowCoordinates) {
    const NativeWindow w = make(200, 150, 100, 80, "zoetra-clicks");
    ASSERT_NE(w, 0u);
    show(w, TestSurface(100, 80, 0x336699), Rect{0, 0, 100, 80});
    // Waiting for the picture makes sure that the window is mapped before the pointer moves;
    // otherwise the motion would go to the root window.
    ASSERT_TRUE(screenShows({{200, 150, 0x336699}}));

    // Screen (230, 170) less the window's origin (200, 150) gives (30, 20). The pointer stays
    // there for all the clicks that follow.
    ASSERT_EQ(Sh("xdotool mousemove 230 170"), 0);
    Event e{};
    EXPECT_TRUE(waitFor([&](const Event& ev) { return ev.kind == Event::MOTION && ev.x == 30 && ev.y == 20; }, &e));
    EXPECT_EQ(e.window, w);

    // X counts left, middle, right as 1, 2, 3, while the driver reports the right button as 2 and
    // the middle one as 3.
    struct Case {
        const char* xbutton;
        std::uint8_t button;
    } cases[] = {{"1", 1}, {"3", 2}, {"2", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xbutton);
        ASSERT_EQ(Sh(std::string("xdotool click ") + c.xbutton), 0);
        Event down{}, up{};
        ASSERT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::BUTTON_DOWN; }, &down));
        ASSERT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::BUTTON_UP; }, &up));
        EXPECT_EQ(down.window, w);
        EXPECT_EQ(down.button, c.button);
        EXPECT_EQ(down.x, 30);
        EXPECT_EQ(down.y, 20);
        EXPECT_EQ(down.mods, 0);
        EXPECT_EQ(up.button, c.button);
    }

    // The key press of Ctrl comes first and is dropped by the wait for the button. The modifiers
    // are compared whole, so any other bit set would fail.
    ASSERT_EQ(Sh("xdotool keydown ctrl click 1 keyup ctrl"), 0);
    Event down{};
    ASSERT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::BUTTON_DOWN; }, &down));
    EXPECT_EQ(down.mods, MOD_CTRL);
}

TEST_F(SdlDriverTest, KeysBecomeVirtualKeysAndCharacters) {
    const NativeWindow w = make(100, 100, 120, 90, "zoetra-keys");
    ASSERT_NE(w, 0u);
    show(w, TestSurface(120, 90, 0x203040), Rect{0, 0, 120, 90});
    ASSERT_TRUE(screenShows({{100, 100, 0x203040}}));
    // Without a window manager nobody else assigns the focus, and keys go where it is. The drain
    // then removes the focus and motion events that this causes.
    driver_->raise(w);
    ASSERT_EQ(Sh("xdotool mousemove 150 150"), 0);
    drain();

    // Plain characters have vkey 0 and only a ch, function and cursor keys the reverse, and keys
    // such as Tab have both. With Ctrl the character stays lower case even under Shift:
    // ctrl+shift+a gives 'a', shift+a gives 'A'.
    struct Case {
        const char* keys;
        std::uint16_t vkey;
        std::uint32_t ch;
        std::uint16_t mods;
    } cases[] = {
        {"ctrl+a", 0, 'a', MOD_CTRL},
        {"ctrl+shift+a", 0, 'a', MOD_CTRL | MOD_SHIFT},
        {"alt+f", 0, 'f', MOD_ALT},
        {"a", 0, 'a', 0},
        {"shift+a", 0, 'A', MOD_SHIFT},
        {"7", 0, '7', 0},
        {"space", VK_SPACE, ' ', 0},
        {"Return", VK_NEWLINE, '\r', 0},
        {"KP_Enter", VK_ENTER, '\r', 0},
        {"Escape", VK_ESC, 0x1B, 0},
        {"Tab", VK_TAB, '\t', 0},
        {"shift+Tab", VK_BACKTAB, '\t', MOD_SHIFT},
        {"BackSpace", VK_BACKSPACE, '\b', 0},
        {"F10", VK_F10, 0, 0},
        {"F1", VK_F1, 0, 0},
        {"alt+F4", VK_F4, 0, MOD_ALT},
        {"Left", VK_LEFT, 0, 0},
        {"Down", VK_DOWN, 0, 0},
        {"Home", VK_HOME, 0, 0},
        {"Delete", VK_DELETE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(Sh(std::string("xdotool key ") + c.keys), 0);
        Event e{};
        ASSERT_TRUE(waitFor(
            [](const Event& ev) {
                // xdotool presses the modifiers first, so for "shift+Tab" the Shift press arrives
                // before the key and has to be passed over.
                return ev.kind == Event::KEY_DOWN && ev.vkey != VK_SHIFT && ev.vkey != VK_CTRL && ev.vkey != VK_ALT;
            },
            &e));
        EXPECT_EQ(e.window, w);
        EXPECT_EQ(e.vkey, c.vkey);
        EXPECT_EQ(e.ch, c.ch);
        EXPECT_EQ(e.mods, c.mods);
        EXPECT_FALSE(e.repeat);
        Event up{};
        // With a modifier two releases arrive, in either order; one is enough here, and the drain
        // takes the other so that the next case starts with an empty queue.
        EXPECT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_UP; }, &up));
        drain();
    }

    // A lone Alt goes down and up (the core opens the menu on it).
    ASSERT_EQ(Sh("xdotool key alt"), 0);
    Event e{};
    EXPECT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_DOWN && ev.vkey == VK_ALT; }, &e));
    // The release is waited for after the press, since the first wait would have dropped an
    // earlier one.
    EXPECT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_UP && ev.vkey == VK_ALT; }, &e));
}

// Nothing else moves the X focus on a bare X server: a click into a window
// that lacks it gives it to that window.
TEST_F(SdlDriverTest, WithoutAWindowManagerAClickTakesTheFocus) {
    EXPECT_FALSE(driver_->framesWindow(DECOR_TITLEBAR | DECOR_SYSMENU | DECOR_BORDER));
    const NativeWindow a = make(100, 100, 120, 90, "zoetra-focus-a");
    const NativeWindow b = make(400, 100, 120, 90, "zoetra-focus-b");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    show(a, TestSurface(120, 90, 0x203040), Rect{0, 0, 120, 90});
    show(b, TestSurface(120, 90, 0x405060), Rect{0, 0, 120, 90});
    ASSERT_TRUE(screenShows({{100, 100, 0x203040}, {400, 100, 0x405060}}));
    // The focus is put on the first window and its arrival awaited, so that the later FOCUS_IN can
    // only come from the click.
    driver_->raise(a);
    ASSERT_TRUE(waitFor([&](const Event& ev) { return ev.kind == Event::FOCUS_IN && ev.window == a; }));
    // (450, 150) lies inside the second window, which covers 400 to 519 across and 100 to 189
    // down.
    ASSERT_EQ(Sh("xdotool mousemove 450 150 click 1"), 0);
    EXPECT_TRUE(waitFor([&](const Event& ev) { return ev.kind == Event::FOCUS_IN && ev.window == b; }));
    ASSERT_EQ(Sh("xdotool key Escape"), 0);
    Event key{};
    ASSERT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_DOWN; }, &key));
    // The key event shows that the server's own focus has moved, not just the driver's idea of it.
    EXPECT_EQ(key.window, b);
}

// Alt held while the focus moves to another window (a window manager's
// Alt+F4 closing a box): the window that gains the focus hears of it as a
// key that was down already, never as a new press.
TEST_F(SdlDriverTest, AModifierHeldAsTheFocusArrivesIsNoNewPress) {
    const NativeWindow a = make(100, 100, 120, 90, "zoetra-held-a");
    const NativeWindow b = make(400, 100, 120, 90, "zoetra-held-b");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    show(a, TestSurface(120, 90, 0x203040), Rect{0, 0, 120, 90});
    show(b, TestSurface(120, 90, 0x405060), Rect{0, 0, 120, 90});
    ASSERT_TRUE(screenShows({{100, 100, 0x203040}, {400, 100, 0x405060}}));
    driver_->raise(a);
    ASSERT_TRUE(waitFor([&](const Event& ev) { return ev.kind == Event::FOCUS_IN && ev.window == a; }));
    // Only keydown: Alt has to stay held on the server until the keyup below, across the change of
    // focus.
    ASSERT_EQ(Sh("xdotool keydown alt"), 0);
    Event press{};
    ASSERT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_DOWN && ev.vkey == VK_ALT; }, &press));
    EXPECT_EQ(press.window, a);
    EXPECT_FALSE(press.repeat);

    // The second window gets a KEY_DOWN for Alt although nothing was pressed. Its repeat flag
    // alone tells it from a new press, so code that acts on a lone Alt must look at that flag.
    driver_->raise(b);
    Event again{};
    ASSERT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_DOWN && ev.vkey == VK_ALT; }, &again));
    EXPECT_EQ(again.window, b);
    EXPECT_TRUE(again.repeat);
    ASSERT_EQ(Sh("xdotool keyup alt"), 0);
    // Seen before the next press is sent; with Alt still down, that press could not count as new.
    EXPECT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_UP && ev.vkey == VK_ALT; }));

    // A press after the focus has settled is a press.
    ASSERT_EQ(Sh("xdotool key alt"), 0);
    ASSERT_TRUE(waitFor([](const Event& ev) { return ev.kind == Event::KEY_DOWN && ev.vkey == VK_ALT; }, &press));
    EXPECT_EQ(press.window, b);
    EXPECT_FALSE(press.repeat);
}

TEST_F(SdlDriverTest, CloseControlBecomesACloseRequest) {
    const NativeWindow w = make(50, 50, 60, 40, "zoetra-close");
    ASSERT_NE(w, 0u);
    // The message has to name the X window, which the driver's own handle does not give, so it is
    // looked up by title.
    const Window xw = xWindowOf("zoetra-close");
    ASSERT_NE(xw, 0u);
    // What a window manager sends when its close control is clicked.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xw;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // here the driver's connection.
    XSendEvent(dpy_, xw, False, NoEventMask, &ev);
    // Xlib buffers requests, and nothing else on this connection would send the message before the
    // wait.
    XFlush(dpy_);
    Event e{};
    ASSERT_TRUE(waitFor([](const Event& x) { return x.kind == Event::CLOSE; }, &e));
    EXPECT_EQ(e.window, w);
    // The window stays until the core destroys it.
    EXPECT_TRUE(screenShows({{50, 50, 0x000000}}));
    // The root is black as well, so it is this search that tells that the window still exists.
    EXPECT_NE(xWindowOf("zoetra-close"), 0u);
}

TEST_F(SdlDriverTest, TitleIconAndDecorationsReachTheXServer) {
    // The main window comes first because the dialog, the bare window and the popup name it as
    // their owner. Each title is unique, since the X windows are found by it.
    const NativeWindow main = make(10, 10, 320, 200, "zoetra-main");
    const NativeWindow sizable =
        make(400, 10, 100, 100, "zoetra-sizable", DECOR_TITLEBAR | DECOR_SIZEBORDER | DECOR_MAXIMIZE);
    const NativeWindow dialog = make(20, 300, 200, 100, "zoetra-dialog", DECOR_DIALOG | DECOR_TITLEBAR, main);
    const NativeWindow bare = make(20, 450, 200, 100, "zoetra-bare", DECOR_DIALOG, main);
    const NativeWindow popup = make(30, 40, 90, 50, "zoetra-popup", DECOR_NONE, main);
    ASSERT_TRUE(main && sizable && dialog && bare && popup);
    const Window xMain = xWindowOf("zoetra-main"), xSizable = xWindowOf("zoetra-sizable"),
                 xDialog = xWindowOf("zoetra-dialog"), xBare = xWindowOf("zoetra-bare"),
                 xPopup = xWindowOf("zoetra-popup");
    ASSERT_TRUE(xMain && xSizable && xDialog && xBare && xPopup);

    // The title in UTF-8.
    driver_->setTitle(main, "ZYN - Caf\xC3\xA9");
    // The title is changed through the driver's connection and read through another, so it may
    // arrive late; hence the pumping. The X window was looked up under the old title and stays the
    // same.
    EXPECT_TRUE(pumpUntil([&] { return stringProperty(xMain, "_NET_WM_NAME") == "ZYN - Caf\xC3\xA9"; }))
        << stringProperty(xMain, "_NET_WM_NAME");

    // The icon as width, height and ARGB pixels.
    const std::uint32_t icon[4] = {0xFF112233, 0x80445566, 0x00000000, 0xFFFFFFFF};
    driver_->setIcon(main, icon, 2, 2);
    EXPECT_TRUE(pumpUntil([&] { return !property(xMain, "_NET_WM_ICON", XA_CARDINAL).empty(); }));
    std::vector<unsigned long> got = property(xMain, "_NET_WM_ICON", XA_CARDINAL);
    // Two numbers for the size and 2 x 2 pixels make six values. Index 2 is the first pixel and
    // index 5 the last; alpha stays in the top byte.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], 2u);
    EXPECT_EQ(got[1], 2u);
    EXPECT_EQ(got[2], 0xFF112233u);
    EXPECT_EQ(got[5], 0xFFFFFFFFu);

    // No sizing border: the size is fixed through the size hints.
    auto hints = [&](Window xw, XSizeHints* h) {
        long supplied = 0;
        // Xlib returns zero when the window has no size hints at all; flags then says which fields
        // of a filled structure count.
        return XGetWMNormalHints(dpy_, xw, h, &supplied) != 0;
    };
    XSizeHints h{};
    ASSERT_TRUE(hints(xMain, &h));
    // Minimum and maximum have to be equal in both directions, 320 and 200, for a window manager
    // to treat the size as fixed.
    EXPECT_TRUE((h.flags & PMinSize) && (h.flags & PMaxSize));
    EXPECT_EQ(h.min_width, 320);
    EXPECT_EQ(h.max_width, 320);
    EXPECT_EQ(h.min_height, 200);
    EXPECT_EQ(h.max_height, 200);
    XSizeHints hs{};
    ASSERT_TRUE(hints(xSizable, &hs));
    // Size limits as such are allowed here; only a width pinned to 100 from both sides would mean
    // that the window cannot be sized.
    EXPECT_FALSE((hs.flags & PMaxSize) && hs.max_width == 100 && hs.min_width == 100);

    // Dialogs are dialogs and belong to their owner.
    const Atom dialogType = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    std::vector<unsigned long> type = property(xDialog, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    ASSERT_FALSE(type.empty());
    // The property is a list in order of preference, so the first entry is the one that counts.
    EXPECT_EQ(type[0], dialogType) << XGetAtomName(dpy_, type[0]);
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(dpy_, xDialog, &owner));
    // The hint holds the X window of the owner, not the driver's handle, so it is compared with
    // the one found by title.
    EXPECT_EQ(owner, xMain);
    std::vector<unsigned long> mainType = property(xMain, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    ASSERT_FALSE(mainType.empty());
    EXPECT_NE(mainType[0], dialogType);

    // Without a title bar there are no decorations (Motif hints: decorations 0).
    const Atom motif = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
    std::vector<unsigned long> mw = property(xBare, "_MOTIF_WM_HINTS", motif);
    ASSERT_GE(mw.size(), 3u);
    // The hints are a row of longs: flags, functions, decorations and more. Index 2 is therefore
    // the decorations field.
    EXPECT_EQ(mw[2], 0u);

    // An undecorated owned window is a popup the window manager leaves alone.
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(dpy_, xPopup, &attrs));
    // The server maps and moves such a window without asking a window manager, so it gets no
    // frame; the main window must stay under the manager's control.
    EXPECT_TRUE(attrs.override_redirect);
    ASSERT_TRUE(XGetWindowAttributes(dpy_, xMain, &attrs));
    EXPECT_FALSE(attrs.override_redirect);
}

}  // namespace
