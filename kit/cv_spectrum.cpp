// The curve editor's analysis displays for the spectral modules: the smoothed output spectrum
// (which also finds the peak frequency the scope's note sync reads), the corrolometer with its
// four band meters, the spectrogram, and in the magnitude module the band split and the cutoff
// box. They read the engine's published display copies (atomics) and never wait for it; a torn
// or stale frame is accepted.

#include "kit/cv_editor.h"
#include "core/data_manager.h"
#include "kit/cv_editor_colours.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"
#include "kit/large_page_image.h"
#include "kit/pixel_rows.h"
#include "kit/row_blend_clones.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <limits>

namespace
{
using juce::Colour;

// A frequency as the band meters label it: " 200", " 1k", " 22k".
juce::String bandHertzText(float hz)
{
    const int whole = (int)hz;
    return whole / 1000 > 0 ? " " + juce::String(whole / 1000) + "k" : " " + juce::String(whole);
}

// The spectrogram keeps at most this many columns; a longer scope loop is drawn squeezed.
constexpr int maxSpectrogramColumns = 4096;

// A magnitude in decibels, by the base-2 log (the library's base-10 one costs several times
// more for the same figure, within a unit in its last place).
float decibels(float magnitude)
{
    return 6.0205999f * std::log2(magnitude);
}

// The corrolometer's bins, eight at a time: each bin's in-phase level placed in the view's range
// (`pull` holds its sign), pulled toward in-phase by its amount (not when `pulled` is false),
// then smoothed; `pull` becomes the pulled figure. Written as vectors: the compiler keeps a
// choice per bin as a branch (a figure it may not work out ahead could raise a floating-point
// trap), which no loop takes many at a time.
typedef float FLOAT8 __attribute__((vector_size(32)));
typedef int INT8 __attribute__((vector_size(32)));

// Each lane's magnitude with its sign bit cleared, as std::abs gives it (a negative zero becomes
// zero).
template <typename F, typename I>
__attribute__((always_inline)) inline void magnitudeOf(const F& v, F& magnitude)
{
    I bits;
    std::memcpy(&bits, &v, sizeof(v));
    bits &= 0x7fffffff;
    std::memcpy(&magnitude, &bits, sizeof(v));
}

template <typename F, typename I>
__attribute__((always_inline)) inline void
pullAndSmoothStep(const float* level, float* pull, const float* amounts, float* smoothed,
                  bool pulled, float amount, float maxDb, float dbRange, float speed)
{
    F lv, pl, am, sm;
    std::memcpy(&lv, level, sizeof(F));
    std::memcpy(&pl, pull, sizeof(F));
    std::memcpy(&am, amounts, sizeof(F));
    std::memcpy(&sm, smoothed, sizeof(F));
    const float largest = std::numeric_limits<float>::max();
    const F m = pulled ? amount * am : F{};
    F gi = 1.0f - (lv - maxDb) * 0.5f / dbRange;
    F limited = gi < 0.0f ? 0.0f : gi;
    limited = 1.0f < limited ? 1.0f : limited;
    limited *= pl;
    F magnitude;
    magnitudeOf<F, I>(gi, magnitude);
    gi = magnitude <= largest ? limited : 0.0f;
    magnitudeOf<F, I>(gi, magnitude);
    const F q = magnitude * m + (1.0f - m) * gi;
    F s = (1.0f - speed) * sm + q * speed;
    magnitudeOf<F, I>(s, magnitude);
    s = magnitude <= largest ? s : 0.0f;
    std::memcpy(smoothed, &s, sizeof(F));
    std::memcpy(pull, &q, sizeof(F));
}

ROW_BLEND_CLONES void pullAndSmooth(int bins, const float* level, float* pull, const float* amounts,
                                    float* smoothed, bool pulled, float amount, float maxDb,
                                    float dbRange, float speed)
{
    int i = 0;
    for (; i + 8 <= bins; i += 8)
        pullAndSmoothStep<FLOAT8, INT8>(level + i, pull + i, amounts + i, smoothed + i, pulled,
                                        amount, maxDb, dbRange, speed);
    // The last few one at a time, the same steps on vectors of one.
    typedef float FLOAT1 __attribute__((vector_size(4)));
    typedef int INT1 __attribute__((vector_size(4)));
    for (; i < bins; ++i)
        pullAndSmoothStep<FLOAT1, INT1>(level + i, pull + i, amounts + i, smoothed + i, pulled,
                                        amount, maxDb, dbRange, speed);
}

const juce::String monoWarning{"! Setup -> Mono processing is on, corrolometer bypassed !"};
const juce::String sideChainWarning{
    "! Setup -> Analyse Sidechain is on, L = Sidechain Mono Vs R = main Mono !"};
} // namespace

float CV_EDITOR::norm(float hz) const
{
    const auto& fs = data->fftSettings;
    const float logMin = std::log10(fs.minFreq);
    return (std::log10(hz) - logMin) / (std::log10(fs.maxFreq) - logMin);
}

