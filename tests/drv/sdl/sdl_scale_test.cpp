// The SDL driver at a whole-number scale on a private Xvfb: the factor read
// from the X server's Xft.dpi or ZOETRA_SCALE, pixels shown as N x N blocks,
// positions and sizes given to the driver and pointer positions it reports
// converted, the desktop N times smaller.
#include <gtest/gtest.h>

#include "drv/driver.h"
#include "drv_sdl_support.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zoetra::drv;
using namespace zoetra::test::drvsdl;

namespace {

using Clock = std::chrono::steady_clock;

class SdlScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ZOETRA_SCALE");
        ASSERT_TRUE(server_.start(1024, 768)) << "Xvfb did not start";
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
    }
    void TearDown() override {
        driver_.reset();
        unsetenv("ZOETRA_SCALE");
        if (dpy_) XCloseDisplay(dpy_);
        server_.stop();
    }

    // The driver as it starts with these resources loaded (as xrdb does)
    // and this ZOETRA_SCALE (null: unset).
    void open(const char* resources, const char* zoetraScale) {
        driver_.reset();
        const Window root = DefaultRootWindow(dpy_);
        if (resources) {
            XChangeProperty(dpy_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources),
                            static_cast<int>(std::strlen(resources)));
        } else {
            XDeleteProperty(dpy_, root, XA_RESOURCE_MANAGER);
        }
        XSync(dpy_, False);
        if (zoetraScale) {
            setenv("ZOETRA_SCALE", zoetraScale, 1);
        } else {
            unsetenv("ZOETRA_SCALE");
        }
        driver_.reset(CreateSdlDriver());
        ASSERT_NE(driver_, nullptr);
    }

    // The first event that matches, within a generous time.
    bool waitFor(bool (*match)(const Event&, int, int), int x, int y, Event* out) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            Event e;
            if (driver_->waitEvent(&e, 100) && match(e, x, y)) {
                *out = e;
                return true;
            }
        }
        return false;
    }

    // Where the X server has the window of this title (position on the
    // screen, size), once it has it as expected.
    bool geometryIs(const std::string& title, int x, int y, int cx, int cy, std::string* seen) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            Event e;
            while (driver_->waitEvent(&e, 0)) {}
            const std::string id = ShOut("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
            XWindowAttributes a;
            Window child;
            int rx = 0, ry = 0;
            const Window w = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
            if (w && XGetWindowAttributes(dpy_, w, &a) &&
                XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &rx, &ry, &child)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%dx%d+%d+%d", a.width, a.height, rx, ry);
                *seen = buf;
                if (rx == x && ry == y && a.width == cx && a.height == cy) return true;
            }
            driver_->waitEvent(&e, 50);
        }
        return false;
    }

    Xvfb server_;
    std::unique_ptr<Driver> driver_;
    Display* dpy_ = nullptr;
};

TEST_F(SdlScaleTest, FactorComesFromXftDpiUnlessZoetraScaleSetsIt) {
    const struct {
        const char* resources;
        const char* zoetraScale;
        int factor;
    } cases[] = {
        {nullptr, nullptr, 1},
        {"Xft.dpi:\t96\n", nullptr, 1},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", nullptr, 2},
        // 3 would leave 341 x 256 of the 1024 x 768 screen, too small for
        // the About box: lowered to 2. ZOETRA_SCALE is taken as it is.
        {"Xft.dpi: 288\n", nullptr, 2},
        {"Xft.dpi: 288\n", "3", 3},
        {"Xft.dpi:\t191.9\n", nullptr, 1},
        {"*.dpi:\t192\n", nullptr, 2},  // a loose binding matches as well
        {"Xft.dpi:\t192\n", "1", 1},
        {nullptr, "4", 4},
        {"Xft.dpi:\t192\n", "0", 2},
        {"Xft.dpi:\t192\n", "twice", 2},
        {nullptr, "9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.resources ? c.resources : "(no resources)") +
                     " ZOETRA_SCALE=" + (c.zoetraScale ? c.zoetraScale : "(unset)"));
        open(c.resources, c.zoetraScale);
        std::int32_t cx = 0, cy = 0;
        driver_->desktopSize(&cx, &cy);
        EXPECT_EQ(cx, 1024 / c.factor);
        EXPECT_EQ(cy, 768 / c.factor);
    }
}

