// The playback engine's pacing, cost and latency, on the headless display.
//
//   Pacing/speed:1, Pacing/speed:10   300 frames of an animation whose every
//       frame changes; the times of the draws (taken right after each
//       WinDrawBitmap returns) against the nominal interval: mean interval and
//       its error, 99th percentile of the per-frame interval error, and the
//       largest distance of frame k from start + k x interval (drift; start
//       is taken from the earliest frame, the one least delayed).
//   CpuWhilePlaying   process CPU time while the sample plays at speed 10 and
//       the main thread runs its message loop, in percent of one core.
//   StartPlayer       StartPlayer for the sample (until its first frame is in
//       the bitmap); StopPlayer/speed:N stops a player waiting for its tick.
//
// Run: build/<dir>/bench/player/bench_player [--benchmark_filter=...]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core_test_support.h"
#include "fliwriter.h"
#include "headless_test_support.h"
#include "player.h"
#include "player_spy.h"
#include "player_support.h"

using namespace zoetra::test::player;

namespace fliwriter = zoetra::fliwriter;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kCanvasClass[] = "BENCH CANVAS";

struct World {
    Session session;
    TempDir dir;
    World() { WinRegisterClass(session.hab(), kCanvasClass, WinDefWindowProc, 0, 0); }
};

World& TheWorld() {
    static World* w = new World;
    return *w;
}

// An animation of cx x cy in which every frame moves a block: every tick draws.
fliwriter::File Moving(int cx, int cy, int frames, std::int16_t speed) {
    std::vector<fliwriter::Bytes> images;
    fliwriter::Palette pal{};
    for (int i = 0; i < 256; ++i) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = static_cast<std::uint8_t>(i % 64);
    for (int k = 0; k < frames; ++k) {
        fliwriter::Bytes img(static_cast<size_t>(cx) * cy, 3);
        for (int y = 10; y < 40; ++y)
            for (int x = 4 * k; x < 4 * k + 30; ++x) img[static_cast<size_t>(y) * cx + x % cx] = 200;
        images.push_back(img);
    }
    return fliwriter::Animation(cx, cy, speed, images, {pal});
}