void CV_EDITOR::updateTiltTable()
{
    if (data != nullptr)
        data->updateTiltTable();
}

void CV_EDITOR::updateBinPixelTable()
{
    if (data == nullptr)
        return;
    const int bins = juce::jlimit(1, numBins, data->stft.getNumBins());
    const float binWidth = data->fftSettings.binWidth.load(std::memory_order_relaxed);
    const float w = (float)width;
    const Colour outOfPhase(cvColours::corroOutOfPhase), inPhase(cvColours::corroInPhase);
    for (int i = 0; i < bins; ++i)
    {
        const float l = norm((float)i * binWidth);
        binPixelX[i] = juce::jmax(w * juce::jmax(l, 0.0f), 1.0f);
        corroPixelX[i] = std::isfinite(l) ? juce::jmax(w * l + 2.0f, 1.0f) : 1.0f;
        // Lower bins are drawn lighter: lightness times 1 - 0.6 l (capped at 1), alpha kept.
        const float u = std::isfinite(l) ? 1.0f - 0.6f * l : 1.0f;
        corroColourOut[i] =
            outOfPhase.withMultipliedLightness(u).withAlpha(outOfPhase.getAlpha()).getARGB();
        corroColourIn[i] =
            inPhase.withMultipliedLightness(u).withAlpha(inPhase.getAlpha()).getARGB();
    }
    tableBinWidth = binWidth;
    tableWidth = width;
    ++binLayout;
    corrAmountKey.valid = false;
}

bool CV_EDITOR::CORR_AMOUNT_KEY::update(const CV_CURVE& corr, bool isOn, int binCount, float width,
                                        float lo, float hi)
{
    const int n = juce::jlimit(0, CV_CURVE::maxPoints, corr.cachedCount);
    const int segments = juce::jmin(CV_CURVE::maxMainPoints, (n + 2) / 3);
    // Compared bit for bit: a NaN does not count as a change on every frame.
    auto same = [](const void* a, const void* b, size_t bytes)
    { return std::memcmp(a, b, bytes) == 0; };
    const bool unchanged =
        valid && on == isOn && bins == binCount && count == n &&
        same(&binWidth, &width, sizeof(float)) && same(&minFreq, &lo, sizeof(float)) &&
        same(&maxFreq, &hi, sizeof(float)) &&
        same(pointX, corr.pointX, sizeof(float) * (size_t)n) &&
        same(pointY, corr.pointY, sizeof(float) * (size_t)n) &&
        same(segmentType, corr.segmentType, sizeof(int) * (size_t)segments) &&
        same(segmentPrm, corr.segmentPrm, sizeof(float) * seg_prm::count * (size_t)segments);
    if (unchanged)
        return false;
    valid = true;
    on = isOn;
    bins = binCount;
    count = n;
    binWidth = width;
    minFreq = lo;
    maxFreq = hi;
    std::memcpy(pointX, corr.pointX, sizeof(float) * (size_t)n);
    std::memcpy(pointY, corr.pointY, sizeof(float) * (size_t)n);
    std::memcpy(segmentType, corr.segmentType, sizeof(int) * (size_t)segments);
    std::memcpy(segmentPrm, corr.segmentPrm, sizeof(float) * seg_prm::count * (size_t)segments);
    return true;
}

void CV_EDITOR::updateCorrelationAmounts(int bins)
{
    // The correlation curve's amount per bin, as the correlation table has it (0 while the curve is
    // off). Computed here rather than read from the engine's live table, which a rebuild on another
    // thread may be rewriting while this paint reads it.
    const CV_CURVE& corr = data->curves[curve_role::corr];
    const bool on = corr.isOn.load(std::memory_order_relaxed);
    const auto& fs = data->fftSettings;
    if (!corrAmountKey.update(corr, on, bins, tableBinWidth, fs.minFreq, fs.maxFreq))
        return;
    const float logMin = std::log10(fs.minFreq);
    const float range = std::log10(fs.maxFreq) - logMin;
    for (int i = 0; i < bins; ++i)
        corrAmount[i] =
            on ? (float)corr.valueAt((std::log10((float)i * tableBinWidth) - logMin) / range, false)
               : 0.0f;
}

// ---- spectrum ---------------------------------------------------------------------------------

void CV_EDITOR::refreshSpectrumTables()
{
    auto& fs = data->fftSettings;
    if (fs.tiltChanged.exchange(false))
        updateTiltTable();
    const int fftSize = data->stft.getFftSize();
    if (fftSize != lastFftSize)
    {
        updateBinPixelTable();
        lastFftSize = fftSize;
        updateTiltTable();
    }
    else if (fs.binWidth.load(std::memory_order_relaxed) != tableBinWidth || width != tableWidth)
        // A new sample rate moves every bin on the axis as much as a new size does.
        updateBinPixelTable();
}

