// Nanoseconds per call of our sine and cosine beside glibc's, in the same run:
// over the angles the game can reach, by the fast path alone, and by the slow one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "reachable_angles.h"
#include "trig.h"

namespace {

constexpr size_t inputCount = 1 << 16;

// The angles the game can reach, repeated and shuffled into inputCount inputs.
const std::vector<double> &GameAngles() {
    static const std::vector<double> angles = [] {
        std::vector<double> found = ReachableAngles();
        std::vector<double> inputs(inputCount);
        for (size_t i = 0; i < inputs.size(); ++i) inputs[i] = found[i % found.size()];
        std::shuffle(inputs.begin(), inputs.end(), std::mt19937(1));
        return inputs;
    }();
    return angles;
}

template <double (*function)(double)>
void Call(benchmark::State &state) {
    const std::vector<double> &angles = GameAngles();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(function(angles[i++ & (inputCount - 1)]));
}

double GlibcSin(double x) { return std::sin(x); }
double GlibcCos(double x) { return std::cos(x); }

// The fast path alone: the estimate and its rounding test (the result is
// dropped where the test fails, about one call in ten thousand).
template <bool (*estimate)(double, TrigEstimate *)>
double Fast(double x) {
    TrigEstimate e;
    double result = 0;
    if (estimate(x, &e)) RoundEstimate(e, &result);
    return result;
}

}  // namespace

BENCHMARK(Call<ComputeSin>)->Name("GameAnglesSin");
BENCHMARK(Call<GlibcSin>)->Name("GameAnglesGlibcSin");
BENCHMARK(Call<ComputeCos>)->Name("GameAnglesCos");
BENCHMARK(Call<GlibcCos>)->Name("GameAnglesGlibcCos");
BENCHMARK(Call<Fast<EstimateSin>>)->Name("FastPathSin");
BENCHMARK(Call<Fast<EstimateCos>>)->Name("FastPathCos");
BENCHMARK(Call<ComputeSinSlowly>)->Name("SlowPathSin");
BENCHMARK(Call<ComputeCosSlowly>)->Name("SlowPathCos");
