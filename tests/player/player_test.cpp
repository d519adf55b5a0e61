// The player record's operations and the playback thread, on records of the
// test's own, drawing into a plain window of the headless display.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "kernel/read_stall.h"
#include "kernel_test_hooks.h"
#include "player.h"
#include "player_fixture.h"
#include "player_spy.h"
#include "player_support.h"

using namespace zoetra::test::player;

namespace fliwriter = zoetra::fliwriter;

namespace {

using namespace std::chrono_literals;

constexpr char kCanvasClass[] = "PT CANVAS";

double CpuSeconds() {
    rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

SEMCELL Cell(const SEMCELL& c) { return std::atomic_ref<SEMCELL>(const_cast<SEMCELL&>(c)).load(); }

class Player : public PlayerSuite {
protected:
    static void SetUpTestSuite() {
        openSuite();
        ASSERT_TRUE(WinRegisterClass(session_->hab(), kCanvasClass, WinDefWindowProc, 0, 0));
        clip_ = dir_->write("clip.fli", fliwriter::Serialize(TestAnimation(64, 40, 8, 1)));
        other_ = dir_->write("other.fli", fliwriter::Serialize(TestAnimation(48, 30, 6, 1)));
    }
    static void TearDownTestSuite() { closeSuite(); }

    void SetUp() override {
        PlayerSuite::SetUp();
        KernelTestFailAllocations(0, 0);
        hwnd_ = WinCreateWindow(HWND_DESKTOP, kCanvasClass, nullptr, WS_VISIBLE, 0, 0, 100, 60, NULLHANDLE, HWND_TOP, 1,
                                nullptr, nullptr);
        ASSERT_NE(hwnd_, NULLHANDLE);
    }

    void TearDown() override {
        openGates();
        for (auto& r : records_) {
            BoundedStopPlayer(r.get());
            EXPECT_EQ(r->usState.load(), FLS_STOPPED);
            EXPECT_EQ(r->pHeader, nullptr);
            std::free(r->pszName);
            if (r->hps != NULLHANDLE) WinReleasePS(r->hps);
        }
        records_.clear();
        BoundedDestroyWindow(hwnd_);
        expectNothingLeft();
    }

    // A new record for name (null: none), initialised as the control does.
    PFLICDATA newRecord(const std::string* name) {
        records_.push_back(std::make_unique<FLICDATA>());
        PFLICDATA pfd = records_.back().get();
        pfd->pszName = name ? strdup(name->c_str()) : nullptr;
        pfd->hps = WinGetPS(hwnd_);
        InitPlayer(pfd);
        return pfd;
    }
    PFLICDATA start(const std::string& name) {
        PFLICDATA pfd = newRecord(&name);
        EXPECT_TRUE(BoundedStartPlayer(pfd));
        return pfd;
    }
    std::string write(const std::string& name, const fliwriter::File& f) {
        return dir_->write(name, fliwriter::Serialize(f));
    }

    static std::string clip_, other_;
    HWND hwnd_ = NULLHANDLE;
    std::vector<std::unique_ptr<FLICDATA>> records_;
};

std::string Player::clip_, Player::other_;

// ---- pure parts ----------------------------------------------------------------

TEST(PlayerValues, FrameIntervalIsSpeedTimesTwelveAndAHalfTruncated) {
    const struct {
        SHORT speed;
        LONG ms;
    } cases[] = {{10, 125}, {5, 62},   {1, 12},         {0, 0},           {3, 37},
                 {-1, -12}, {-3, -37}, {32767, 409587}, {-32768, -409600}};
    for (const auto& c : cases) EXPECT_EQ(FrameInterval(c.speed), c.ms) << "speed " << c.speed;
}

TEST(PlayerValues, TimerSemaphoreNames) {
    const struct {
        PID pid;
        TID tid;
        const char* name;
    } cases[] = {
        {1, 2, "\\sem\\FLIC0102.sem"}, {123, 4, "\\sem\\FLIC12304.sem"}, {65535, 65535, "\\sem\\FLIC6553565535.sem"}};
    for (const auto& c : cases) {
        CHAR sz[CCH_TIMERSEMNAME];
        FormatTimerSemName(sz, c.pid, c.tid);
        EXPECT_STREQ(sz, c.name);
        EXPECT_LE(std::strlen(sz), 23u);
    }
}

// ---- record and handshakes --------------------------------------------------------

TEST_F(Player, InitPlayerClearsTheCellsAndSetsTheFirstState) {
    const std::string name = clip_;
    for (const std::string* n : {&name, static_cast<const std::string*>(nullptr)}) {
        auto pfd = std::make_unique<FLICDATA>();
        pfd->semSignal = pfd->semPause = pfd->semPaint = 1;
        pfd->pHeader = reinterpret_cast<PFLICHEADER>(pfd.get());
        pfd->hbm = 77;
        pfd->pszName = n ? const_cast<PSZ>(n->c_str()) : nullptr;
        InitPlayer(pfd.get());
        EXPECT_EQ(Cell(pfd->semSignal) | Cell(pfd->semPause) | Cell(pfd->semPaint), 0u);
        EXPECT_EQ(pfd->hsemSignal, &pfd->semSignal);
        EXPECT_EQ(pfd->hsemPause, &pfd->semPause);
        EXPECT_EQ(pfd->hsemPaint, &pfd->semPaint);
        EXPECT_EQ(pfd->pHeader, nullptr);
        EXPECT_EQ(pfd->hbm, NULLHANDLE);
        EXPECT_EQ(pfd->usState.load(), n ? FLS_PLAYING : FLS_STOPPED);
    }
}

// RestartPlayer clears the cells it finds, whatever they hold: a paint cell
// left set would hold the new thread's first draw for ever.
TEST_F(Player, RestartClearsTheCellsItFinds) {
    PFLICDATA pfd = newRecord(nullptr);
    ASSERT_EQ(pfd->usState.load(), FLS_STOPPED);
    pfd->pszName = strdup(clip_.c_str());
    std::atomic_ref<SEMCELL>(pfd->semPause).store(1);
    std::atomic_ref<SEMCELL>(pfd->semPaint).store(1);
    spy::CloseTickGate();
    const unsigned long arrivals = spy::TickArrivals();
    EXPECT_EQ(BoundedRestartPlayer(pfd), TRUE);
    ASSERT_EQ(pfd->usState.load(), FLS_PLAYING);
    // Parked at its first tick: frame 1 drawn, the cells at rest.
    const bool arrived = spy::WaitFor([&] { return spy::TickArrivals() > arrivals; }, 5000);
    EXPECT_TRUE(arrived) << "the first frame was never drawn";
    EXPECT_EQ(Cell(pfd->semSignal) | Cell(pfd->semPause) | Cell(pfd->semPaint), 0u);
    if (!arrived) DosSemClear(pfd->hsemPaint);
    EXPECT_EQ(pfd->ulFramesShown.load(), 1u);
}

TEST_F(Player, StartPublishesTheLeadInAndTheBitmap) {
    PFLICDATA pfd = start(clip_);
    EXPECT_EQ(pfd->usState.load(), FLS_PLAYING);
    ASSERT_NE(pfd->pHeader, nullptr);
    EXPECT_EQ(pfd->pHeader->width, 64);
    EXPECT_EQ(pfd->pHeader->height, 40);
    EXPECT_EQ(pfd->pHeader->frames, 8);
    EXPECT_NE(pfd->hbm, NULLHANDLE);
    EXPECT_EQ(Cell(pfd->semSignal), 0u);
    EXPECT_EQ(Held().threads, before_.threads + 1);
}

// Each row: an operation and what it must return and leave.
enum Op { PAUSE, RESUME, STOP };
struct Step {
    Op op;
    BOOL result;
    USHORT state;
};

void RunSteps(PFLICDATA pfd, std::initializer_list<Step> steps) {
    int i = 0;
    for (const Step& s : steps) {
        ++i;
        BOOL r = TRUE;
        switch (s.op) {
        case PAUSE: r = PausePlayer(pfd); break;
        case RESUME: r = ResumePlayer(pfd); break;
        case STOP: BoundedStopPlayer(pfd); break;
        }
        EXPECT_EQ(r, s.result) << "step " << i;
        EXPECT_EQ(pfd->usState.load(), s.state) << "step " << i;
    }
}

TEST_F(Player, PauseAndResumeOfAPlayingPlayer) {
    PFLICDATA pfd = start(clip_);
    RunSteps(pfd, {{PAUSE, TRUE, FLS_PAUSED},
                   {RESUME, TRUE, FLS_PLAYING},
                   {PAUSE, TRUE, FLS_PAUSED},
                   {PAUSE, TRUE, FLS_PAUSED},
                   {RESUME, TRUE, FLS_PLAYING},
                   {RESUME, FALSE, FLS_PLAYING},
                   {STOP, TRUE, FLS_STOPPED},
                   {STOP, TRUE, FLS_STOPPED},
                   {PAUSE, FALSE, FLS_STOPPED},
                   {RESUME, FALSE, FLS_STOPPED}});
    EXPECT_EQ(pfd->pHeader, nullptr);
}

TEST_F(Player, ARecordWithoutANameOrAThreadNeverWaits) {
    PFLICDATA pfd = newRecord(nullptr);
    RunSteps(pfd, {{PAUSE, FALSE, FLS_STOPPED}, {RESUME, FALSE, FLS_STOPPED}, {STOP, TRUE, FLS_STOPPED}});
    EXPECT_EQ(BoundedRestartPlayer(pfd), TRUE);
    EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
    EXPECT_EQ(Held().threads, before_.threads);
}

// Names that cannot be played: the thread fails before its start signal and
// leaves nothing behind.
TEST_F(Player, NamesThatCannotBePlayed) {
    fliwriter::File bad = TestAnimation(32, 24, 6, 1);
    bad.header.magic = 0xAF12;
    const std::string badMagic = write("magic.fli", bad);
    fliwriter::File deep = TestAnimation(32, 24, 6, 1);
    deep.header.depth = 16;
    const std::string depth = write("depth.fli", deep);
    fliwriter::File huge = TestAnimation(32, 24, 6, 1);
    huge.header.width = 400;
    huge.header.height = 200;
    const std::string tooBig = write("big.fli", huge);
    fliwriter::Bytes bytes = fliwriter::Serialize(TestAnimation(32, 24, 6, 1));
    const std::string shortFile = dir_->write("short.fli", fliwriter::Bytes(bytes.begin(), bytes.begin() + 100));
    const std::string empty = dir_->write("empty.fli", {});

    const std::string names[] = {"#",       "#abc", "#9999",       dir_->path("missing.fli"), badMagic, depth, tooBig,
                                 shortFile, empty,  dir_->path("")};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PFLICDATA pfd = start(name);
        EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
        EXPECT_EQ(pfd->pHeader, nullptr);
        EXPECT_EQ(Cell(pfd->semSignal), 0u);
        RunSteps(pfd, {{PAUSE, FALSE, FLS_STOPPED}, {RESUME, FALSE, FLS_STOPPED}, {STOP, TRUE, FLS_STOPPED}});
        EXPECT_EQ(HeldAfterThreads(), before_);
    }
}

TEST_F(Player, AThreadThatCannotBeCreated) {
    PFLICDATA pfd = newRecord(&clip_);
    KernelTestFailThreadCreations(1);
    EXPECT_EQ(BoundedStartPlayer(pfd), FALSE);
    EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
    EXPECT_EQ(Cell(pfd->semSignal), 0u);
    RunSteps(pfd, {{PAUSE, FALSE, FLS_STOPPED}, {STOP, TRUE, FLS_STOPPED}});
    // The record is usable again.
    EXPECT_EQ(BoundedRestartPlayer(pfd), TRUE);
    EXPECT_EQ(pfd->usState.load(), FLS_PLAYING);
}

// The orders of the handshakes, seen at every semaphore call on the record:
// the gate is closed and the signal set while the state is still the old one;
// the gate opens, and the thread gives its last signal, only once the new state
// is written (the lead-in gone by then). Each probe value is the state, plus
// 0x100 while pHeader is set.
std::atomic<PFLICDATA> g_probed{nullptr};

long ProbeRecord(HSEM hsem) {
    PFLICDATA pfd = g_probed.load();
    if (pfd == nullptr) return -1;
    if (hsem != pfd->hsemSignal && hsem != pfd->hsemPause && hsem != pfd->hsemStop) return -1;
    return pfd->usState.load() | (pfd->pHeader != nullptr ? 0x100 : 0);
}

std::vector<std::string> SemEvents(PFLICDATA pfd) {
    std::vector<std::string> v;
    for (const spy::Event& e : spy::Events()) {
        if (e.what != spy::Event::SEMSET && e.what != spy::Event::SEMCLEAR) continue;
        const HSEM h = reinterpret_cast<HSEM>(e.arg);
        std::string s = e.what == spy::Event::SEMSET ? "set " : "clear ";
        s += h == pfd->hsemSignal ? "signal" : h == pfd->hsemPause ? "pause" : "stop";
        s += " @" + std::to_string(e.lProbe & 0xFF) + (e.lProbe & 0x100 ? "+h" : "");
        v.push_back(s);
    }
    return v;
}

TEST_F(Player, HandshakeOrders) {
    const std::string missing = dir_->path("missing.fli");
    const struct {
        const char* what;
        const std::string* name;
        bool noThread;
        std::vector<Op> ops;
        std::vector<std::string> events;
    } cases[] = {
        {"play, pause, resume, stop",
         &clip_,
         false,
         {PAUSE, RESUME, STOP},
         {"set signal @0", "set stop @0", "clear signal @0+h",  // start signal: frame 1 in the bitmap
          "set pause @0+h", "clear pause @0+h",                 // pause, resume
          "set signal @0+h", "clear stop @1+h", "clear signal @4"}},
        {"stop of a paused player",
         &clip_,
         false,
         {PAUSE, STOP},
         {"set signal @0", "set stop @0", "clear signal @0+h", "set pause @0+h", "clear pause @0+h", "set signal @0+h",
          "clear stop @1+h", "clear signal @4"}},
        {"a name that cannot be played", &missing, false, {STOP}, {"set signal @0", "set stop @0", "clear signal @4"}},
        {"a thread that cannot be created", &clip_, true, {STOP}, {"set signal @0", "set stop @0", "clear signal @4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PFLICDATA pfd = newRecord(c.name);
        g_probed.store(pfd);
        spy::StartEvents(ProbeRecord);
        if (c.noThread) KernelTestFailThreadCreations(1);
        BoundedStartPlayer(pfd);
        for (Op op : c.ops) {
            if (op == PAUSE) {
                ASSERT_TRUE(PauseAndPark(pfd));
            } else if (op == RESUME) {
                ASSERT_TRUE(ResumePlayer(pfd));
            } else {
                BoundedStopPlayer(pfd);
            }
        }
        spy::StopEvents();
        g_probed.store(nullptr);
        EXPECT_EQ(SemEvents(pfd), c.events);
    }
}

// The clean-up releases everything in the reverse order of its making, each
// release accepted (a bitmap still selected, say, could not be deleted), and
// only then gives the stop signal.
TEST_F(Player, CleanUpOrder) {
    PFLICDATA pfd = start(clip_);
    ASSERT_EQ(pfd->usState.load(), FLS_PLAYING);
    ASSERT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() >= 2; }));
    const auto leadIn = reinterpret_cast<std::uintptr_t>(pfd->pHeader);
    const HBITMAP hbm = pfd->hbm;
    g_probed.store(pfd);
    spy::StartEvents(ProbeRecord);
    BoundedStopPlayer(pfd);
    spy::StopEvents();
    g_probed.store(nullptr);