void CV_EDITOR::advanceSpectrum(CV_BARS& bars)
{
    const int module = currentModule();
    auto& stft = data->stft;
    if (!curve_role::isSpectral(module) || stft.isPending())
        return;
    auto& fs = data->fftSettings;
    refreshSpectrumTables();
    const int fftSize = stft.getFftSize();

    static const Colour colours[3] = {Colour::fromHSL(0.45f, 0.5f, 0.55f, 1.0f),
                                      Colour::fromHSL(0.35f, 0.9f, 0.6f, 1.0f),
                                      Colour::fromHSL(0.6f, 0.4f, 0.35f, 1.0f)};
    const Colour colour = colours[module];
    const bool symmetric =
        module == curve_role::corr && data->corro.viewTypeSym.load(std::memory_order_relaxed);
    const bool mono = fs.isMono.load(std::memory_order_relaxed);
    const float speed = fs.avgMagSpeed.load(std::memory_order_relaxed);
    const float maxDb = fs.maxScreenDb.load(std::memory_order_relaxed);
    const float minDb = fs.minScreenDb.load(std::memory_order_relaxed);
    const bool drawable = minDb != maxDb;
    const float w = (float)width, h = (float)height;
    const int bins = juce::jlimit(1, numBins, stft.getNumBins());
    const float n = (float)juce::jmax(1, fftSize);
    const auto zoomed = zoomMap();

    int column = -1;
    float columnMax = 0.0f;
    int peakBin = 0;
    float best = 0.0f;
    for (int i = 0; i < bins; ++i)
    {
        const float left = stft.shownMag[0][i].load(std::memory_order_relaxed);
        const float a =
            mono ? left : (left + stft.shownMag[1][i].load(std::memory_order_relaxed)) * 0.5f;
        float v = (2.0f * a / n) * speed + (1.0f - speed) * smoothedSpectrum[i];
        if (!std::isfinite(v))
            v = 0.0f;
        smoothedSpectrum[i] = v;
        if (v > best)
        {
            best = v;
            peakBin = i;
        }
        const int px = (int)binPixelX[i];
        if (px - column < 2)
        {
            columnMax = juce::jmax(columnMax, v);
            continue;
        }
        // The column closes: its level takes the tilt of the bin that closes it.
        const float tilt = data->displayTilt[i].load(std::memory_order_relaxed);
        const float y = (decibels(columnMax * tilt) - maxDb) * h / (minDb - maxDb);
        const float opacity =
            juce::jlimit(0.0f, 1.0f, 1.0f - ((float)column - w / 4.0f) * 0.75f / (w - w / 4.0f));
        const float x = (float)(int)zoomed((float)column);
        if (drawable && x >= -1.0f && x <= w)
        {
            if (symmetric)
            {
                const float half = y / 2.0f;
                if (h - half > half)
                    bars.bar({x, half, 1.0f, h - 2.0f * half}, colour.withAlpha(opacity).getARGB(),
                             column, CV_BARS::spectrum);
            }
            else if (y < h)
                bars.bar({x, y, 1.0f, h - y}, colour.withAlpha(opacity).getARGB(), column,
                         CV_BARS::spectrum);
        }
        column = px;
        columnMax = v;
    }
    fs.noteFreq.store((float)peakBin * fs.binWidth.load(std::memory_order_relaxed),
                      std::memory_order_relaxed);
}

void CV_EDITOR::paintSpectrum(juce::Graphics& g)
{
    CV_GRAPHICS_BARS bars(g);
    advanceSpectrum(bars);
}

// ---- corrolometer -----------------------------------------------------------------------------

const juce::String& CV_EDITOR::bandMeterLabel(int band) const
{
    static const juce::String none;
    return band >= 0 && band < 4 && bandMeterLabelShown[(size_t)band]
               ? bandMeterLabels[(size_t)band].current()
               : none;
}

bool CV_EDITOR::corrolometerShown() const
{
    return currentModule() == curve_role::corr && !data->stft.isPending();
}

bool CV_EDITOR::corrolometerHasBars() const
{
    return corrolometerShown() && !data->fftSettings.isMono.load(std::memory_order_relaxed);
}

juce::Rectangle<int> CV_EDITOR::corroCentreLine() const
{
    return {0, height / 2, width, 1};
}

void CV_EDITOR::paintCorrolometer(juce::Graphics& g)
{
    bandMeterLabelShown = {};
    if (!corrolometerShown())
        return;
    if (corrolometerHasBars())
    {
        g.setColour(Colour(cvColours::corroCentreLine));
        g.fillRect(corroCentreLine());
        CV_GRAPHICS_BARS bars(g);
        advanceCorrolometer(bars);
    }
    paintCorroOverlays(g);
}

void CV_EDITOR::paintCorroOverlays(juce::Graphics& g)
{
    // The meters' bars lie inside their boxes and nothing else drawn here reaches into another
    // meter's box: all bars first, then what holds still, draws what band by band would.
    paintBandMeterBars(g);
    paintCorroStillOverlays(g);
}

