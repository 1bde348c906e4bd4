// Speed of the calls the host makes most: lookup by name, value text, and one dynamic instance.
#include <benchmark/benchmark.h>

#include "qvStandin.h"
#include "tulLamp1.h"

namespace {

struct QuietHost {
    QuietHost() {
        qvKernel_SetEcho(0);
        qvRecord_SetEnabled(0);
        qvEffect_SetKeepLimit(1024);
    }
};

void BM_GetParamByName(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();
    lamp->Create();
    char name[] = "Replicate";
    for (auto _ : state) benchmark::DoNotOptimize(lamp->GetParam(name));
    delete lamp;
}
BENCHMARK(BM_GetParamByName);

void BM_GetValueTextFloat(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();
    char text[ROK_VALUE_TEXT_SIZE];
    char name[] = "radius";
    rokParam* radius = lamp->GetParam(name);
    for (auto _ : state) {
        radius->GetValueText(text);
        benchmark::DoNotOptimize(text);
    }
    delete lamp;
}
BENCHMARK(BM_GetValueTextFloat);

void BM_CreateCustomDynamic(benchmark::State& state) {
    QuietHost host;
    rokCustomClass* lamp = CreateObjClass();
    float instance[15] = {};
    for (auto _ : state) benchmark::DoNotOptimize(lamp->CreateCustomDynamic(instance));
    delete lamp;
}
BENCHMARK(BM_CreateCustomDynamic);

}  // namespace

BENCHMARK_MAIN();
