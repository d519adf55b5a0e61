// Costs of reaching the resources stored in the zoetra executable: opening the
// sample through OpenEmbeddedFlic (what every "#302" player start pays) and
// loading a template through DosGetResource2.
#include <benchmark/benchmark.h>

#include "api/kernel.h"
#include "flic_locator.h"
#include "kernel_test_hooks.h"

namespace {

void BM_OpenEmbeddedSample(benchmark::State& state) {
    KernelTestSetCommandLine(ZOETRA_EXE);
    for (auto _ : state) {
        HFILE hf = OpenEmbeddedFlic(RT_FLIC, 302);
        if (hf == 0) {
            state.SkipWithError("the sample is not in the executable");
            break;
        }
        DosClose(hf);
    }
}
BENCHMARK(BM_OpenEmbeddedSample);

void BM_LoadDialogTemplate(benchmark::State& state) {
    KernelTestSetCommandLine(ZOETRA_EXE);
    for (auto _ : state) {
        PVOID p = nullptr;
        if (DosGetResource2(NULLHANDLE, RT_DIALOG, 301, &p) != NO_ERROR) {
            state.SkipWithError("the dialog is not in the executable");
            break;
        }
        DosFreeResource(p);
    }
}
BENCHMARK(BM_LoadDialogTemplate);

}  // namespace