void CV_EDITOR::paintCorroStillOverlays(juce::Graphics& g)
{
    if (!corrolometerShown())
        return;
    if (data->fftSettings.isMono.load(std::memory_order_relaxed))
    {
        g.setColour(Colour(cvColours::warningText));
        drawFittedLabel(g, monoWarning, bounds, kitFont(data, font_role::plain),
                        juce::Justification::centred);
        return;
    }
    paintBandMeterFrames(g);
    if (data->corro.analyseSc.load(std::memory_order_relaxed))
    {
        g.setColour(Colour(cvColours::warningText));
        drawFittedLabel(g, sideChainWarning, bounds, kitFont(data, font_role::plain),
                        juce::Justification::centred);
    }
}

void CV_EDITOR::collectCorroOverlayAreas(juce::RectangleList<float>& always,
                                         juce::RectangleList<float>& overBars) const
{
    always.clear();
    overBars.clear();
    if (!corrolometerShown())
        return;
    const float w = (float)width, h = (float)height;
    const bool mono = data->fftSettings.isMono.load(std::memory_order_relaxed);
    if (mono || data->corro.analyseSc.load(std::memory_order_relaxed))
    {
        // A warning, one line centred in the bounds.
        const float line = kitFont(data, font_role::plain).getHeight() + 4.0f;
        overBars.addWithoutMerging({0.0f, h / 2.0f - line, w, 2.0f * line});
    }
    if (mono)
        return;
    for (int j = 0; j < 4; ++j)
    {
        // The label (its shadow one pixel further) and the box with its bar, which moves.
        const auto m = bandMeter(j);
        overBars.addWithoutMerging(m.labelBox.expanded(2.0f));
        always.addWithoutMerging(m.box.expanded(2.0f));
    }
}

void CV_EDITOR::advanceCorrolometer(CV_BARS& bars)
{
    auto& stft = data->stft;
    auto& fs = data->fftSettings;
    const float w = (float)width, h = (float)height;
    const int bins = juce::jlimit(1, numBins, stft.getNumBins());
    const bool sideChain = data->corro.analyseSc.load(std::memory_order_relaxed);
    const bool symmetric = data->corro.viewTypeSym.load(std::memory_order_relaxed);
    const float speed = data->corro.avgSpeed.load(std::memory_order_relaxed);
    const float maxDb = fs.maxScreenDb.load(std::memory_order_relaxed);
    const float minDb = fs.minScreenDb.load(std::memory_order_relaxed);
    const float dbRange = minDb != maxDb ? minDb - maxDb : -1.0f;
    const float amount = data->curves[curve_role::corr].effectiveAmount();
    const float n = (float)juce::jmax(1, stft.getFftSize());
    const float d = h / 2.0f;
    const auto zoomed = zoomMap();
    if (!sideChain)
        updateCorrelationAmounts(bins);

    // In passes over all bins: the logarithm, a call the compiler cannot see into, runs in a
    // loop of its own, and the arithmetic around it many bins at a time.
    float* const level = corroLevel;
    float* const pull = corroPull;
    // A product where a division stood: the same figure, as FFT sizes are powers of two.
    const float perSample = 1.0f / n;
    for (int i = 0; i < bins; ++i)
    {
        const float reL = stft.shownSpectrum[0][2 * i].load(std::memory_order_relaxed);
        const float imL = stft.shownSpectrum[0][2 * i + 1].load(std::memory_order_relaxed);
        const float reR = stft.shownSpectrum[1][2 * i].load(std::memory_order_relaxed);
        const float imR = stft.shownSpectrum[1][2 * i + 1].load(std::memory_order_relaxed);
        // The in-phase part of the cross spectrum.
        const float inPhasePart = (reL * reR + imL * imR) * perSample;
        const float tilt = data->displayTilt[i].load(std::memory_order_relaxed);
        level[i] = std::abs(inPhasePart) * tilt;
        pull[i] = inPhasePart > 0.0f ? 1.0f : (inPhasePart < 0.0f ? -1.0f : 0.0f);
    }
    for (int i = 0; i < bins; ++i)
        level[i] = decibels(level[i]);
    pullAndSmooth(bins, level, pull, corrAmount, smoothedCorrelation, !sideChain, amount, maxDb,
                  dbRange, speed);

    const CORRO_ZOOM_KEY zoomKey{zoomed.shift, zoomed.span, bins, binLayout};
    if (!(zoomKey == corroZoomKey))
    {
        for (int i = 0; i < bins; ++i)
            corroZoomedX[i] = zoomed(corroPixelX[i]);
        corroZoomKey = zoomKey;
    }
    for (int i = 0; i < bins; ++i)
    {
        const float q = pull[i], s = smoothedCorrelation[i];
        const float x = corroZoomedX[i];
        if (x < -2.0f || x > w)
            continue;
        const bool doubled = corroPixelX[i] - 2.0f < 0.5f * w;
        auto bar = [&](juce::uint32 colour, int kind, float y, float barHeight)
        {
            bars.bar({(float)(int)x, y, 1.0f, barHeight}, colour, 2 * i, kind);
            if (doubled)
                bars.bar({(float)(int)(x + 1.0f), y, 1.0f, barHeight}, colour, 2 * i + 1, kind);
        };
        if (q < 0.0f)
        {
            if (!symmetric)
            {
                const float z = -h * s;
                if (z > 0.0f)
                    bar(corroColourOut[i], CV_BARS::outOfPhase, 0.0f, z);
            }
            else
            {
                const float z = d - (h - d) * s;
                if (z > d)
                    bar(corroColourOut[i], CV_BARS::outOfPhase, d, z - d);
            }
        }
        else if (symmetric)
        {
            const float z = d - s * d;
            if (d > z)
                bar(corroColourIn[i], CV_BARS::inPhase, z, d - z);
        }
    }
}

