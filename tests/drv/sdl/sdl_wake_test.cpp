// wake() from other threads ends the display thread's wait.
#include <gtest/gtest.h>

#include "drv/driver.h"
#include "drv_sdl_support.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace zoetra::drv;
using namespace zoetra::test::drvsdl;
using Clock = std::chrono::steady_clock;

TEST(SdlWake, WakeEndsAWaitFromAnyThread) {
    Xvfb server;
    ASSERT_TRUE(server.start(640, 480));
    std::unique_ptr<Driver> d(CreateSdlDriver());
    ASSERT_NE(d, nullptr);
    Event e;

    // A wake before the wait ends the next wait.
    d->wake();
    auto t0 = Clock::now();
    EXPECT_FALSE(d->waitEvent(&e, 20000));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));

    // A wake from another thread ends a wait without limit.
    std::atomic<bool> waiting{false};
    std::thread waker([&] {
        while (!waiting.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        d->wake();
    });
    waiting = true;
    t0 = Clock::now();
    EXPECT_FALSE(d->waitEvent(&e, -1));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
    waker.join();

    // Many wakes from several threads while the display thread keeps waiting:
    // every wait ends, nothing is lost or stuck.
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread a([&] {
        while (!stop.load()) {
            d->wake();
            sent.fetch_add(1);
        }
    });
    std::thread b([&] {
        while (!stop.load()) {
            d->wake();
            std::this_thread::yield();
        }
    });
    int woken = 0;
    t0 = Clock::now();
    for (int i = 0; i < 200; ++i) {
        if (!d->waitEvent(&e, 5000)) ++woken;
    }
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(woken, 200);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(60));  // woken, not timed out
    EXPECT_GT(sent.load(), 0);
    d.reset();  // SDL closes with no thread left using it
    server.stop();
}
