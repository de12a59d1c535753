// The scope's paint in the editor at its largest size (1920 x 1080; the scope is 1432 x 257),
// over a 4-bar loop at 48 kHz and 150 bpm (307,200 samples: 215 samples per pixel, every column
// a min/max column), showing left and right of the main signal, the side-chain and their sum (six
// traces), with "Optimize paint" on. Counters, as shares of one core when painting at 60 fps:
// "whole_core_at_60fps" redraws the whole scope every frame (what a wrap, a zoom or a settings
// change costs once); "strip_core_at_60fps" redraws only what one frame of audio changed (800
// samples) and shows that strip, as the per-frame refresh does; "strip_over_whole" is their
// ratio, measured in the same loop. The second run (argument 0) is a new instance's scope at the
// same size for comparison: the mid signal alone over one beat (120 bpm: 24,000 samples).

#include "core/processor.h"
#include "basics/roles.h"
#include "editor/editor.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
using clock = std::chrono::steady_clock;
constexpr double rate = 48000.0;
constexpr int samplesPerFrame = (int)(rate / 60.0);

struct Rig
{
    explicit Rig(bool allTraces)
    {
        processor = std::make_unique<KestrunAudioProcessor>();
        processor->setRateAndBufferSizeDetails(rate, 512);
        processor->prepareToPlay(rate, 512);
        editor.reset(dynamic_cast<KestrunAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        editor->setSizeWithinLimits(1920, 1080);

        auto& d = processor->data;
        auto& host = d.clocks.clocks[clock_role::host];
        host.applyTempo(allTraces ? 150.0 : 120.0);
        if (allTraces)
        {
            d.scopeSettings.syncChoice = kestrun_limits::syncRateCount - 1; // "4 bars"
            host.setCycleBeats(16.0);
            d.scopeSettings.chanChoice = scope_chan_mode::leftRight;
            d.scopeSettings.showMain = d.scopeSettings.showSc = d.scopeSettings.showSum = true;
        }
        d.sidechainAvailable = allTraces;
        loopSamples = (int)host.cycleSamples.load();
        d.optiRepaint = true;
        juce::Random random(3);
        for (int ch = 0; ch < scope_channel::triggerEnvelope; ++ch)
            for (int i = 0; i < loopSamples; ++i)
                d.scopeHistory[ch][i] = 0.8f * (random.nextFloat() - 0.5f);

        auto& scope = editor->scope;
        image = juce::Image(juce::Image::RGB, scope.getWidth(), scope.getHeight(), true);
    }

    ~Rig()
    {
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }

    // Paints the scope as the framework does for a repaint of `area`; returns the seconds taken.
    double paint(juce::Rectangle<int> area)
    {
        const auto t0 = clock::now();
        {
            juce::Graphics g(image);
            g.reduceClipRegion(area);
            editor->scope.paintEntireComponent(g, false);
        }
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
        return std::chrono::duration<double>(clock::now() - t0).count();
    }

    double paintWhole()
    {
        raise(processor->data.scopeFullRepaint);
        return paint(editor->scope.getLocalBounds());
    }

    // One frame of audio further, then the repaint the refresh asks for.
    double paintStrip()
    {
        auto& writeIndex = processor->data.scopeWriteIndex;
        writeIndex = (writeIndex.load() + samplesPerFrame) % loopSamples;
        return paint(editor->scope.scopeDirtyArea);
    }

    std::unique_ptr<KestrunAudioProcessor> processor;
    std::unique_ptr<KestrunAudioProcessorEditor> editor;
    juce::Image image;
    int loopSamples = 1;
};

void BM_ScopePaint(benchmark::State& state)
{
    Rig rig(state.range(0) != 0);
    rig.paintWhole(); // warm-up
    rig.paintStrip();
    double whole = 0.0, strip = 0.0;
    for (auto _ : state)
    {
        whole += rig.paintWhole();
        rig.paintStrip(); // after a whole paint, the repaint still shows the whole picture
        strip += rig.paintStrip();
    }
    const double frames = (double)state.iterations();
    state.counters["whole_core_at_60fps"] = whole / frames * 60.0;
    state.counters["strip_core_at_60fps"] = strip / frames * 60.0;
    state.counters["strip_over_whole"] = whole > 0.0 ? strip / whole : 0.0;
    state.counters["strip_width_px"] = rig.editor->scope.scopeDirtyArea.getWidth();
}
} // namespace

BENCHMARK(BM_ScopePaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