CV_EDITOR::BAND_METER CV_EDITOR::bandMeter(int band) const
{
    const float w = (float)width, h = (float)height;
    const float boxWidth = 0.15f * w, rowHeight = 0.05f * h, left = w - 1.2f * boxWidth;
    const float edges[5] = {0.0f, data->corro.subMaxHz.load(std::memory_order_relaxed), 1000.0f,
                            10000.0f, 22050.0f};
    // No band reaches past half the running rate: a band is labelled up to there at most, and
    // one that starts beyond it shows neither label nor bar.
    const double rate = data->sampleRate.load(std::memory_order_relaxed);
    const float nyquist = rate > 0.0 ? (float)(0.5 * rate) : edges[4];
    const float top = band == 0 ? 0.1f * h : (float)(band + 1) * 1.1f * rowHeight + 0.1f * h;
    BAND_METER m;
    m.lo = edges[band];
    m.hi = edges[band + 1];
    m.shownHi = juce::jmin(m.hi, nyquist);
    m.rate = rate;
    m.shown = m.lo < nyquist;
    m.box = {left, top, boxWidth, rowHeight};
    m.labelBox = {left - 1.1f * boxWidth, top, boxWidth, rowHeight};
    return m;
}

void CV_EDITOR::paintBandMeterBars(juce::Graphics& g)
{
    bandMeterLabelShown = {};
    if (!corrolometerHasBars())
        return;
    const float binWidth = data->fftSettings.binWidth.load(std::memory_order_relaxed);
    const int bins = juce::jlimit(1, numBins, data->stft.getNumBins());
    for (int j = 0; j < 4; ++j)
    {
        const auto m = bandMeter(j);
        bandMeterLabelShown[(size_t)j] = m.shown;
        if (!(binWidth > 0.0f) || !m.shown)
            continue;
        const int a = juce::jmax(0, (int)(m.lo / binWidth));
        // Below 44.1 kHz the top edge lies past the last bin.
        const int e = juce::jmin((int)(m.hi / binWidth), bins);
        if (e <= a)
            continue;
        float sum = 0.0f;
        for (int i = a; i < e; ++i)
            sum += smoothedCorrelation[i];
        const float mean = sum / (float)(e - a);
        const float boxWidth = m.box.getWidth(), top = m.box.getY();
        const float centre = m.box.getX() + boxWidth / 2.0f;
        const float barHeight = juce::jmax(m.box.getHeight() - 4.0f, 0.0f);
        if (mean > 0.0f)
        {
            g.setColour(Colour(cvColours::bandMeterUp));
            g.fillRect(centre + 2.0f, top + 2.0f, boxWidth * (mean + 1.0f) / 4.0f, barHeight);
        }
        else
        {
            g.setColour(Colour(cvColours::bandMeterDown));
            const float from = centre + boxWidth / 2.0f * mean;
            g.fillRect(from, top + 2.0f, centre - from, barHeight);
        }
    }
}

void CV_EDITOR::paintBandMeterFrames(juce::Graphics& g)
{
    const float scale = data->uiScale;
    if (scale != bandMeterFontScale)
    {
        bandMeterFont = juce::Font(16.0f * scale);
        bandMeterFontScale = scale;
    }
    g.setFont(bandMeterFont);
    for (int j = 0; j < 4; ++j)
    {
        const auto m = bandMeter(j);
        g.setColour(Colour(cvColours::bandMeterBox));
        g.fillRect(m.box);
        g.setColour(Colour(cvColours::bandMeterOutline));
        g.drawRect(m.box, 1.0f);
        if (!m.shown)
            continue;
        const float lo = m.lo, shownHi = m.shownHi;
        const auto& label = bandMeterLabels[(size_t)j].get(
            {lo, m.hi, m.rate},
            [lo, shownHi] { return bandHertzText(lo) + " " + bandHertzText(shownHi); });
        g.setColour(Colour(cvColours::bandMeterLabelShadow));
        drawFittedLabel(g, bandMeterLayouts[(size_t)(2 * j)], label,
                        m.labelBox.translated(1.0f, 1.0f), bandMeterFont,
                        juce::Justification::centredRight);
        g.setColour(Colour(cvColours::bandMeterLabel));
        drawFittedLabel(g, bandMeterLayouts[(size_t)(2 * j + 1)], label, m.labelBox, bandMeterFont,
                        juce::Justification::centredRight);
    }
}

