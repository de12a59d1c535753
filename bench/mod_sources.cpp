// Envelope follower, recorder playback and the MIDI slot load, each as a real-time factor
// (audio seconds per CPU second); the slot load also as a share of one 256-sample block at
// 48 kHz, since the MIDI switch runs it inside a block.

#include "core/data_manager.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void BM_EnvFollower(benchmark::State& state)
{
    auto f = std::make_unique<TENV_FOLLOWER>();
    f->prepare({rate, blockSize, 2});
    f->audioSrc = TENV_FOLLOWER::MAIN;
    f->preFilter.usePreFilter = state.range(0) != 0;
    f->preFilter.update();
    juce::AudioBuffer<float> block(2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample(ch, i, (float)std::sin(0.05 * i + ch));
    for (auto _ : state)
    {
        f->process(block, false);
        benchmark::DoNotOptimize(f->env[blockSize - 1]);
    }
    state.counters["rt_factor"] = benchmark::Counter(
        (double)blockSize / rate * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EnvFollower)->Arg(0)->Arg(1)->ArgName("prefilter");

void BM_RecorderPlayback(benchmark::State& state)
{
    auto clock = std::make_unique<TCLOCK>();
    clock->sampleRate = rate;
    clock->setTempo(120.0);
    auto rec = std::make_unique<TRECORDER>();
    rec->clock = clock.get();
    rec->setRate(14);
    rec->recording = state.range(0) != 0;
    for (int i = 0; i < blockSize; ++i)
        clock->positionFromMark[i] = 1000 + i * 7;
    for (auto _ : state)
    {
        rec->process(blockSize);
        benchmark::DoNotOptimize(rec->values[blockSize - 1]);
    }
    state.counters["rt_factor"] = benchmark::Counter(
        (double)blockSize / rate * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecorderPlayback)->Arg(0)->Arg(1)->ArgName("recording");

void BM_SlotLoad(benchmark::State& state)
{
    auto d = std::make_unique<DATA_MANAGER>();
    d->pgm.storeSlot(3);
    for (auto _ : state)
        d->pgm.loadSlot(3);
    // Seconds per load over the length of a 256-sample block at 48 kHz.
    state.counters["share_of_256_block"] =
        benchmark::Counter((double)state.iterations() * (256.0 / rate),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SlotLoad)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
