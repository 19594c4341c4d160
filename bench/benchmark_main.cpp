// The main of the benchmarks that are Google Benchmark's alone (the sine and
// cosine, the mixer): the process started as every program's is.
#include <benchmark/benchmark.h>

#include "system.h"

int main(int argc, char **argv) {
    SysStartProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