// ---- spectrogram ------------------------------------------------------------------------------

namespace
{
// A channel's average over rows of bytes, through the reciprocal of their count (exact while a
// sum stays below 2^32 / count, as sums of bytes over a column's rows do).
juce::uint64 reciprocalOf(int count)
{
    return (juce::uint64)(0xffffffffu / (juce::uint32)juce::jmax(1, count)) + 1u;
}

juce::uint8 averageOf(int sum, juce::uint64 reciprocal)
{
    return (juce::uint8)(((juce::uint64)sum * reciprocal) >> 32);
}

// The paint's own scale (about the top-left corner, then shifted by half a percent).
constexpr float paintScale = 0.99f;

// Where the spectrogram lies in the editor's (unscaled) x: one scope loop from 0 to 1 through the
// scope's zoom.
juce::Range<float> spectrogramSpan(float width, float zoomStart, float zoomEnd)
{
    return {width * (0.0f - zoomStart) / (zoomEnd - zoomStart),
            width * (1.0f - zoomStart) / (zoomEnd - zoomStart)};
}
} // namespace

void CV_EDITOR::drainSpectrogram()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    auto& column = spectroColumn;
    bool recreated = false;
    int first = std::numeric_limits<int>::max(), last = -1;
    while (data->spectrogram.popColumn(column))
    {
        const int columns = juce::jlimit(1, maxSpectrogramColumns, column.width);
        if (!spectroImage.isValid() || spectroImage.getWidth() != columns)
        {
            spectroImage = largePageImage(juce::Image::RGB, columns, SPECTRO_COLUMN::rows, true);
            recreated = true;
        }
        const int x = column.width > columns
                          ? (int)((double)column.x * columns / juce::jmax(1, column.width))
                          : column.x;
        if (x < 0 || x >= columns)
            continue;
        const juce::Image::BitmapData pixels(spectroImage, x, 0, 1, SPECTRO_COLUMN::rows,
                                             juce::Image::BitmapData::writeOnly);
        // The colours are opaque: set as they are into the RGB pixels.
        for (int row = 0; row < SPECTRO_COLUMN::rows; ++row)
        {
            const auto c = SPECTROGRAM::colourFor(column.level[row]);
            reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(0, row))
                ->setARGB(0xff, (juce::uint8)(c >> 16), (juce::uint8)(c >> 8), (juce::uint8)c);
        }
        first = juce::jmin(first, x);
        last = juce::jmax(last, x);
    }
    if (spectroImage.isValid() && isLaidOut())
    {
        updateSpectrogramView(recreated, first, last);
        // Where the new columns lie in the editor, for the kept layers.
        const float s = data->scopeZoom.start, e = data->scopeZoom.end;
        if (recreated || !(e - s > 0.0f))
            spectroWhole = true;
        else if (last >= first)
        {
            const auto span = spectrogramSpan((float)width, s, e);
            const float columnWidth = span.getLength() / (float)spectroImage.getWidth();
            const juce::Range<float> columns(span.getStart() + columnWidth * (float)first,
                                             span.getStart() + columnWidth * (float)(last + 1));
            spectroChanged =
                spectroChanged.isEmpty() ? columns : spectroChanged.getUnionWith(columns);
        }
    }
}

bool CV_EDITOR::layOutSpectrogramView()
{
    auto& view = spectroView;
    const float s = data->scopeZoom.start, e = data->scopeZoom.end;
    const int sourceWidth = spectroImage.getWidth();
    view.image = {};
    if (!(e - s > 0.0f))
        return false;
    const float w = (float)width;
    const auto visible = spectrogramSpan(w, s, e).getIntersectionWith({0.0f, w});
    const int columns = juce::roundToInt(paintScale * visible.getLength());
    const int rows = juce::roundToInt(paintScale * (float)height);
    if (columns < 1 || rows < 1)
        return false;
    view.image = largePageImage(juce::Image::RGB, columns, rows, false);
    view.left = visible.getStart();
    view.rowFirst.resize((size_t)rows);
    view.rowEnd.resize((size_t)rows);
    view.rowReciprocal.resize((size_t)rows);
    for (int r = 0; r < rows; ++r)
    {
        const int a = r * SPECTRO_COLUMN::rows / rows;
        view.rowFirst[(size_t)r] = a;
        view.rowEnd[(size_t)r] = juce::jmax(a + 1, (r + 1) * SPECTRO_COLUMN::rows / rows);
        view.rowReciprocal[(size_t)r] = reciprocalOf(view.rowEnd[(size_t)r] - a);
    }
    // The source column each view column shows: the device column's centre back in the
    // editor's x, then in the loop, then a column. It grows with the view column.
    view.sourceColumn.resize((size_t)columns);
    const double unitsPerPixel = (double)(e - s) / (double)width;
    for (int i = 0; i < columns; ++i)
    {
        const double x = (double)view.left + ((double)i + 0.5) / paintScale;
        view.sourceColumn[(size_t)i] = juce::jlimit(
            0, sourceWidth - 1, (int)std::floor(((double)s + x * unitsPerPixel) * sourceWidth));
    }
    view.sums.resize(3 * (size_t)sourceWidth);
    view.shownFrom.resize((size_t)sourceWidth + 1);
    view.averages.resize((size_t)sourceWidth);
    view.width = width;
    view.height = height;
    view.sourceWidth = sourceWidth;
    view.zoomStart = s;
    view.zoomEnd = e;
    return true;
}

