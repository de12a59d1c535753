// The whole processBlock per second of audio at 48 kHz stereo, 512-sample blocks: a new
// instance at its defaults, and with every module on; and the one block that clears the
// scope's trigger traces against a plain block. Counters: "rtf" is audio seconds per CPU
// second; the last benchmark times both in the same loop and reports their ratio.

#include "core/processor.h"
#include "tests/support/play_head_stub.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int blocksPerSecond = (int)(rate / block); // 93 blocks, 0.992 s

struct Rig
{
    explicit Rig(bool allOn)
    {
        p = std::make_unique<KestrunAudioProcessor>();
        p->setRateAndBufferSizeDetails(rate, block);
        p->prepareToPlay(rate, block);
        head.sampleRate = rate;
        p->setPlayHead(&head);
        if (allOn)
        {
            auto& d = p->data;
            for (auto& c : d.curves)
                c.isOn = true;
            d.mono = false;
            d.iirShifter.isOn = true;
            d.recorder.on = true;
            d.envFollower.on = true;
            d.lfos.lfo[0].setTrigMode(trig_mode::audio);
            d.lfos.lfo[1].setTrigMode(trig_mode::midi);
            d.lfos.visualizeEnv = true;
            d.switcher.useMidiIn = true;
        }
        buffer.setSize(4, block);
        juce::Random rng(1);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < block; ++i)
                input[ch][i] = 0.5f * (rng.nextFloat() * 2.0f - 1.0f);
        runSecond(); // warm-up: latency, re-preparation
    }
    ~Rig() { p->setPlayHead(nullptr); }

    void runBlock()
    {
        for (int ch = 0; ch < 4; ++ch)
            buffer.copyFrom(ch, 0, input[ch], block);
        p->processBlock(buffer, midi);
        head.advance(block);
    }

    void runSecond()
    {
        for (int b = 0; b < blocksPerSecond; ++b)
            runBlock();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    std::unique_ptr<KestrunAudioProcessor> p;
    PlayHeadStub head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    float input[4][block] = {};
};

void setRtf(benchmark::State& state)
{
    state.counters["rtf"] =
        benchmark::Counter((double)blocksPerSecond * block / rate * (double)state.iterations(),
                           benchmark::Counter::kIsRate);
}

void BM_ProcessBlockDefaults(benchmark::State& state)
{
    Rig rig(false);
    for (auto _ : state)
        rig.runSecond();
    setRtf(state);
}

void BM_ProcessBlockAllModules(benchmark::State& state)
{
    Rig rig(true);
    for (auto _ : state)
        rig.runSecond();
    setRtf(state);
}

// Both rigs in one loop, so the ratio is measured under the same machine load.
void BM_AllModulesVsDefaults(benchmark::State& state)
{
    Rig defaults(false), allOn(true);
    double tDefaults = 0.0, tAll = 0.0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto t0 = clock::now();
        defaults.runSecond();
        const auto t1 = clock::now();
        allOn.runSecond();
        const auto t2 = clock::now();
        tDefaults += std::chrono::duration<double>(t1 - t0).count();
        tAll += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["all_over_defaults"] = tDefaults > 0.0 ? tAll / tDefaults : 0.0;
}

// The block after an LFO menu changed the trigger source zeroes two channels of the scope
// history (2 x 352800 floats) once: that block against the plain one before it, in one loop.
void BM_TraceClearingBlockVsPlainBlock(benchmark::State& state)
{
    Rig rig(true);
    double tPlain = 0.0, tClearing = 0.0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto t0 = clock::now();
        rig.runBlock();
        const auto t1 = clock::now();
        raise(rig.p->data.scopeTracesClear);
        rig.runBlock();
        const auto t2 = clock::now();
        tPlain += std::chrono::duration<double>(t1 - t0).count();
        tClearing += std::chrono::duration<double>(t2 - t1).count();
    }
    const auto n = (double)state.iterations();
    state.counters["clearing_over_plain"] = tPlain > 0.0 ? tClearing / tPlain : 0.0;
    state.counters["clearing_extra_us"] = n > 0.0 ? 1.0e6 * (tClearing - tPlain) / n : 0.0;
    state.counters["block_us"] = n > 0.0 ? 1.0e6 * tPlain / n : 0.0;
}
} // namespace

BENCHMARK(BM_ProcessBlockDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessBlockAllModules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllModulesVsDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceClearingBlockVsPlainBlock)->Unit(benchmark::kMicrosecond);