    const std::vector<spy::Event> events = spy::Events();
    ASSERT_FALSE(events.empty());
    const spy::Event& last = events.back();
    ASSERT_EQ(last.what, spy::Event::SEMCLEAR);
    ASSERT_EQ(reinterpret_cast<HSEM>(last.arg), pfd->hsemSignal);
    // What the playback thread did from its first release on.
    std::vector<std::string> seen;
    bool started = false;
    for (const spy::Event& e : events) {
        if (e.thread != last.thread) continue;
        started = started || e.what == spy::Event::CLOSESEM;
        if (!started) continue;
        switch (e.what) {
        case spy::Event::CLOSESEM: seen.push_back("DosCloseSem rc " + std::to_string(e.rc)); break;
        case spy::Event::TIMERSTOP: seen.push_back("DosTimerStop rc " + std::to_string(e.rc)); break;
        case spy::Event::CLOSE: seen.push_back("DosClose rc " + std::to_string(e.rc)); break;
        case spy::Event::FREE: seen.push_back(e.arg == leadIn ? "free lead-in" : "free"); break;
        case spy::Event::SETBITMAP: seen.push_back("GpiSetBitmap " + std::to_string(e.arg)); break;
        case spy::Event::DELETEBITMAP:
            seen.push_back(std::string("GpiDeleteBitmap ") + (e.arg == hbm ? "hbm" : "?") + " rc " +
                           std::to_string(e.rc));
            break;
        case spy::Event::DESTROYPS: seen.push_back("GpiDestroyPS rc " + std::to_string(e.rc)); break;
        case spy::Event::CLOSEDC: seen.push_back("DevCloseDC"); break;
        case spy::Event::TERMINATE: seen.push_back("WinTerminate rc " + std::to_string(e.rc)); break;
        case spy::Event::SEMSET:
        case spy::Event::SEMCLEAR: seen.push_back("signal @" + std::to_string(e.lProbe)); break;
        case spy::Event::SEMREQUEST: seen.push_back("request"); break;
        case spy::Event::DRAW: seen.push_back("draw"); break;
        case spy::Event::FILL: seen.push_back("fill"); break;
        case spy::Event::RELEASEPS: seen.push_back("WinReleasePS"); break;
        }
    }
    // clang-format off
    const std::vector<std::string> expected = {
        "DosCloseSem rc 0", "DosTimerStop rc 0", "DosClose rc 0",
        "free lead-in",     "free",              "free",  // frame buffer, colour table
        "GpiSetBitmap 0",   "GpiDeleteBitmap hbm rc 1", "GpiDestroyPS rc 1",
        "DevCloseDC",       "WinTerminate rc 1", "signal @4"};
    // clang-format on
    EXPECT_EQ(seen, expected);
}