// A window and a record that draws into it.
struct Player {
    HWND hwnd = NULLHANDLE;
    std::unique_ptr<FLICDATA> pfd;
    Player(const std::string& name, int cx, int cy) {
        hwnd = WinCreateWindow(HWND_DESKTOP, kCanvasClass, nullptr, WS_VISIBLE, 0, 0, static_cast<SHORT>(cx),
                               static_cast<SHORT>(cy), NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        pfd = std::make_unique<FLICDATA>();
        pfd->pszName = strdup(name.c_str());
        pfd->hps = WinGetPS(hwnd);
        InitPlayer(pfd.get());
    }
    ~Player() {
        StopPlayer(pfd.get());
        std::free(pfd->pszName);
        WinReleasePS(pfd->hps);
        WinDestroyWindow(hwnd);
    }
};

// Runs the calling thread's message loop, as the program's main thread does,
// until WM_QUIT; a helper thread posts it once until() holds (looking every
// `every`).
template <typename Until>
void RunLoop(HWND hwnd, Until until, std::chrono::milliseconds every) {
    std::thread quitter([&] {
        while (!until()) std::this_thread::sleep_for(every);
        WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    });
    const HAB hab = TheWorld().session.hab();
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
    quitter.join();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_Pacing(benchmark::State& state) {
    const auto speed = static_cast<std::int16_t>(state.range(0));
    // At 125 ms a frame 80 frames (10 s) show the mean and the tail as well as
    // 300 would, in a quarter of the bench's time.
    const int kFrames = speed <= 2 ? 300 : 80;
    World& w = TheWorld();
    const std::string name = w.dir.write("pace.fli", fliwriter::Serialize(Moving(160, 100, 30, speed)));
    const double nominal = static_cast<double>(FrameInterval(speed));
    for (auto _ : state) {
        spy::Reset();
        Player p(name, 160, 100);
        StartPlayer(p.pfd.get());
        PFLICDATA pfd = p.pfd.get();
        // The main thread runs its message loop (and presents) while the player plays.
        RunLoop(
            p.hwnd, [&] { return pfd->ulFramesShown.load() >= static_cast<ULONG>(kFrames + 2); },
            std::chrono::milliseconds(20));
        StopPlayer(pfd);
        std::vector<Clock::time_point> t;
        for (const spy::Call& c : spy::Calls(spy::Call::DRAW, pfd->hps))
            if (!c.fWhole) t.push_back(c.when);
        if (t.size() < static_cast<size_t>(kFrames)) {
            state.SkipWithError("too few frames");
            return;
        }
        t.resize(kFrames);
        std::vector<double> err;
        double sum = 0, drift = 0, start = 0, late2 = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            const double late = Ms(t[k] - t[0]) - nominal * static_cast<double>(k);
            start = k == 0 ? late : std::min(start, late);
        }
        for (size_t k = 1; k < t.size(); ++k) {
            const double d = Ms(t[k] - t[k - 1]);
            sum += d;
            err.push_back(std::fabs(d - nominal));
            const double late = Ms(t[k] - t[0]) - nominal * static_cast<double>(k) - start;
            drift = std::max(drift, late);
            if (late > 2.0) ++late2;
        }
        // The same for the returns from the tick wait, to tell the timer's
        // and the scheduler's share from the drawing's.
        std::vector<Clock::time_point> ticks;
        for (const spy::Call& c : spy::Calls(spy::Call::TICK)) ticks.push_back(c.when);
        std::vector<double> tickErr;
        for (size_t k = 2; k < ticks.size() && k < static_cast<size_t>(kFrames); ++k)
            tickErr.push_back(std::fabs(Ms(ticks[k] - ticks[k - 1]) - nominal));
        std::sort(tickErr.begin(), tickErr.end());
        if (!tickErr.empty()) {
            state.counters["tick_p99_err_ms"] =
                tickErr[static_cast<size_t>(0.99 * static_cast<double>(tickErr.size() - 1))];
            state.counters["tick_max_err_ms"] = tickErr.back();
        }
        std::sort(err.begin(), err.end());
        const double mean = sum / static_cast<double>(err.size());
        state.counters["nominal_ms"] = nominal;
        state.counters["mean_ms"] = mean;
        state.counters["mean_err_pct"] = 100.0 * std::fabs(mean - nominal) / nominal;
        auto pct = [&](double q) { return err[static_cast<size_t>(q * static_cast<double>(err.size() - 1))]; };
        state.counters["p50_err_ms"] = pct(0.50);
        state.counters["p90_err_ms"] = pct(0.90);
        state.counters["p99_err_ms"] = pct(0.99);
        state.counters["max_err_ms"] = err.back();
        state.counters["max_drift_ms"] = drift;
        state.counters["frames_late_2ms"] = late2;
    }
}
BENCHMARK(BM_Pacing)->ArgName("speed")->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The platform's timer alone: 300 ticks waited for with one DosSemRequest each
// (arg 0), or as the playback thread waits, on the timer and a stop semaphore
// with DosMuxSemWait and then taking the tick (arg 1). What the system gives
// before the player adds anything.
void BM_TimerAlone(benchmark::State& state) {
    const ULONG ms = 12;
    const bool mux = state.range(0) != 0;
    for (auto _ : state) {
        HSYSSEM h = nullptr;
        DosCreateSem(CSEM_PUBLIC, &h, "\\sem\\bench-timer-alone");
        DosSemSet(h);
        SEMCELL stop = 1;
        MUXSEMLIST msl = {};
        msl.cmxs = 2;
        msl.amxs[0].hsem = h;
        msl.amxs[1].hsem = &stop;
        HTIMER ht = 0;
        DosTimerStart(ms, h, &ht);
        std::vector<Clock::time_point> t;
        for (int k = 0; k < 300; ++k) {
            if (mux) {
                USHORT i = 0;
                do DosMuxSemWait(&i, &msl, SEM_INDEFINITE_WAIT);
                while (DosSemRequest(h, SEM_IMMEDIATE_RETURN) != NO_ERROR);
            } else {
                DosSemRequest(h, SEM_INDEFINITE_WAIT);
            }
            t.push_back(Clock::now());
        }
        DosTimerStop(ht);
        DosCloseSem(h);
        std::vector<double> err;
        for (size_t k = 1; k < t.size(); ++k) err.push_back(std::fabs(Ms(t[k] - t[k - 1]) - static_cast<double>(ms)));
        std::sort(err.begin(), err.end());
        state.counters["p99_err_ms"] = err[static_cast<size_t>(0.99 * static_cast<double>(err.size() - 1))];
        state.counters["max_err_ms"] = err.back();
    }
}
BENCHMARK(BM_TimerAlone)->ArgName("mux")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

double CpuSeconds() {
    rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The sample when this program carries it, else an animation of the same size
// and speed.
std::string SampleName() {
    if (Decode("#302", 1).ok) return "#302";
    return TheWorld().dir.write("sample.fli", fliwriter::Serialize(Moving(320, 200, 60, 10)));
}

void BM_CpuWhilePlaying(benchmark::State& state) {
    TheWorld();
    const std::string name = SampleName();
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        Player p(name, 320, 200);
        StartPlayer(p.pfd.get());
        zoetra::pm::test::Pump(200);
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        const ULONG shown0 = p.pfd->ulFramesShown.load();
        RunLoop(
            p.hwnd, [&] { return Clock::now() - t0 >= seconds; }, seconds);
        const double cpu = CpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
        state.counters["frames"] = static_cast<double>(p.pfd->ulFramesShown.load() - shown0);
        state.counters["sample"] = name == "#302" ? 1 : 0;
    }
}
BENCHMARK(BM_CpuWhilePlaying)->ArgName("seconds")->Arg(6)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StartPlayer(benchmark::State& state) {
    TheWorld();
    const std::string name = SampleName();
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Player>(name, 320, 200);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        StartPlayer(p->pfd.get());
        worst = std::max(worst, Ms(Clock::now() - t0));
        if (p->pfd->usState.load() != FLS_PLAYING) {
            state.SkipWithError("the sample does not play");
            return;
        }
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["sample"] = name == "#302" ? 1 : 0;
}
BENCHMARK(BM_StartPlayer)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StopPlayer(benchmark::State& state) {
    const auto speed = static_cast<std::int16_t>(state.range(0));
    const std::string name = TheWorld().dir.write("stop" + std::to_string(state.range(0)) + ".fli",
                                                  fliwriter::Serialize(Moving(320, 200, 30, speed)));
    double worst = 0, sum = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        spy::Reset();
        Player p(name, 320, 200);
        StartPlayer(p.pfd.get());
        if (p.pfd->usState.load() != FLS_PLAYING) {
            state.SkipWithError("the animation does not play");
            return;
        }
        // Into the frame loop: the next frame decoded, the thread waiting for its tick.
        spy::WaitFor([&] { return spy::MuxWaits(p.pfd->hsemStop) > 0; });
        std::this_thread::sleep_for(2ms);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        StopPlayer(p.pfd.get());
        const double ms = Ms(Clock::now() - t0);
        worst = std::max(worst, ms);
        sum += ms;
        ++n;
    }
    state.counters["mean_ms"] = sum / n;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_StopPlayer)
    ->ArgName("speed")
    ->Arg(1)
    ->Arg(10)
    ->Arg(32767)
    ->Arg(-1)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
