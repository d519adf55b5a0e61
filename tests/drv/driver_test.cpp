// The driver base: every call does nothing by default, and its wait ends on
// the time-out or on wake(), also from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

}  // namespace
