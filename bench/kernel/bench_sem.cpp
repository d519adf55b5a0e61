// Semaphore costs: uncontended operations on RAM and system semaphores, and
// the round trip of a handshake between two threads.
#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "api/kernel.h"

namespace {

void BM_RamRequestClear(benchmark::State& state) {
    SEMCELL cell = 0;
    for (auto _ : state) {
        DosSemRequest(&cell, SEM_INDEFINITE_WAIT);
        DosSemClear(&cell);
    }
}
BENCHMARK(BM_RamRequestClear);

void BM_SystemRequestClear(benchmark::State& state) {
    HSYSSEM h = nullptr;
    if (DosCreateSem(CSEM_PUBLIC, &h, "\\SEM\\bench-uncontended") != NO_ERROR) {
        state.SkipWithError("DosCreateSem failed");
        return;
    }
    for (auto _ : state) {
        DosSemRequest(h, SEM_INDEFINITE_WAIT);
        DosSemClear(h);
    }
    DosCloseSem(h);
}
BENCHMARK(BM_SystemRequestClear);

// One iteration: the main thread clears "request" and takes "reply"; the
// partner takes "request" and clears "reply" (both used as events that a
// request consumes). Spin first, then futex sleep, on both sides.
void BM_Handshake(benchmark::State& state) {
    SEMCELL request = 1, reply = 1;
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        for (;;) {
            DosSemRequest(&request, SEM_INDEFINITE_WAIT);
            if (stop.load(std::memory_order_acquire)) break;
            DosSemClear(&reply);
        }
    });
    for (auto _ : state) {
        DosSemClear(&request);
        DosSemRequest(&reply, SEM_INDEFINITE_WAIT);
    }
    stop.store(true, std::memory_order_release);
    DosSemClear(&request);
    partner.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Handshake)->UseRealTime();

}  // namespace
