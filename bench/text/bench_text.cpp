// Text costs: a font's first use (all 256 glyphs rendered), a cached lookup,
// measuring and drawing the About box's title line.
#include "text/text.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace zoetra::text;

namespace {

const char kLine[] = "Animation Player - 1.00";

void BM_FirstUseOfASize(benchmark::State& state) {
    int points = 6;
    for (auto _ : state) {
        // A size not asked for before builds a new font.
        const Font* f = FontFromFace(state.range(0) ? "Tms Rmn" : "Helv", points);
        benchmark::DoNotOptimize(f);
        if (++points > 255) {
            state.SkipWithError("ran out of sizes");
            break;
        }
    }
}
BENCHMARK(BM_FirstUseOfASize)->Arg(0)->Arg(1)->Iterations(40);

void BM_CachedLookup(benchmark::State& state) {
    FontFromNameSize("12.Helv");
    for (auto _ : state) benchmark::DoNotOptimize(FontFromNameSize("12.Helv"));
}
BENCHMARK(BM_CachedLookup);

void BM_Measure(benchmark::State& state) {
    const Font* f = FontFromNameSize("14.Tms Rmn");
    for (auto _ : state) benchmark::DoNotOptimize(TextWidth(f, kLine));
}
BENCHMARK(BM_Measure);

void BM_Draw(benchmark::State& state) {
    const Font* f = FontFromNameSize(state.range(0) ? "14.Tms Rmn" : "10.System Proportional");
    std::vector<std::uint32_t> px(440 * 40, 0xC0C0C0);
    const Surface s{px.data(), 440, 40, 440};
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawText(f, s, Rect{0, 0, 440, 40}, 4, 28, 0x008000, kLine));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Draw)->Arg(0)->Arg(1);

}  // namespace