TEST_F(Player, StopOfAPausedPlayerShowsOneMoreFrame) {
    PFLICDATA pfd = start(clip_);
    ASSERT_TRUE(PauseAndPark(pfd));
    const ULONG shown = pfd->ulFramesShown.load();
    const size_t uploads = spy::Calls(spy::Call::UPLOAD).size();
    BoundedStopPlayer(pfd);
    EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
    EXPECT_EQ(pfd->pHeader, nullptr);
    EXPECT_EQ(pfd->ulFramesShown.load(), shown + 1);
    EXPECT_LE(spy::Calls(spy::Call::UPLOAD).size(), uploads + 1);
}

TEST_F(Player, PausedPlayerDecodesNothingUntilResumed) {
    PFLICDATA pfd = start(clip_);
    ASSERT_TRUE(PauseAndPark(pfd));
    const ULONG shown = pfd->ulFramesShown.load();
    const size_t calls = spy::Calls().size();
    std::this_thread::sleep_for(100ms);  // some 8 intervals
    EXPECT_EQ(pfd->ulFramesShown.load(), shown);
    EXPECT_EQ(spy::Calls().size(), calls);
    ASSERT_TRUE(ResumePlayer(pfd));
    EXPECT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() > shown + 2; }));
}

TEST_F(Player, RestartOfAPausedPlayerWithANewNamePlaysIt) {
    PFLICDATA pfd = start(clip_);
    ASSERT_TRUE(PauseAndPark(pfd));
    std::free(pfd->pszName);
    pfd->pszName = strdup(other_.c_str());
    // Hold the new thread at its first tick, so the cells can be seen at rest.
    spy::CloseTickGate();
    const unsigned long arrivals = spy::TickArrivals();
    EXPECT_EQ(BoundedRestartPlayer(pfd), TRUE);
    EXPECT_EQ(pfd->usState.load(), FLS_PLAYING);
    ASSERT_NE(pfd->pHeader, nullptr);
    EXPECT_EQ(pfd->pHeader->width, 48);
    // The old thread's last frame came to the tick once, then the new one's.
    ASSERT_TRUE(spy::WaitFor([&] { return spy::TickArrivals() >= arrivals + 2; }));
    EXPECT_EQ(Cell(pfd->semSignal) | Cell(pfd->semPause) | Cell(pfd->semPaint), 0u);
    EXPECT_EQ(pfd->ulFramesShown.load(), 1u);
    spy::OpenTickGate();
    EXPECT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() >= 3; }));
}

