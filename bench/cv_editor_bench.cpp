// The curve editor's frame, module by module, at 800 x 600 and 1920 x 1080 window sizes, as the
// per-frame refresh runs it while audio plays: the spectral engine at FFT 16384 (8193 bins to
// smooth, merge and correlate) feeding stereo displays with a new, noise-like spectrum every
// frame, new spectrogram columns, the LFO clocks moving on. A frame is what the refresh does for
// the curve editor: refreshFromEngine (which drains the spectrogram and asks for repaints) and a
// paint of what it asked to repaint, as the window would paint it. BM_CurveEditorDefaultFrame
// does the same for a new instance at its defaults (LFO 1 with its play head, FFT 4096, no
// spectrogram). Times are the thread's CPU time. Counters: "core_at_60fps" is the share of one
// core that a frame every 1/60 s takes; "paint_over_frame" is the paint's part of the frame.

#include "core/processor.h"
#include "editor/editor.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <memory>

namespace
{
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

struct Rig
{
    // heavy: FFT 16384, spectrogram shown, every curve on, the LFOs' play head and trail.
    Rig(int width, int height, bool heavyView) : heavy(heavyView)
    {
        processor = std::make_unique<KestrunAudioProcessor>();
        processor->setRateAndBufferSizeDetails(48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
        auto& d = processor->data;
        if (heavy)
            d.stft.configure(16384, 16, 2);
        editor.reset(dynamic_cast<KestrunAudioProcessorEditor*>(processor->createEditorIfNeeded()));
        editor->setSizeWithinLimits(width, height);

        if (heavy)
        {
            d.fftSettings.isMono = false;
            d.spectrogram.showSpectro = true;
            d.lfos.showTransport = lfo_transport::fx;
            for (auto& c : d.curves)
                c.isOn = true;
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
        if (!heavy)
            return;
        // A segment of each drawn kind, so every path builder runs.
        auto& c = *d.currentCurve;
        c.initDefault();
        c.insertPoint(0.35f, 0.7f);
        c.insertPoint(0.6f, 0.3f);
        c.setSegType(3, CV_SINUS);
        c.setSegType(6, CV_STEP);
    }

    // What the engine publishes between two frames: every bin's level moves by a few dB, as a
    // noise-like signal's do, over a spectrum that falls with frequency; the right channel is
    // partly correlated with the left, so each bin's correlation wanders and changes sign.
    void newAnalysis()
    {
        auto& d = processor->data;
        const int bins = d.stft.getNumBins();
        ++frameNumber;
        const float sweep = 0.5f + 0.5f * std::sin(0.05f * (float)frameNumber);
        for (int i = 0; i < bins; ++i)
        {
            const float shape = 2000.0f / (1.0f + 0.01f * (float)i);
            const float wobble = std::pow(10.0f, (random.nextFloat() - 0.5f) * 0.6f);
            const float a = shape * wobble * (1.0f + sweep * (float)((i / 64) % 3));
            const float re = a * (random.nextFloat() - 0.3f), im = a * (random.nextFloat() - 0.5f);
            d.stft.shownMag[0][i] = a;
            d.stft.shownMag[1][i] = a * (0.5f + random.nextFloat());
            d.stft.shownSpectrum[0][2 * i] = a;
            d.stft.shownSpectrum[0][2 * i + 1] = 0.3f * a;
            d.stft.shownSpectrum[1][2 * i] = re;
            d.stft.shownSpectrum[1][2 * i + 1] = im;
        }
        if (heavy)
            for (int k = 0; k < 4; ++k)
                d.spectrogram.writeColumn(d.stft, d.stft.getHopSize());
        for (auto& lfo : d.lfos.lfo)
            if (lfo.clock != nullptr)
                lfo.clock->blockPhase = std::fmod(0.0037 * frameNumber, 1.0);
    }

    // The frame's two parts, in seconds of this thread's CPU time.
    std::pair<double, double> frame()
    {
        newAnalysis();
        const auto t0 = threadSeconds();
        editor->refreshFromEngine();
        auto& cv = curveEditor();
        const auto t1 = threadSeconds();
        {
            juce::Graphics g(image);
            // The curve editor repaints only while its curve is on; what it asked for.
            if (!processor->data.currentCurve->isOn.load())
                g.reduceClipRegion(juce::Rectangle<int>());
            else
                g.reduceClipRegion(cv.lastLiveRepaint());
            if (!g.isClipEmpty())
                cv.paintEntireComponent(g, false);
        }
        benchmark::DoNotOptimize(image.getPixelAt(1, 1));
        const auto t2 = threadSeconds();
        return {t2 - t0, t2 - t1};
    }

    bool heavy;
    std::unique_ptr<KestrunAudioProcessor> processor;
    std::unique_ptr<KestrunAudioProcessorEditor> editor;
    juce::Image image;
    juce::Random random{1234};
    int frameNumber = 0;
};

const char* moduleNames[] = {"phase", "freq", "corr", "dyna", "shaper", "lfo1", "lfo2"};

void run(benchmark::State& state, Rig& rig, const char* label)
{
    // Warm-up: fonts, glyph caches, tables, and whatever the view keeps.
    for (int i = 0; i < 3; ++i)
        rig.frame();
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
    state.SetLabel((juce::String(label) + " " + juce::String(rig.image.getWidth()) + "x" +
                    juce::String(rig.image.getHeight()) + " curve editor in a " +
                    juce::String(state.range(1)) + "x" + juce::String(state.range(2)) + " window")
                       .toStdString());
}

void BM_CurveEditorFrame(benchmark::State& state)
{
    Rig rig((int)state.range(1), (int)state.range(2), true);
    rig.show((int)state.range(0));
    run(state, rig, moduleNames[state.range(0)]);
}

void BM_CurveEditorDefaultFrame(benchmark::State& state)
{
    Rig rig((int)state.range(1), (int)state.range(2), false);
    rig.show(rig.processor->data.currentCurveIndex.load());
    run(state, rig, "defaults");
}
} // namespace

BENCHMARK(BM_CurveEditorFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {800}, {600}})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {1920}, {1080}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveEditorDefaultFrame)
    ->Args({0, 800, 600})
    ->Args({0, 1920, 1080})
    ->Unit(benchmark::kMillisecond);
