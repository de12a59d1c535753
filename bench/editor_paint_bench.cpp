// The editor window painted into an image, at 800 x 600 and at 1920 x 1080. Counters:
// "core_at_60fps" is the share of one core that painting every frame at 60 fps takes (a full
// paint, the worst case); "refresh_over_full" times a typical refresh (what the per-frame
// refresh repaints: scope, the curve editor's play head, pots) against a full paint in the same
// loop; "cached_over_uncached" times a full paint with each panel kept as an image (the curve
// editor keeping its still layers) against one without.
// "core_at_60fps" and "refresh_over_full" paint the editor as it is set up (the panels it keeps
// as images among them, their images up to date); "uncached_core_at_60fps" is the same full paint
// with no panel kept as an image (a first paint, or one after everything changed).

#include "core/processor.h"
#include "editor/editor.h"
#include <benchmark/benchmark.h>
#include <array>
#include <chrono>
#include <memory>

namespace
{
using clock = std::chrono::steady_clock;
constexpr int noPanel = -1, asTheEditorKeepsThem = 0, allPanels = 1;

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
        // The curve editor repaints what moves by itself (the play head) once its picture is kept.
        paint();
        auto& curveEditor = e.cvContainer.editor;
        curveEditor.repaintLive();
        for (const auto& area : curveEditor.lastLiveRepaint())
            refreshArea.add(e.getLocalArea(&curveEditor, area));
        for (auto* pot : {&e.toolbar.inputPot, &e.toolbar.outputPot})
            refreshArea.add(e.getLocalArea(pot, pot->getLocalBounds()));
        const auto list = panels();
        for (size_t i = 0; i < list.size(); ++i)
            editorKeeps[i] = list[i]->getCachedComponentImage() != nullptr;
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

    std::array<juce::Component*, 6> panels() const
    {
        auto& e = *editor;
        return {&e.scope,   &e.cvContainer, &e.cvContainer.selector,
                &e.toolbar, &e.switcher,    &e.right};
    }

    // All panels kept as images, none, or (0 < cached) as the editor keeps them.
    void keepPanelsAsImages(int cached)
    {
        const auto list = panels();
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->setBufferedToImage(cached > 0 || (cached == 0 && editorKeeps[i]));
        // The curve editor keeps its still layers itself.
        editor->cvContainer.editor.keepsPicture = cached >= 0;
    }

    std::unique_ptr<KestrunAudioProcessor> processor;
    std::unique_ptr<KestrunAudioProcessorEditor> editor;
    juce::Image image;
    juce::RectangleList<int> refreshArea;
    std::array<bool, 6> editorKeeps{};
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

        rig.keepPanelsAsImages(allPanels);
        rig.paint(); // fills the caches
        cached += rig.paint();
        rig.keepPanelsAsImages(noPanel);
        uncached += rig.paint();
        rig.keepPanelsAsImages(asTheEditorKeepsThem);
        rig.paint(); // fills the editor's own caches again
    }
    const double frames = (double)state.iterations();
    state.counters["core_at_60fps"] = full / frames * 60.0;
    state.counters["uncached_core_at_60fps"] = uncached / frames * 60.0;
    state.counters["refresh_over_full"] = full > 0.0 ? refresh / full : 0.0;
    state.counters["cached_over_uncached"] = uncached > 0.0 ? cached / uncached : 0.0;
}
} // namespace

BENCHMARK(BM_EditorPaint)->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
