// The driver base: every call does nothing by default, and its wait ends on
// the time-out or on wake(), also from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "drv/driver.h"

namespace drv = zoetra::drv;

namespace {

using Clock = std::chrono::steady_clock;

TEST(DriverBase, EveryCallDoesNothingByDefault) {
    drv::Driver d;
    EXPECT_STREQ(d.name(), "none");
    std::int32_t cx = -1, cy = -1;
    d.desktopSize(&cx, &cy);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cy, -1);
    const drv::NativeWindowDesc desc{drv::Rect{0, 0, 10, 10}, drv::DECOR_TITLEBAR, "t", 0, true};
    EXPECT_EQ(d.create(desc), 0u);
    EXPECT_FALSE(d.framesWindow(drv::DECOR_TITLEBAR));
    const std::uint32_t px = 0;
    d.present(1, drv::SurfaceView{&px, 1, 1, 1}, drv::Rect{0, 0, 1, 1});
    d.commit();
    drv::Event ev{};
    EXPECT_FALSE(d.waitEvent(&ev, 0));
    EXPECT_EQ(ev.kind, drv::Event::NONE);
}

TEST(DriverBase, AWakeBeforeTheWaitEndsItAtOnceAndOnlyOnce) {
    drv::Driver d;
    drv::Event ev{};
    d.wake();
    const auto start = Clock::now();
    EXPECT_FALSE(d.waitEvent(&ev, 5000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << "waitEvent did not return after wake()";
    // Used up: the next wait runs to its time-out.
    const auto again = Clock::now();
    EXPECT_FALSE(d.waitEvent(&ev, 30));
    EXPECT_GE(Clock::now() - again, std::chrono::milliseconds(30));
}

TEST(DriverBase, AWakeFromAnotherThreadEndsAWait) {
    drv::Driver d;
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        d.wake();
    });
    drv::Event ev{};
    const auto start = Clock::now();
    // Without a limit in the program; 5 s here, so that a lost wake-up fails.
    EXPECT_FALSE(d.waitEvent(&ev, 5000));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << "waitEvent did not return after wake()";
    waker.join();
}

// Each pixel of a row becomes an N x N block of the native rows, for every
// scale, the ones with loops of their own and the general one alike; nothing
// past the blocks is written.
TEST(ScaleRow, EachPixelBecomesABlock) {
    const std::uint32_t src[3] = {0x111111, 0x222222, 0x333333};
    for (std::int32_t scale = 1; scale <= 5; ++scale) {
        const std::int32_t pitch = 3 * scale + 2;  // room beside the blocks
        std::vector<std::uint32_t> dst(static_cast<std::size_t>(pitch) * scale + 1, 0xDEADBEEF);
        drv::ScaleRow(dst.data(), pitch, src, 3, scale);
        for (std::int32_t y = 0; y < scale; ++y)
            for (std::int32_t x = 0; x < pitch; ++x) {
                const std::uint32_t want = x < 3 * scale ? src[x / scale] : 0xDEADBEEF;
                ASSERT_EQ(dst[static_cast<std::size_t>(y) * pitch + x], want)
                    << "scale " << scale << " at " << x << "," << y;
            }
        EXPECT_EQ(dst.back(), 0xDEADBEEFu) << "scale " << scale;
    }
}

}  // namespace