// A read of the animation that does not return: where a signal can end its
// wait the stop ends it, and the thread is released as after any stop; where
// nothing can, the stop waits for the read and then completes as usual.
TEST_F(Player, AStopEndsOrOutwaitsAReadThatDoesNotReturn) {
    using zoetra::test::kernel::ReadStall;
    const std::string name = write("stall.fli", NoiseAnimation(320, 200, 6, 1));
    for (ReadStall::Kind kind : {ReadStall::kSignalEnds, ReadStall::kNothingEnds}) {
        SCOPED_TRACE(kind == ReadStall::kSignalEnds ? "a signal ends the wait" : "nothing ends the wait");
        ReadStall::arm(name, 200000, kind);
        PFLICDATA pfd = start(name);
        ASSERT_EQ(pfd->usState.load(), FLS_PLAYING);
        ASSERT_TRUE(spy::WaitFor([] { return ReadStall::held() > 0; }));
        std::thread release;
        if (kind == ReadStall::kNothingEnds) {
            release = std::thread([] {
                std::this_thread::sleep_for(200ms);
                ReadStall::release();
            });
        }
        BoundedStopPlayer(pfd);
        if (release.joinable()) release.join();
        EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
        EXPECT_EQ(pfd->pHeader, nullptr);
        ReadStall::disarm();
    }
}

