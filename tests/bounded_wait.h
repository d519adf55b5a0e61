// A bound for every blocking call a test makes on the player, the control and
// the window core. Bounded(what, call, describe) runs call() on the test's own
// thread; if it has not returned after the bound, a watchdog thread prints
//
//   [  HANG  ] Suite.Test: StopPlayer did not return within 10 s; state 3 (paused), ...
//
// with what describe() tells about the moment (the player's state, frames
// shown, tick waits entered), and ends the test program at once (exit code
// 1): the blocked call cannot be taken back, and no later test may hang on
// what it holds. The bound is a hang detector, never a timing assertion:
// keep it generous (the default suits a loaded machine under the sanitizers).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zoetra::test {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kHangBound = 10s;

class Watchdog {
public:
    using Clock = std::chrono::steady_clock;
    struct Watch {
        std::string what;
        Clock::time_point deadline;
        std::chrono::milliseconds bound;
        std::function<std::string()> describe;
    };

    static Watchdog& get() {
        static Watchdog dog;
        return dog;
    }

    std::list<Watch>::iterator arm(std::string what, std::chrono::milliseconds bound,
                                   std::function<std::string()> describe) {
        std::lock_guard<std::mutex> lock(lock_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        watches_.push_front(Watch{std::move(what), Clock::now() + bound, bound, std::move(describe)});
        cv_.notify_all();
        return watches_.begin();
    }
    void disarm(std::list<Watch>::iterator it) {
        std::lock_guard<std::mutex> lock(lock_);
        watches_.erase(it);
    }

    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            quit_ = true;
            cv_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    Watchdog() = default;

    void run() {
        std::unique_lock<std::mutex> lock(lock_);
        while (!quit_) {
            Clock::time_point next = Clock::now() + 1s;
            for (const Watch& w : watches_) {
                if (Clock::now() >= w.deadline) hang(w);
                if (w.deadline < next) next = w.deadline;
            }
            cv_.wait_until(lock, next);
        }
    }

    [[noreturn]] static void hang(const Watch& w) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "(no test)";
        const std::string state = w.describe ? w.describe() : std::string();
        std::fprintf(stderr, "[  HANG  ] %s: %s did not return within %lld s%s%s\n", test.c_str(), w.what.c_str(),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(w.bound).count()),
                     state.empty() ? "" : "; ", state.c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }

    std::mutex lock_;
    std::condition_variable cv_;
    std::list<Watch> watches_;
    std::thread thread_;
    bool quit_ = false;
};

// Runs call() and returns its result; ends the program as above when it does
// not return within bound. describe (may be empty) runs on the watchdog's
// thread while call() is blocked: it may read only what is safe to read from
// another thread (atomics, counters under their own locks).
template <class Call>
decltype(auto) Bounded(const std::string& what, Call&& call, std::function<std::string()> describe = {},
                       std::chrono::milliseconds bound = kHangBound) {
    struct Guard {
        std::list<Watchdog::Watch>::iterator it;
        ~Guard() { Watchdog::get().disarm(it); }
    } guard{Watchdog::get().arm(what, bound, std::move(describe))};
    return std::forward<Call>(call)();
}

}  // namespace zoetra::test
