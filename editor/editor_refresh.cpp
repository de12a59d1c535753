// The editor's per-frame refresh: polls the flags that the engine, the host parameters and the
// state loads raise, repaints what they changed and what shows live values, and draws the load
// flash and the FPS counter over the panels.

#include "editor/editor.h"
#include "core/processor.h"
#include "basics/roles.h"
#include "kit/fitted_label.h"

#include <chrono>
#include <cmath>

namespace
{
// Some Linux VST3 hosts miss a window's first invalidation: the first frames repaint it whole.
constexpr int fullRepaintFrames = 3;

// The load flash: a frame around the window whose alpha fades from flashAlpha to 0.
constexpr float flashHue = 0.55f;
constexpr float flashSaturation = 1.0f;
constexpr float flashBrightness = 0.5f;
constexpr float flashAlpha = 0.7f;
constexpr float flashThickness = 4.0f;

const juce::Colour fpsBoxColour{0x80101010};
const juce::Colour fpsTextColour{0xff00ff00};
constexpr float fpsFontHeight = 12.0f;
constexpr double fpsSmoothing = 0.08;
// Above any real frame rate; keeps the counter's integer conversion defined.
constexpr double fpsCeiling = 1.0e6;

// The module tabs whose fader shows a modulated amount, with the destination that modulates it.
struct MODULATED_TAB
{
    int tab;
    int destination;
};
constexpr MODULATED_TAB modulatedTabs[] = {{curve_role::phase, MOD_PHASE},
                                           {curve_role::freq, MOD_FREQ},
                                           {curve_role::corr, MOD_CORR},
                                           {curve_role::shaper, MOD_SHAPER}};

int64_t monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const juce::Font& fpsFont()
{
    static const juce::Font font("arial", fpsFontHeight, juce::Font::plain);
    return font;
}
} // namespace

void KestrunAudioProcessorEditor::onVBlank()
{
    acceptFrame(monotonicMilliseconds());
}

bool KestrunAudioProcessorEditor::acceptFrame(int64_t nowMs)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (frameCount > 0 && nowMs - lastFrameTime < minFrameIntervalMs)
        return false;
    ++frameCount;
    lastFrameTime = nowMs;
    const auto divider = (unsigned)juce::jmax(1, data->frameModulo.load(std::memory_order_relaxed));
    if ((unsigned)frameCount % divider == 0)
        refreshFromEngine();
    return true;
}

void KestrunAudioProcessorEditor::refreshFromEngine()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (frameCount <= fullRepaintFrames)
        repaint();

    const bool hostChanged = takeFlag(data->hostParamChanged);
    if (hostChanged)
        data->gui.repaintAll();
    // The play state switches bypass when "Auto Bypass" is on: the Bypass box and the module
    // faders, which show the applied global dry/wet, change with it.
    if (takeFlag(data->playheadChanged))
    {
        toolbar.repaintBypassBox();
        cvContainer.selector.repaintFaders();
    }
    // The right-hand column: the held peak, the grid's live cells, the running sources'
    // histories and the recorder's playhead.
    if (takeFlag(data->masterGain.peakHoldChanged))
        right.refreshPeakReadout();
    // A load, or a source switched by the strip, a module tab or the host: the grid's live
    // cells are gathered again. A load may also bring another scope scale, which the overlay's
    // level readout divides by.
    if (takeFlag(data->programLoaded))
    {
        right.botmx.collectActiveCells();
        scopeOverlay.refreshReadout();
    }
    else if (hostChanged)
        right.botmx.collectActiveCells();
    right.botmx.repaintLiveRects();
    right.rates.repaintHistories();
    if (data->recorder.isOn())
        right.recorder.repaintPlayback();
    if (takeFlag(data->lfoPanelDirty))
        right.rates.repaint();
    feedMeters();
    advanceLoadFlash();

    if (takeFlag(data->windowSizeChanged))
        setSizeWithinLimits(data->lastSizeX.load(std::memory_order_relaxed),
                            data->lastSizeY.load(std::memory_order_relaxed));

    // A MIDI slot switch repaints everything linked; the scope and the tab marks wait for the
    // next refresh.
    if (takeFlag(data->switcher.slotChangedByMidi))
    {
        data->gui.repaintAll();
        return;
    }

    scope.repaintNewAudio();
    // The curve editor shows live values (play heads, meters, spectra) while its curve is on;
    // the spectrogram's new columns are taken every refresh.
    cvContainer.editor.drainSpectrogram();
    if (data->currentCurve != nullptr && data->currentCurve->isOn.load())
        cvContainer.editor.repaintLive();
    repaintModulatedTabs();
    // Pending FFT settings need nothing here: the engine applies them itself 200 ms after the
    // last request.
    refreshFpsCounter();
}