void CV_EDITOR::updateSpectrogramView(bool whole, int firstColumn, int lastColumn)
{
    auto& view = spectroView;
    const float s = data->scopeZoom.start, e = data->scopeZoom.end;
    const int sourceWidth = spectroImage.getWidth();
    if (!view.matches(*this, sourceWidth, s, e))
    {
        whole = true;
        if (!layOutSpectrogramView())
            return;
    }
    if (!whole && lastColumn < firstColumn)
        return;

    // The view columns showing the changed source columns, one range of them.
    const auto& shows = view.sourceColumn;
    auto i0 = shows.begin(), i1 = shows.end();
    if (!whole)
    {
        i0 = std::lower_bound(shows.begin(), shows.end(), firstColumn);
        i1 = std::upper_bound(i0, shows.end(), lastColumn);
    }
    if (i1 <= i0)
        return;
    const int c0 = *i0, c1 = *(i1 - 1) + 1;
    // Source column c0 + k shows in view columns [shownFrom[k], shownFrom[k + 1]) (a source
    // column is many device columns wide where the loop holds few hops).
    auto* shownFrom = view.shownFrom.data();
    auto from = i0;
    for (int c = c0; c <= c1; ++c)
    {
        from = std::lower_bound(from, i1, c);
        shownFrom[c - c0] = (int)(from - shows.begin());
    }
    // Row by row: each source column's rows averaged once, then set into every view column
    // that shows it.
    const juce::Image::BitmapData source(spectroImage, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target(view.image, juce::Image::BitmapData::writeOnly);
    auto* sums = view.sums.data();
    auto* averages = view.averages.data();
    for (int r = 0; r < view.image.getHeight(); ++r)
    {
        const int a = view.rowFirst[(size_t)r], b = view.rowEnd[(size_t)r];
        std::fill(sums, sums + 3 * (c1 - c0), 0);
        for (int k = a; k < b; ++k)
        {
            const auto* p = reinterpret_cast<const juce::PixelRGB*>(source.getPixelPointer(c0, k));
            for (int c = 0; c < c1 - c0; ++c)
            {
                sums[3 * c] += p[c].getRed();
                sums[3 * c + 1] += p[c].getGreen();
                sums[3 * c + 2] += p[c].getBlue();
            }
        }
        const auto reciprocal = view.rowReciprocal[(size_t)r];
        for (int c = 0; c < c1 - c0; ++c)
            averages[c].setARGB(0xff, averageOf(sums[3 * c], reciprocal),
                                averageOf(sums[3 * c + 1], reciprocal),
                                averageOf(sums[3 * c + 2], reciprocal));
        auto* out = reinterpret_cast<juce::PixelRGB*>(target.getLinePointer(r));
        for (int c = 0; c < c1 - c0; ++c)
            pixel_rows::fill(out + shownFrom[c], averages[c], shownFrom[c + 1] - shownFrom[c]);
    }
}

juce::AffineTransform CV_EDITOR::spectrogramViewTransform() const
{
    return juce::AffineTransform::scale(1.0f / paintScale).translated(spectroView.left, 0.0f);
}

std::optional<juce::Point<int>> CV_EDITOR::spectrogramBlitOrigin(float scale) const
{
    const float s = data->scopeZoom.start, e = data->scopeZoom.end;
    if (!spectrogramShown() || !(e - s > 0.0f) ||
        !spectroView.matches(*this, spectroImage.getWidth(), s, e))
        return std::nullopt;
    // The device transform a context on an image builds from scale(scale) then the content
    // transform, and the image's own on top: where the renderer blits it, when it blits it.
    const auto content = scale == 1.0f
                             ? contentTransform()
                             : contentTransform().followedBy(juce::AffineTransform::scale(scale));
    const auto t = spectrogramViewTransform().followedBy(content);
    constexpr float tolerance = 0.002f;
    if (!(std::abs(t.mat01) < tolerance && std::abs(t.mat10) < tolerance &&
          std::abs(t.mat00 - 1.0f) < tolerance && std::abs(t.mat11 - 1.0f) < tolerance))
        return std::nullopt;
    const int x = (int)(t.getTranslationX() * 256.0f), y = (int)(t.getTranslationY() * 256.0f);
    return juce::Point<int>((x + 128) >> 8, (y + 128) >> 8);
}

void CV_EDITOR::paintSpectrogram(juce::Graphics& g, bool tinted)
{
    // The same test decides whether the curve editor can keep its still layers as a picture.
    if (!spectrogramShown())
        return;
    // The spectrogram's columns are times within one scope loop: it follows the scope's zoom.
    const float s = data->scopeZoom.start, e = data->scopeZoom.end;
    if (!(e - s > 0.0f))
        return;
    const juce::Graphics::ScopedSaveState state(g);
    const Colour tint(cvColours::spectrogramTint);
    g.setColour(tinted ? tint : tint.withAlpha((juce::uint8)255));
    if (spectroView.matches(*this, spectroImage.getWidth(), s, e))
    {
        // Drawn back through the paint's scale: one device pixel per pixel, a plain blit.
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed(spectroView.image, spectrogramViewTransform());
        return;
    }
    const auto span = spectrogramSpan((float)width, s, e);
    g.drawImage(spectroImage,
                juce::Rectangle<float>(span.getStart(), 0.0f, span.getLength(), (float)height),
                juce::RectanglePlacement::stretchToFit);
}

// ---- band split and cutoff box ----------------------------------------------------------------

void CV_EDITOR::paintBandSplit(juce::Graphics& g)
{
    bandLabelShown = {};
    bandGainAreas.clear();
    if (currentModule() != curve_role::freq)
        return;
    auto& split = data->fftSettings.bandSplit;
    const float w = (float)width, h = (float)height;
    const int edges = juce::jlimit(0, BAND_SPLIT::numEdges, split.numBands);
    g.setFont(bandLabelFont);
    for (int i = 0; i < edges; ++i)
    {
        auto& edge = split.edges[(size_t)i];
        // The top edge shows its band's gain at the top of the axis, whatever it stores.
        const float hz = i == 2 ? 22050.0f : edge.freq.load(std::memory_order_relaxed);
        const float l = norm(hz);
        const int x =
            (int)zoomX(juce::jmax(w * (std::isfinite(l) ? juce::jmax(l, 0.0f) : 0.0f), 1.0f));
        const Colour colour(i == draggedBand ? cvColours::bandEdgeDragged : cvColours::bandEdge);
        g.setColour(colour);
        if (i != 2)
            g.fillRect(x, 0, 1, height);
        const float gain = data->stft.bands[i].gain.load(std::memory_order_relaxed);
        const float k = 0.1f * h * (1.0f - gain);
        // Where the gain bars stand, whatever their length now: the refresh repaints them.
        bandGainAreas.addWithoutMerging({x - 5, 0, 2, (int)std::ceil(0.1f * h) + 1});
        if (k > 0.0f)
        {
            g.fillRect((float)(x - 4), 0.0f, 1.0f, k);
            g.fillRect((float)(x - 5), 0.0f, 1.0f, k);
        }
        if (i == 2)
            continue;
        auto& r = edge.labelBounds;
        r.x = x - r.width;
        r.y = 0;
        const juce::Rectangle<int> label(r.x, r.y, r.width, r.height);
        drawFittedLabel(
            g, bandEdgeLabels[(size_t)i].get({hz}, [hz] { return juce::String((int)hz) + " hz"; }),
            label, bandLabelFont, juce::Justification::centredLeft);
        g.setColour(Colour(cvColours::bandLabelVeil));
        g.fillRect(label);
        bandLabelShown[(size_t)i] = true;
    }
}

void CV_EDITOR::paintCutoffBox(juce::Graphics& g)
{
    if (currentModule() != curve_role::freq)
        return;
    const float w = (float)width, h = (float)height;
    const float b = 0.15f * h, boxWidth = 0.1f * w, x0 = 0.88f * w, y0 = 0.01f * h;
    cutoffBox = {x0, y0, boxWidth, 1.18f * b};

    const auto& fs = data->fftSettings;
    const float fader = fs.cutoffFader.load(std::memory_order_relaxed);
    const float shift = fs.cutoffShift.load(std::memory_order_relaxed);
    const CV_CURVE& magnitude = data->curves[curve_role::freq];
    samplePath.clear();
    samplePath.startNewSubPath(x0, y0 + b);
    const int n = (int)boxWidth;
    for (int i = 0; i < n; ++i)
    {
        const float r = (float)i / (float)n;
        const float v = (float)magnitude.valueAt(r - shift - 0.5f * fader, false);
        samplePath.lineTo(x0 + r * boxWidth, y0 + b - v * b);
    }

    g.setColour(Colour(cvColours::cutoffBox));
    g.strokePath(samplePath, juce::PathStrokeType(1.0f));
    g.drawRect(juce::Rectangle<float>(x0, y0, boxWidth, b), 1.0f);
    const float trackY = y0 + 1.055f * b, trackHeight = 0.125f * b;
    g.drawRect(juce::Rectangle<float>(x0, trackY, boxWidth, trackHeight), 1.0f);
    const float centre = x0 + boxWidth / 2.0f;
    const float handle = x0 + boxWidth * (fader + 1.0f) / 2.0f;
    const float left = juce::jmin(centre, handle), right = juce::jmax(centre, handle);
    g.fillRect(left + 2.0f, trackY + 2.0f, juce::jmax(right - left - 4.0f, 0.0f),
               juce::jmax(trackHeight - 4.0f, 0.0f));
}