// A stop ends the wait for the tick at any speed; the frame in hand is still
// drawn.
TEST_F(Player, StopDoesNotWaitForALongOrNegativeInterval) {
    for (SHORT speed : {SHORT{32767}, SHORT{-1}, SHORT{-32768}}) {
        SCOPED_TRACE(speed);
        PFLICDATA pfd = start(write("speed.fli", TestAnimation(32, 24, 6, speed)));
        ASSERT_EQ(pfd->usState.load(), FLS_PLAYING);
        ASSERT_TRUE(spy::WaitFor([&] { return spy::MuxWaits(pfd->hsemStop) > 0; }));
        const auto t0 = std::chrono::steady_clock::now();
        BoundedStopPlayer(pfd);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
        EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
        EXPECT_EQ(pfd->ulFramesShown.load(), 2u);
    }
}

TEST_F(Player, SpeedZeroPlaysAtTheTimersShortestInterval) {
    PFLICDATA pfd = start(write("zero.fli", TestAnimation(32, 24, 6, 0)));
    EXPECT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() >= 30; }));
}

// The interval that each speed gives reaches the frame timer, and no frame is
// drawn before its tick can have come: the k-th draw after frame 1 comes k
// intervals or more after the timer was asked for. Every step of a two-frame
// animation changes the picture, so every tick draws. An interval far longer
// than the test shows no second frame at all.
TEST_F(Player, EachSpeedsIntervalReachesTheTimer) {
    // The kernel takes an interval of 0 as its shortest one.
    constexpr double kMsShortestInterval = 1;
    const struct {
        SHORT speed;
        ULONG ulTime;  // what DosTimerStart must be given
        ULONG nTicks;  // ticks to watch; 0: none may come
    } cases[] = {
        {10, 125, 4}, {1, 12, 20}, {0, 0, 30}, {32767, 409587, 0}, {-1, 0xFFFFFFF4u, 0},  // -12 in 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const std::string name = write("pace.fli", TestAnimation(32, 24, 2, c.speed));
        const Reference ref = Decode(name, 4);
        ASSERT_TRUE(ref.ok);
        for (const RECTL& r : ref.rects) ASSERT_TRUE(r.xRight > r.xLeft && r.yTop > r.yBottom);
        spy::Reset();
        PFLICDATA pfd = start(name);
        ASSERT_EQ(pfd->usState.load(), FLS_PLAYING);
        ASSERT_TRUE(spy::WaitFor([&] { return spy::MuxWaits(pfd->hsemStop) > 0; }));
        if (c.nTicks > 0)
            ASSERT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() > c.nTicks; }));
        else
            std::this_thread::sleep_for(200ms);
        // Taken before the stop, which ends the tick wait and may draw early.
        const auto draws = spy::Calls(spy::Call::DRAW, pfd->hps);
        const auto timers = spy::Calls(spy::Call::TIMER);
        BoundedStopPlayer(pfd);

        ASSERT_EQ(timers.size(), 1u);
        EXPECT_EQ(timers[0].ulTime, c.ulTime);
        ASSERT_GE(draws.size(), c.nTicks + 1);
        if (c.nTicks == 0) {
            EXPECT_EQ(draws.size(), 1u);
        }
        EXPECT_TRUE(draws[0].fWhole);
        EXPECT_LT(draws[0].when, timers[0].when);
        const double msInterval = std::max(static_cast<double>(c.ulTime), kMsShortestInterval);
        for (size_t k = 1; k < draws.size(); ++k) {
            const std::chrono::duration<double, std::milli> after = draws[k].when - timers[0].when;
            EXPECT_GE(after.count(), static_cast<double>(k) * msInterval) << "draw " << k << ", ms after the start";
        }
    }
}

