// The editor window painted into an image, at 800 x 600 and at 1920 x 1080. Counters:
// "core_at_60fps" is the share of one core that painting every frame at 60 fps takes (a full
// paint, the worst case); "refresh_over_full" times a typical refresh (what the per-frame
// refresh repaints: scope, curve editor, pots) against a full paint in the same loop;
// "cached_over_uncached" times a full paint with each panel kept as an image against one without.

#include "core/processor.h"
#include "editor/editor.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
using clock = std::chrono::steady_clock;

struct Rig
{
    Rig(int width, int height)
    {
        processor = std::make_unique<KestrunAudioProcessor>();
        processor->setRateAndBufferSizeDetails(48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
        editor.reset(dynamic_cast<KestrunAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        editor->setSizeWithinLimits(width, height);
        image = juce::Image(juce::Image::RGB, width, height, true);

        auto& e = *editor;
        refreshArea.add(e.scope.getBounds());
        refreshArea.add(
            e.getLocalArea(&e.cvContainer.editor, e.cvContainer.editor.getLocalBounds()));
        for (auto* pot : {&e.toolbar.inputPot, &e.toolbar.outputPot})
            refreshArea.add(e.getLocalArea(pot, pot->getLocalBounds()));
    }

    ~Rig()
    {
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }

    double paint(const juce::RectangleList<int>* clip = nullptr)
    {
        const auto t0 = clock::now();
        {
            juce::Graphics g(image);
            if (clip != nullptr)
                g.reduceClipRegion(*clip);
            editor->paintEntireComponent(g, false);
        }
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
        return std::chrono::duration<double>(clock::now() - t0).count();
    }

    void keepPanelsAsImages(bool cached)
    {
        auto& e = *editor;
        for (juce::Component* c : {(juce::Component*)&e.scope, (juce::Component*)&e.cvContainer,
                                   (juce::Component*)&e.toolbar, (juce::Component*)&e.switcher,
                                   (juce::Component*)&e.right})
            c->setBufferedToImage(cached);
    }

    std::unique_ptr<KestrunAudioProcessor> processor;
    std::unique_ptr<KestrunAudioProcessorEditor> editor;
    juce::Image image;
    juce::RectangleList<int> refreshArea;
};

void BM_EditorPaint(benchmark::State& state)
{
    Rig rig((int)state.range(0), (int)state.range(1));
    rig.paint(); // warm-up: fonts, glyph caches
    double full = 0.0, refresh = 0.0, cached = 0.0, uncached = 0.0;
    for (auto _ : state)
    {
        full += rig.paint();
        refresh += rig.paint(&rig.refreshArea);

        rig.keepPanelsAsImages(true);
        rig.paint(); // fills the caches
        cached += rig.paint();
        rig.keepPanelsAsImages(false);
        uncached += rig.paint();
    }
    const double frames = (double)state.iterations();
    state.counters["core_at_60fps"] = full / frames * 60.0;
    state.counters["refresh_over_full"] = full > 0.0 ? refresh / full : 0.0;
    state.counters["cached_over_uncached"] = uncached > 0.0 ? cached / uncached : 0.0;
}
} // namespace

BENCHMARK(BM_EditorPaint)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
