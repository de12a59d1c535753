// Time-domain modules, each alone, per second of 48 kHz stereo audio in 480-sample blocks.
// Each run prints a real-time factor per module (audio seconds per CPU second) and, at the end,
// ratios measured in that same run: every module against a plain block copy, TPT against IIR
// shifter stages, and each oversampling factor against the shaper without oversampling.

#include "engine/corro.h"
#include "engine/dyna.h"
#include "engine/gain_stage.h"
#include "engine/iir_shifter.h"
#include "engine/shaper.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr int blocksPerSecond = 100;

// A smooth soft-clip transfer standing in for a drawn curve: the bench measures the modules'
// own cost, so the curve evaluation is kept cheap and fixed.
struct BENCH_CURVE
{
    double valueAt(double x, bool) const
    {
        x = std::clamp(x, 0.0, 1.0);
        return x * (1.5 - 0.5 * x * x);
    }
    float peakValue = 1.0f;
    std::atomic<float> dryWet{1.0f};
    const std::atomic<float>* dryWetScale = nullptr;
    std::atomic<float> modAmount{1.0f};
};

struct Signal
{
    Signal() : source(2, blockSize * blocksPerSecond), work(2, blockSize)
    {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < source.getNumSamples(); ++i)
                source.setSample(c, i, noise(rng));
    }
    // Copies block b of the second into the work buffer and returns it as a block.
    juce::dsp::AudioBlock<float> block(int b)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom(c, 0, source, c, b * blockSize, blockSize);
        return juce::dsp::AudioBlock<float>(work);
    }
    juce::AudioBuffer<float> source, work;
};

template <typename Step> void runSeconds(benchmark::State& state, Signal& signal, Step&& step)
{
    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            auto block = signal.block(b);
            step(block);
            benchmark::DoNotOptimize(signal.work.getReadPointer(0));
        }
        benchmark::ClobberMemory();
    }
    state.counters["rt_factor"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_PassThrough(benchmark::State& state)
{
    Signal signal;
    runSeconds(state, signal, [](juce::dsp::AudioBlock<float>&) {});
}
BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond);

void BM_GainStage(benchmark::State& state)
{
    Signal signal;
    auto stage = std::make_unique<GAIN_STAGE>(true);
    stage->prepare({rate, blockSize, 2});
    runSeconds(state, signal,
               [&](juce::dsp::AudioBlock<float>& block)
               { stage->process(juce::dsp::ProcessContextReplacing<float>(block)); });
}
BENCHMARK(BM_GainStage)->Unit(benchmark::kMillisecond);

// Arguments: kind (0 TPT, 1 IIR), stages.
void BM_IirShifter(benchmark::State& state)
{
    Signal signal;
    std::atomic<double> sr{rate};
    auto shifter = std::make_unique<IIR_SHIFTER>(&sr);
    shifter->prepare({rate, blockSize, 2});
    shifter->tapType = (int)state.range(0);
    shifter->setPoles((int)state.range(1));
    shifter->fading = false;
    shifter->params.freq = 400.0f;
    shifter->params.spread = 0.2f;
    runSeconds(state, signal,
               [&](juce::dsp::AudioBlock<float>& block) { shifter->run(block, 0.8f, false); });
}
BENCHMARK(BM_IirShifter)
    ->Args({0, 4})
    ->Args({1, 4})
    ->Args({0, 32})
    ->Args({1, 32})
    ->Unit(benchmark::kMillisecond);

void BM_Corro(benchmark::State& state)
{
    Signal signal;
    auto corro = std::make_unique<CORRO>();
    corro->prepare({rate, blockSize, 2});
    corro->useHaas = true;
    corro->msBalance = 0.3f;
    corro->setPan(-0.25f);
    runSeconds(state, signal,
               [&](juce::dsp::AudioBlock<float>& block)
               {
                   corro->process(block, 0.8f);
                   corro->applyPan(block);
               });
}
BENCHMARK(BM_Corro)->Unit(benchmark::kMillisecond);

void BM_Dyna(benchmark::State& state)
{
    Signal signal;
    auto dyna = std::make_unique<DYNA>();
    dyna->prepare({rate, blockSize, 2});
    BENCH_CURVE curve;
    runSeconds(state, signal,
               [&](juce::dsp::AudioBlock<float>& block) { dyna->process(block, curve, false); });
}
BENCHMARK(BM_Dyna)->Unit(benchmark::kMillisecond);

// Argument: oversampling factor index, -1 for none.
void BM_Shaper(benchmark::State& state)
{
    Signal signal;
    auto shaper = std::make_unique<SHAPER>();
    shaper->prepare({rate, blockSize, 2});
    const int factor = (int)state.range(0);
    shaper->oversamplingOn = factor >= 0;
    shaper->ovrFactor = std::max(0, factor);
    shaper->setOversampling(false);
    BENCH_CURVE curve;
    runSeconds(state, signal,
               [&](juce::dsp::AudioBlock<float>& block) { shaper->process(block, curve, false); });
}
BENCHMARK(BM_Shaper)->DenseRange(-1, 3)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration so the ratios come from this one run.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\nRatios from this run (CPU time, candidate / baseline):\n");
        auto ratio = [this](const std::string& candidate, const std::string& baseline)
        {
            const auto c = cpu.find(candidate), b = cpu.find(baseline);
            if (c != cpu.end() && b != cpu.end() && b->second > 0.0)
                std::printf("  %-28s / %-28s = %8.2f\n", candidate.c_str(), baseline.c_str(),
                            c->second / b->second);
        };
        for (const auto& [name, time] : cpu)
            if (name != "BM_PassThrough")
                ratio(name, "BM_PassThrough");
        ratio("BM_IirShifter/0/32", "BM_IirShifter/1/32");
        ratio("BM_IirShifter/0/4", "BM_IirShifter/1/4");
        for (int f = 0; f < 4; ++f)
            ratio("BM_Shaper/" + std::to_string(f), "BM_Shaper/-1");
    }

  private:
    std::map<std::string, double> cpu;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