// After its start signal the thread never ends on its own: a frame that cannot
// be read whole leaves the last good picture, and the player still pauses,
// resumes and stops.
TEST_F(Player, AFrameThatCannotBeReadHoldsTheLastPicture) {
    fliwriter::File f = TestAnimation(32, 24, 6, 1);
    fliwriter::Bytes bytes = fliwriter::Serialize(f);
    // Cut the file in the middle of frame record 4.
    size_t cut = 128;
    for (int i = 0; i < 3; ++i) cut += fliwriter::SerializeFrame(f.frames[i]).size();
    cut += fliwriter::SerializeFrame(f.frames[3]).size() / 2;
    const std::string name = dir_->write("cut.fli", fliwriter::Bytes(bytes.begin(), bytes.begin() + cut));
    PFLICDATA pfd = start(name);
    ASSERT_TRUE(spy::WaitFor([&] { return spy::SemWaits(pfd->hsemStop) > 0; }));
    EXPECT_EQ(pfd->ulFramesShown.load(), 3u);
    EXPECT_EQ(pfd->usState.load(), FLS_PLAYING);
    ASSERT_NE(pfd->pHeader, nullptr);
    const Reference ref = Decode(name, 3);
    ASSERT_EQ(ref.pictures.size(), 3u);
    EXPECT_EQ(WindowPicture(hwnd_, RECTL{0, 0, 32, 24}), ref.pictures[2]);
    // Waiting, not spinning: far less CPU time than the time that passes.
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(CpuSeconds() - cpu0, 0.15);
    RunSteps(pfd, {{PAUSE, TRUE, FLS_PAUSED}, {RESUME, TRUE, FLS_PLAYING}, {PAUSE, TRUE, FLS_PAUSED}});
    const auto t0 = std::chrono::steady_clock::now();
    BoundedStopPlayer(pfd);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
}