void KestrunAudioProcessorEditor::feedMeters()
{
    const std::pair<Tzub_pot*, const GAIN_STAGE*> pots[] = {{&toolbar.outputPot, &data->masterGain},
                                                            {&toolbar.inputPot, &data->inputGain}};
    // A pot repaints only when what it shows moved (meter, volume, mute, clip dot).
    for (const auto& [pot, stage] : pots)
        pot->feed(stage->meter.position());
}

void KestrunAudioProcessorEditor::advanceLoadFlash()
{
    // A load (possibly on the audio thread) sets the count to 1; the exchange keeps a restart
    // that lands meanwhile instead of overwriting it.
    int count = data->flashCount.load(std::memory_order_relaxed);
    if (count == 0)
        return;
    const auto frames = (unsigned)juce::jmax(1, data->flashFrames);
    const unsigned next = (unsigned)count + 1u;
    data->flashCount.compare_exchange_strong(count, next > frames ? 0 : (int)next,
                                             std::memory_order_relaxed);
    // Only the frame changes: its four edges are repainted, not the panels inside it.
    const auto frame = localBounds;
    const auto edge = (int)std::ceil(flashThickness);
    for (const auto& strip : {frame.withHeight(edge), frame.withTop(frame.getBottom() - edge),
                              frame.withWidth(edge), frame.withLeft(frame.getRight() - edge)})
        repaint(strip);
}

void KestrunAudioProcessorEditor::repaintModulatedTabs()
{
    for (const auto& mark : modulatedTabs)
        if (data->curves[mark.tab].isOn.load() &&
            data->modMatrix.isDestinationActive(mark.destination))
            cvContainer.selector.repaintFaderMark(mark.tab);
}

juce::String KestrunAudioProcessorEditor::fpsText(double framesPerSecond)
{
    const double shown = std::isfinite(framesPerSecond) ? framesPerSecond : 0.0;
    const auto whole = (int)juce::jlimit(0.0, fpsCeiling, shown);
    return " FPS " + juce::String(whole).paddedLeft('0', 3);
}

void KestrunAudioProcessorEditor::measureFps(double nowMs)
{
    const double dt = nowMs - lastPaintTime;
    lastPaintTime = nowMs;
    fps += ((dt > 0.0 ? 1000.0 / dt : 0.0) - fps) * fpsSmoothing;
}

void KestrunAudioProcessorEditor::refreshFpsCounter()
{
    if (!data->showFps)
    {
        // The counter switched off: its box is drawn over once more, without it.
        if (fpsShown)
            repaint(fpsRect);
        fpsShown = false;
        return;
    }
    const auto text = fpsText(fps);
    const juce::Rectangle<int> area{0, -5, juce::jmax(0, width - 10), height};
    if (text != fpsLaidOut || area != fpsLaidOutIn || !fpsShown)
    {
        fpsGlyphs.clear();
        fpsGlyphs.addFittedText(fpsFont(), text, (float)area.getX(), (float)area.getY(),
                                (float)area.getWidth(), (float)area.getHeight(),
                                juce::Justification::bottomRight, 3);
        fpsLaidOut = text;
        fpsLaidOutIn = area;
        const auto box =
            fpsGlyphs.getBoundingBox(0, -1, true).getSmallestIntegerContainer().expanded(4);
        // The old box too, in case the new text is narrower.
        repaint(fpsShown ? fpsRect.getUnion(box) : box);
        fpsRect = box;
    }
    // The counter measures at paint time, so its box is painted every refresh.
    repaint(fpsRect);
    fpsShown = true;
}

void KestrunAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    const auto flash = (unsigned)data->flashCount.load(std::memory_order_relaxed);
    if (flash != 0)
    {
        const auto frames = (float)juce::jmax(1, data->flashFrames);
        const float a = flashAlpha * (1.0f - (float)flash / frames);
        const auto alpha =
            a <= 0.0f ? (juce::uint8)0
                      : (a >= 1.0f ? (juce::uint8)255 : (juce::uint8)juce::roundToInt(a * 255.0f));
        g.setColour(juce::Colour(flashHue, flashSaturation, flashBrightness, alpha));
        g.drawRect(localBounds.toFloat(), flashThickness);
    }
    if (fpsShown)
    {
        measureFps(juce::Time::getMillisecondCounterHiRes());
        g.setColour(fpsBoxColour);
        g.fillRect(fpsRect);
        g.setColour(fpsTextColour);
        drawLaidOutLabel(g, fpsGlyphs, fpsLaidOut, fpsLaidOutIn.toFloat(), fpsFont());
    }
}