bool IsMotionAt(const Event& e, int x, int y) { return e.kind == Event::MOTION && e.x == x && e.y == y; }
bool IsButtonDownAt(const Event& e, int x, int y) { return e.kind == Event::BUTTON_DOWN && e.x == x && e.y == y; }

TEST_F(SdlScaleTest, AtScaleTwoEveryPixelIsATwoByTwoBlockAndPositionsMapBack) {
    open("Xft.dpi:\t192\n", nullptr);
    const NativeWindow w =
        driver_->create(NativeWindowDesc{Rect{100, 80, 40, 30}, DECOR_TITLEBAR, "zoetra-x2", 0, true});
    ASSERT_NE(w, 0u);
    std::string seen;
    EXPECT_TRUE(geometryIs("zoetra-x2", 200, 160, 80, 60, &seen)) << seen;

    // One marked pixel at (5, 7) and one in the far corner.
    std::vector<std::uint32_t> px(40 * 30, 0x102030);
    px[7 * 40 + 5] = 0xFF8000;
    px[29 * 40 + 39] = 0x00FF00;
    // As the core does, an exposure presents the whole picture again.
    auto present = [&] {
        driver_->present(w, SurfaceView{px.data(), 40, 30, 40}, Rect{0, 0, 40, 30});
        driver_->commit();
    };
    present();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string why = "no screenshot";
    Screenshot shot;
    do {
        Event ev;
        while (driver_->waitEvent(&ev, 0))
            if (ev.kind == Event::EXPOSE) present();
        if (!TakeScreenshot(&shot)) continue;
        why.clear();
        const struct {
            int x, y;
            std::uint32_t rgb;
        } spots[] = {{210, 174, 0xFF8000}, {211, 174, 0xFF8000}, {210, 175, 0xFF8000}, {211, 175, 0xFF8000},
                     {209, 174, 0x102030}, {212, 175, 0x102030}, {210, 173, 0x102030}, {211, 176, 0x102030},
                     {278, 218, 0x00FF00}, {279, 219, 0x00FF00}, {277, 219, 0x102030}, {280, 219, 0x000000},
                     {279, 220, 0x000000}, {200, 160, 0x102030}};
        for (const auto& s : spots) {
            if (shot.at(s.x, s.y) != s.rgb) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "(%d,%d) is %06x, not %06x; ", s.x, s.y, shot.at(s.x, s.y), s.rgb);
                why += buf;
            }
        }
        if (why.empty()) break;
        if (driver_->waitEvent(&ev, 50) && ev.kind == Event::EXPOSE) present();
    } while (Clock::now() < deadline);
    EXPECT_EQ(why, "");

    // Pointer positions in the window come back in the program's pixels,
    // rounded down: native (21, 41) and (20, 40) are both pixel (10, 20).
    Event e{};
    ASSERT_EQ(Sh("xdotool mousemove 221 201"), 0);
    EXPECT_TRUE(waitFor(IsMotionAt, 10, 20, &e));
    EXPECT_EQ(e.window, w);
    ASSERT_EQ(Sh("xdotool mousemove 220 200 click 1"), 0);
    EXPECT_TRUE(waitFor(IsButtonDownAt, 10, 20, &e));
    ASSERT_EQ(Sh("xdotool mousemove 279 219"), 0);
    EXPECT_TRUE(waitFor(IsMotionAt, 39, 29, &e));

    // Positions and sizes given to the driver are the program's too.
    driver_->setPosition(w, 150, 100);
    driver_->setSize(w, 50, 45);
    EXPECT_TRUE(geometryIs("zoetra-x2", 300, 200, 100, 90, &seen)) << seen;
    driver_->destroy(w);
}

}  // namespace