TEST_F(Player, NoTimerSemaphoreHoldsTheFirstPicture) {
    std::vector<HSYSSEM> fill;
    for (int i = 0; i < 4096; ++i) {
        HSYSSEM h = nullptr;
        if (DosCreateSem(CSEM_PUBLIC, &h, ("\\sem\\PTFILL" + std::to_string(i)).c_str()) != NO_ERROR) break;
        fill.push_back(h);
    }
    ASSERT_FALSE(fill.empty());
    PFLICDATA pfd = start(clip_);
    EXPECT_TRUE(spy::WaitFor([&] { return spy::SemWaits(pfd->hsemStop) > 0; }));
    EXPECT_EQ(pfd->ulFramesShown.load(), 1u);
    RunSteps(pfd, {{PAUSE, TRUE, FLS_PAUSED}, {RESUME, TRUE, FLS_PLAYING}, {STOP, TRUE, FLS_STOPPED}});
    for (HSYSSEM h : fill) DosCloseSem(h);
}

// Every allocation that the thread makes may fail: before the start signal
// the player ends as stopped, after it the thread holds its picture; nothing
// is left behind either way.
TEST_F(Player, AllocationFailuresAtEveryPoint) {
    int failedEarly = 0, failedLate = 0;
    for (ULONG k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        const ULONG failed = KernelTestFailedAllocations();
        PFLICDATA pfd = newRecord(&clip_);
        KernelTestFailAllocations(k, 1);
        EXPECT_TRUE(BoundedStartPlayer(pfd));
        if (pfd->usState.load() == FLS_STOPPED) {
            ++failedEarly;
            EXPECT_EQ(pfd->pHeader, nullptr);
            EXPECT_EQ(Cell(pfd->semSignal), 0u);
        } else {
            ++failedLate;
            ASSERT_TRUE(spy::WaitFor([&] { return KernelTestFailedAllocations() > failed; }));
            ASSERT_TRUE(spy::WaitFor([&] { return spy::SemWaits(pfd->hsemStop) > 0; }));
            RunSteps(pfd, {{PAUSE, TRUE, FLS_PAUSED}, {RESUME, TRUE, FLS_PLAYING}});
        }
        KernelTestFailAllocations(0, 0);
        BoundedStopPlayer(pfd);
        EXPECT_EQ(pfd->usState.load(), FLS_STOPPED);
        EXPECT_EQ(HeldAfterThreads(), before_);
        spy::Reset();
    }
    EXPECT_GT(failedEarly, 0);
    EXPECT_GT(failedLate, 0);
}

