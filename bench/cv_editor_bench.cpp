// The curve editor's frame in a 1920 x 1080 window, module by module, with the spectral engine at
// FFT 16384 (8193 bins to smooth, merge and correlate) and stereo displays fed with a full
// spectrum. A frame is what the refresh does for it: refreshFromEngine (which drains the
// spectrogram) and a paint of the whole curve editor. Counters: "core_at_60fps" is the share of
// one core that a frame every 1/60 s takes; "paint_over_frame" is the paint's part of the frame.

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
    Rig()
    {
        processor = std::make_unique<KestrunAudioProcessor>();
        processor->setRateAndBufferSizeDetails(48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
        auto& d = processor->data;
        d.stft.configure(16384, 16, 2);
        editor.reset(dynamic_cast<KestrunAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        editor->setSizeWithinLimits(1920, 1080);

        d.fftSettings.isMono = false;
        d.spectrogram.showSpectro = true;
        d.lfos.showTransport = 2;
        for (auto& c : d.curves)
            c.isOn = true;
        const int bins = d.stft.getNumBins();
        for (int i = 0; i < bins; ++i)
        {
            const float a = 2000.0f / (1.0f + 0.01f * (float)i) * (1.0f + (float)(i % 5));
            for (int ch = 0; ch < 2; ++ch)
            {
                d.stft.shownMag[ch][i] = a;
                d.stft.shownSpectrum[ch][2 * i] = ch == 0 || i % 3 != 0 ? a : -a;
                d.stft.shownSpectrum[ch][2 * i + 1] = 0.3f * a;
            }
        }
        auto& cv = curveEditor();
        image = juce::Image(juce::Image::RGB, cv.getWidth(), cv.getHeight(), true);
    }

    ~Rig()
    {
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }

    CV_EDITOR& curveEditor() { return editor->cvContainer.editor; }

    void show(int module)
    {
        auto& d = processor->data;
        d.currentCurve = &d.curves[module];
        d.currentCurveIndex = module;
        // A segment of each drawn kind, so every path builder runs.
        auto& c = *d.currentCurve;
        c.initDefault();
        c.insertPoint(0.35f, 0.7f);
        c.insertPoint(0.6f, 0.3f);
        c.setSegType(3, CV_SINUS);
        c.setSegType(6, CV_STEP);
    }

    // The frame's two parts, in seconds.
    std::pair<double, double> frame()
    {
        auto& d = processor->data;
        for (int k = 0; k < 4; ++k)
            d.spectrogram.writeColumn(d.stft, d.stft.getHopSize());
        const auto t0 = clock::now();
        editor->refreshFromEngine();
        const auto t1 = clock::now();
        {
            juce::Graphics g(image);
            curveEditor().paintEntireComponent(g, false);
        }
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
        const auto t2 = clock::now();
        return {std::chrono::duration<double>(t2 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count()};
    }

    std::unique_ptr<KestrunAudioProcessor> processor;
    std::unique_ptr<KestrunAudioProcessorEditor> editor;
    juce::Image image;
};

void BM_CurveEditorFrame(benchmark::State& state)
{
    static const char* names[] = {"phase", "freq", "corr", "dyna", "shaper", "lfo1", "lfo2"};
    Rig rig;
    rig.show((int)state.range(0));
    state.SetLabel(names[state.range(0)]);
    rig.frame(); // warm-up: fonts, glyph caches, tables
    double whole = 0.0, paint = 0.0;
    for (auto _ : state)
    {
        const auto [frameSeconds, paintSeconds] = rig.frame();
        whole += frameSeconds;
        paint += paintSeconds;
    }
    const double frames = (double)state.iterations();
    state.counters["core_at_60fps"] = whole / frames * 60.0;
    state.counters["paint_over_frame"] = whole > 0.0 ? paint / whole : 0.0;
}
} // namespace

BENCHMARK(BM_CurveEditorFrame)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
