// The SDL driver on a private Xvfb (software renderer, shared-memory images):
// a window's creation and the cost of showing damage, as the window core does
// it for every frame of an animation (present, then commit).
#include "drv/driver.h"
#include "drv_sdl_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zoetra::drv;
using namespace zoetra::test::drvsdl;

namespace {

Driver* g_driver = nullptr;

void BM_CreateWindow(benchmark::State& state) {
    for (auto _ : state) {
        NativeWindow w = g_driver->create(NativeWindowDesc{Rect{100, 100, 320, 220}, DECOR_TITLEBAR, "bench", 0, true});
        g_driver->destroy(w);
    }
}
BENCHMARK(BM_CreateWindow)->Unit(benchmark::kMillisecond);

// A 320 x 220 surface (the client and the menu bar); damage of range(0) x range(1).
void BM_PresentAndCommit(benchmark::State& state) {
    NativeWindow w = g_driver->create(NativeWindowDesc{Rect{100, 100, 320, 220}, DECOR_TITLEBAR, "bench", 0, true});
    std::vector<std::uint32_t> px(320 * 220, 0x204060);
    const SurfaceView v{px.data(), 320, 220, 320};
    const Rect damage{0, 0, static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1))};
    Event e;
    while (g_driver->waitEvent(&e, 50)) {}
    std::uint32_t i = 0;
    for (auto _ : state) {
        px[0] = ++i;
        g_driver->present(w, v, damage);
        g_driver->commit();
    }
    g_driver->destroy(w);
}
BENCHMARK(BM_PresentAndCommit)->Args({320, 220})->Args({32, 32})->Unit(benchmark::kMicrosecond);

void BM_CommitUnchanged(benchmark::State& state) {
    NativeWindow w = g_driver->create(NativeWindowDesc{Rect{100, 100, 320, 220}, DECOR_TITLEBAR, "bench", 0, true});
    g_driver->commit();
    for (auto _ : state) g_driver->commit();
    g_driver->destroy(w);
}
BENCHMARK(BM_CommitUnchanged);

}  // namespace

int main(int argc, char** argv) {
    Xvfb server;
    if (!server.start(1024, 768)) {
        std::fprintf(stderr, "bench_sdl_present: Xvfb does not start\n");
        return 1;
    }
    std::unique_ptr<Driver> driver(CreateSdlDriver());
    if (!driver) return 1;
    g_driver = driver.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    driver.reset();
    return 0;
}