// Two players at once: their timer semaphores carry this process's id and
// each its own thread's id.
TEST_F(Player, TwoPlayersHaveTimerSemaphoresOfTheirOwn) {
    PFLICDATA a = start(clip_);
    PFLICDATA b = start(other_);
    ASSERT_TRUE(spy::WaitFor([&] { return a->ulFramesShown.load() > 2 && b->ulFramesShown.load() > 2; }));
    PIDINFO pidi = {};
    DosGetPID(&pidi);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "create:\\sem\\FLIC%02d", pidi.pid);
    std::vector<std::string> made;
    for (const std::string& s : spy::SemNames())
        if (s.rfind(prefix, 0) == 0 && s.size() > 2 && s.substr(s.size() - 2) == "=0") made.push_back(s);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0], made[1]);
    for (const std::string& s : made) {
        const std::string name = s.substr(7, s.size() - 9);
        EXPECT_LE(name.size(), 23u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".sem");
    }
}

// A timer semaphore of that name that exists already is opened and used.
TEST_F(Player, AnExistingTimerSemaphoreIsUsed) {
    PIDINFO pidi = {};
    DosGetPID(&pidi);
    std::vector<HSYSSEM> mine;
    for (TID tid = 2; tid < 80; ++tid) {
        CHAR sz[CCH_TIMERSEMNAME];
        FormatTimerSemName(sz, pidi.pid, tid);
        HSYSSEM h = nullptr;
        if (DosCreateSem(CSEM_PUBLIC, &h, sz) == NO_ERROR) mine.push_back(h);
    }
    spy::Reset();
    PFLICDATA pfd = start(clip_);
    EXPECT_TRUE(spy::WaitFor([&] { return pfd->ulFramesShown.load() >= 4; }));
    bool opened = false;
    for (const std::string& s : spy::SemNames()) {
        EXPECT_EQ(s.rfind("create:", 0), std::string::npos) << s;
        if (s.rfind("open:", 0) == 0 && s.substr(s.size() - 2) == "=0") opened = true;
    }
    EXPECT_TRUE(opened);
    BoundedStopPlayer(pfd);
    for (HSYSSEM h : mine) DosCloseSem(h);
}

}  // namespace
