// Curve evaluation and curve tables.
//
// BM_ValueAt: one curve evaluated at 1024 positions, fast cube roots (the default of the tables
// and LFOs) against exact ones (HI_Q_BEZIER); counter exact_over_fast is the time ratio measured
// in the same run on the same positions.
// BM_TableRebuild: the full rebuild of the three per-bin tables at the largest FFT (8193 bins)
// against the MIDI slot switch's copy of the same tables; counter rebuild_over_copy.

#include "core/data_manager.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A curve of several cubic Bezier segments with the given tangent layout (range 0 = the LFO
// default shape, 1 = the shaper's diagonal, 2 = twelve random-looking Bezier segments).
std::unique_ptr<CV_CURVE> makeCurve(int shape)
{
    auto c = std::make_unique<CV_CURVE>();
    if (shape == 0)
        c->setKind(curve_role::lfo1);
    else if (shape == 1)
        c->setKind(curve_role::shaper);
    c->initDefault();
    if (shape == 2)
        for (int i = 0; i < 12; ++i)
            c->insertPoint(0.04f + 0.077f * (float)i, (float)((i * 7) % 10) / 10.0f);
    return c;
}

void BM_ValueAt(benchmark::State& state)
{
    const auto curve = makeCurve((int)state.range(0));
    constexpr int n = 1024;
    double xs[n];
    for (int i = 0; i < n; ++i)
        xs[i] = (i + 0.5) / n;

    double fastTime = 0.0, exactTime = 0.0;
    for (auto _ : state)
    {
        double sum = 0.0;
        const auto t0 = Clock::now();
        for (double x : xs)
            sum += curve->valueAt(x, false);
        const auto t1 = Clock::now();
        for (double x : xs)
            sum += curve->valueAt(x, true);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        fastTime += seconds(t0, t1);
        exactTime += seconds(t1, t2);
    }
    const double evaluations = (double)n * (double)state.iterations();
    state.counters["fast_ns"] = fastTime / evaluations * 1e9;
    state.counters["exact_ns"] = exactTime / evaluations * 1e9;
    state.counters["exact_over_fast"] = fastTime > 0.0 ? exactTime / fastTime : 0.0;
}
BENCHMARK(BM_ValueAt)->Arg(0)->Arg(1)->Arg(2)->ArgName("shape");

void BM_TableRebuild(benchmark::State& state)
{
    auto d = std::make_unique<DATA_MANAGER>();
    d->stft.configure(kestrun_limits::maxFftSize, d->stft.getOverlap(), d->stft.getWindowType());
    for (int i = curve_role::phase; i <= curve_role::corr; ++i)
        d->curves[i].isOn = true;
    d->switcher.useMidiIn = true;
    d->updateCurveTables(DATA_MANAGER::allCurves, 0); // slot 0's copies, valid from here on

    double rebuildTime = 0.0, copyTime = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        d->updateCurveTables(DATA_MANAGER::allCurves, DATA_MANAGER::noSlot);
        const auto t1 = Clock::now();
        d->updateCurveTables(DATA_MANAGER::allCurves, 0);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(d->curveTables.live().mag[8192]);
        rebuildTime += seconds(t0, t1);
        copyTime += seconds(t1, t2);
    }
    const double iterations = (double)state.iterations();
    state.counters["rebuild_us"] = rebuildTime / iterations * 1e6;
    state.counters["slot_copy_us"] = copyTime / iterations * 1e6;
    state.counters["rebuild_over_copy"] = copyTime > 0.0 ? rebuildTime / copyTime : 0.0;
    state.counters["bins_per_s"] = (double)kestrun_limits::maxBins * iterations / rebuildTime;
}
BENCHMARK(BM_TableRebuild)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
