// The curve editor's analysis displays, fed with synthetic display copies of the spectral
// engine: the spectrum's peak column and frequency, the hold while settings are pending, the
// tables after an FFT size change, the band meters below 44.1 kHz, the mono corrolometer and the
// spectrogram image and its view.

#include "support/curve_editor_fixture.h"
#include "core/processor.h"

#include <cmath>
#include <functional>

class CurveSpectrumTest : public CurveEditorTest
{
  protected:
    void SetUp() override
    {
        CurveEditorTest::SetUp();
        clearDisplays();
    }

    void clearDisplays()
    {
        auto& st = data().stft;
        for (int c = 0; c < 2; ++c)
        {
            for (auto& v : st.shownMag[c])
                v = 0.0f;
            for (auto& v : st.shownSpectrum[c])
                v = 0.0f;
        }
    }

    // The pixel column where the painter starts the spectrum column holding bin k.
    int columnStartOf(int k)
    {
        int column = -1, start = -1;
        for (int i = 0; i <= k; ++i)
        {
            const int px = (int)cv().binPixelX[i];
            if (px - column >= 2)
                column = px;
            start = column;
        }
        return start;
    }

    static int greenOver(juce::Colour c) { return (int)c.getGreen() - (int)c.getRed(); }
};

TEST_F(CurveSpectrumTest, OnePeakDrawsItsColumnAndSetsTheNoteFrequency)
{
    for (int module : {curve_role::phase, curve_role::freq})
    {
        SCOPED_TRACE(module);
        showModule(module);
        clearDisplays();
        for (auto& v : cv().smoothedSpectrum)
            v = 0.0f;
        const int k = 6; // low on the axis, where the columns are drawn opaque
        const float n = (float)data().stft.getFftSize();
        data().stft.shownMag[0][k] = n; // far above the top of the display range
        data().stft.shownMag[1][k] = n;
        const auto image = paintImage();

        EXPECT_NEAR(data().fftSettings.noteFreq.load(),
                    (float)k * data().fftSettings.binWidth.load(), 1e-3f);
        const float x = cv().zoomX((float)columnStartOf(k));
        const auto at = imagePixel({x, 0.6f * height()});
        int best = -255;
        for (int dx = -1; dx <= 1; ++dx)
            best = juce::jmax(best, greenOver(image.getPixelAt(at.x + dx, at.y)));
        EXPECT_GT(best, 40) << "the peak's column stands at x " << at.x;
        for (int dx : {-8, 8})
            EXPECT_LT(greenOver(image.getPixelAt(at.x + dx, at.y)), 10) << "no column at " << dx;
    }
}

TEST_F(CurveSpectrumTest, NothingIsDrawnOrWrittenWhileSettingsArePending)
{
    showModule(curve_role::phase);
    // The engine applies a request itself once it is 200 ms old: a paint that took longer (a
    // slow sanitizer run) is tried again.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        data().stft.shownMag[0][200] = 4096.0f;
        data().fftSettings.noteFreq = 50.0f;
        cv().smoothedSpectrum[200] = 0.0f;
        data().stft.requestSettings(8192, 16, 2);
        ASSERT_TRUE(data().stft.isPending());
        paintImage();
        if (data().stft.isPending())
            break;
    }
    ASSERT_TRUE(data().stft.isPending()) << "the paint outlasted the request's wait every time";
    EXPECT_EQ(data().fftSettings.noteFreq.load(), 50.0f);
    EXPECT_EQ(cv().smoothedSpectrum[200], 0.0f);
    data().stft.applyPendingSettingsNow();
}

TEST_F(CurveSpectrumTest, AnFftSizeChangeRebuildsTheTablesBeforeTheNextSpectrum)
{
    showModule(curve_role::freq);
    paintImage();
    ASSERT_EQ(cv().lastFftSize, 4096);
    data().stft.configure(16384, 16, 2);
    ASSERT_FALSE(data().stft.isPending());
    cv().binPixelX[8192] = 0.0f;
    data().displayTilt[8192] = 0.0f;
    paintImage();
    EXPECT_EQ(cv().lastFftSize, 16384);
    const auto& fs = data().fftSettings;
    const float l = (std::log10(8192.0f * fs.binWidth.load()) - std::log10(fs.minFreq)) /
                    (std::log10(fs.maxFreq) - std::log10(fs.minFreq));
    EXPECT_NEAR(cv().binPixelX[8192], juce::jmax(width() * l, 1.0f), 1e-3f);
    EXPECT_FLOAT_EQ(data().displayTilt[8192].load(),
                    (float)std::pow(8192.0, (double)fs.tiltFactor.load()));
}

TEST_F(CurveSpectrumTest, BandMetersBelow441kHzAverageOnlyTheBinsThatExist)
{
    harness.close();
    harness.processor->prepareToPlay(32000.0, 512);
    harness.open();
    showModule(curve_role::corr);
    data().fftSettings.isMono = false;
    data().corro.avgSpeed = 0.0f;     // the smoothed values hold still
    data().corro.viewTypeSym = false; // and draw no bars behind the meters
    const int bins = data().stft.getNumBins();
    ASSERT_GT((int)(22050.0f / data().fftSettings.binWidth.load()), bins);
    // Inside this size's bins the correlation is positive; stale values lie beyond them.
    for (int i = 0; i < CV_EDITOR::numBins; ++i)
        cv().smoothedCorrelation[i] = i < bins ? 0.5f : -1.0f;
    const auto image = paintImage();

    // The top band's row: its bar grows right of the box's centre when the mean is positive.
    const float g = 0.15f * width(), h = 0.05f * height(), o = width() - 1.2f * g;
    const float top = 4.0f * 1.1f * h + 0.1f * height();
    const auto rightOfCentre = imagePixel({o + g / 2.0f + 0.15f * g, top + h / 2.0f});
    const auto leftOfCentre = imagePixel({o + g / 2.0f - 0.15f * g, top + h / 2.0f});
    EXPECT_GT(greenOver(image.getPixelAt(rightOfCentre.x, rightOfCentre.y)), 30);
    EXPECT_LT(std::abs(greenOver(image.getPixelAt(leftOfCentre.x, leftOfCentre.y))), 10)
        << "no red bar: the stale bins are not averaged";
}

TEST_F(CurveSpectrumTest, MonoShowsOnlyTheWarning)
{
    showModule(curve_role::corr);
    data().fftSettings.isMono = true;
    for (int i = 0; i < 100; ++i)
        data().stft.shownSpectrum[0][2 * i] = data().stft.shownSpectrum[1][2 * i] = 1000.0f;
    for (auto& v : cv().smoothedCorrelation)
        v = 0.0f;
    paintImage();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(cv().smoothedCorrelation[i], 0.0f) << "no correlation computed in mono";

    data().fftSettings.isMono = false;
    paintImage();
    EXPECT_GT(cv().smoothedCorrelation[50], 0.0f) << "in-phase channels read positive";
}

TEST_F(CurveSpectrumTest, SpectrogramColumnsLandInAnImageOfTheirWidth)
{
    auto& d = data();
    d.spectrogram.showSpectro = true;
    auto& loop = d.clocks.clocks[0];
    loop.cycleSamples = 256.0 * 100.0;
    d.stft.shownMag[0][10] = 1.0f;
    d.spectrogram.writeColumn(d.stft, 256);
    d.spectrogram.writeColumn(d.stft, 256);
    cv().drainSpectrogram();
    ASSERT_TRUE(cv().spectroImage.isValid());
    EXPECT_EQ(cv().spectroImage.getWidth(), 100);
    EXPECT_EQ(cv().spectroImage.getHeight(), SPECTRO_COLUMN::rows);
    SPECTRO_COLUMN none;
    EXPECT_FALSE(d.spectrogram.popColumn(none)) << "the queue was drained";

    loop.cycleSamples = 256.0 * 40.0;
    d.spectrogram.writeColumn(d.stft, 256);
    cv().drainSpectrogram();
    EXPECT_EQ(cv().spectroImage.getWidth(), 40) << "a new loop length makes a new image";

    // A loop far longer than any screen is squeezed into a bounded image.
    loop.cycleSamples = 32.0 * 1.0e7;
    d.spectrogram.writeColumn(d.stft, 32);
    cv().drainSpectrogram();
    EXPECT_LE(cv().spectroImage.getWidth(), 4096);
}

TEST_F(CurveSpectrumTest, SpectrogramFollowsTheScopesZoomNotTheCurveEditors)
{
    auto& d = data();
    showModule(curve_role::phase);
    d.spectrogram.showSpectro = true;
    // A dark loop with one bright column, 30 of 100.
    cv().spectroImage = juce::Image(juce::Image::RGB, 100, SPECTRO_COLUMN::rows, true);
    cv().spectroImage.clear({30, 0, 1, SPECTRO_COLUMN::rows}, juce::Colours::white);
    // The middle of the bright run across a row between the grid's lines.
    auto brightestX = [](const juce::Image& image)
    {
        const int y = image.getHeight() / 3;
        double sum = 0.0;
        int count = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.35f)
            {
                sum += x;
                ++count;
            }
        return count > 0 ? sum / count : -1.0;
    };
    auto expectedX = [this](float s, float e) {
        return imagePixel({width() * (0.305f - s) / (e - s), 0.0f}).x;
    };

    struct Row
    {
        const char* name;
        float scopeStart, scopeEnd;
        double curveStart, curveEnd;
        bool refreshed; // the view was brought up to date by a refresh
    } rows[] = {
        {"whole loop", 0.0f, 1.0f, 0.0, 1.0, true},
        {"curve editor zoomed", 0.0f, 1.0f, 0.5, 0.9, true},
        {"scope zoomed", 0.2f, 0.6f, 0.0, 1.0, true},
        {"scope zoomed, before the refresh", 0.1f, 0.5f, 0.0, 1.0, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        d.scopeZoom.start = row.scopeStart;
        d.scopeZoom.end = row.scopeEnd;
        zoom().setRange(row.curveStart, row.curveEnd);
        if (row.refreshed)
            cv().drainSpectrogram();
        EXPECT_NEAR(brightestX(paintImage()), expectedX(row.scopeStart, row.scopeEnd), 2);
    }
    zoom().setRange(0.0, 1.0);
}

// New columns reach the spectrogram's view (the image the curve editor draws it from) a few at
// a time: the view then holds what it holds when made anew from the whole loop.
TEST_F(CurveSpectrumTest, NewSpectrogramColumnsShowAsAViewMadeAnewShowsThem)
{
    auto& d = data();
    showModule(curve_role::phase);
    d.spectrogram.showSpectro = true;
    d.clocks.clocks[0].cycleSamples = 256.0 * 40.0;
    const int bins = d.stft.getNumBins();
    juce::Random random(7);
    for (int drain = 0; drain < 12; ++drain)
    {
        // One to three columns per refresh, of unlike levels, at neighbouring places.
        for (int column = 0; column <= drain % 3; ++column)
        {
            const float level = 600.0f * random.nextFloat();
            for (int i = 0; i < bins; ++i)
                d.stft.outMag[0][i] = d.stft.outMag[1][i] = level * (1.0f + (float)(i % 5));
            d.spectrogram.writeColumn(d.stft, 256);
            d.scopeWriteIndex += 256;
        }
        cv().drainSpectrogram();
    }
    // Painted whole each time, straight from the view.
    cv().keepsPicture = false;
    const auto taken = paintImage();
    // Made anew: another zoom, then the same one again.
    d.scopeZoom.end = 0.5f;
    cv().drainSpectrogram();
    d.scopeZoom.end = 1.0f;
    cv().drainSpectrogram();
    EXPECT_TRUE(kit_pixels::same(taken, paintImage()));
}

// The corrolometer pulls each bin toward in-phase by curve 2's amount there: a change of a
// segment's shape or shape parameters, with no point moving, reaches the bars at once.
TEST_F(CurveSpectrumTest, CorrelationAmountsFollowShapeChangesThatMoveNoPoint)
{
    auto& d = data();
    showModule(curve_role::corr);
    d.fftSettings.isMono = false;
    d.corro.analyseSc = false;
    d.corro.avgSpeed = 1.0f; // each paint shows its own frame, unsmoothed
    auto& corr = curve();
    corr.initDefault();
    corr.dryWet = 1.0f;
    corr.modAmount = 1.0f;
    corr.insertPoint(0.3f, 0.5f);
    corr.insertPoint(0.8f, 0.5f);
    corr.setSegType(3, CV_SINUS);
    // Every bin fully out of phase: without the curve each would read -1.
    const int bins = d.stft.getNumBins();
    for (int i = 0; i < bins; ++i)
    {
        d.stft.shownSpectrum[0][2 * i] = 1.0e4f;
        d.stft.shownSpectrum[1][2 * i] = -1.0e4f;
    }
    const auto& fs = d.fftSettings;
    auto worstMiss = [&]
    {
        paintImage();
        float worst = 0.0f;
        const float logMin = std::log10(fs.minFreq);
        const float range = std::log10(fs.maxFreq) - logMin;
        const float amount = corr.effectiveAmount();
        for (int i = 1; i < bins; ++i)
        {
            const float l = (std::log10((float)i * fs.binWidth.load()) - logMin) / range;
            const float m = amount * (float)corr.valueAt(l, false);
            // Fully out of phase, pulled by m: |g| m + (1 - m) g with g = -1.
            worst = juce::jmax(worst, std::abs(cv().smoothedCorrelation[i] - (2.0f * m - 1.0f)));
        }
        return worst;
    };
    ASSERT_LT(worstMiss(), 1e-4f);

    struct Row
    {
        const char* name;
        std::function<void()> change;
    } rows[] = {
        {"sine to square", [&] { corr.setSegType(3, CV_SQUARE); }},
        {"square to triangle", [&] { corr.setSegType(3, CV_TRIANGLE); }},
        {"more cycles",
         [&]
         {
             corr.points[3].prm[2] = 0.2f;
             corr.refresh();
         }},
        {"a smaller amplitude",
         [&]
         {
             corr.points[3].prm[0] = 0.3f;
             corr.refresh();
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_LT(worstMiss(), 1e-4f);
    }
}

// The band meters' edges end at 22050 Hz; below 44.1 kHz the upper label of a band stops at half
// the running rate, and a band that starts beyond it shows no label and no bar.
TEST_F(CurveSpectrumTest, BandMeterLabelsStopAtHalfTheRunningRate)
{
    struct Row
    {
        double rate;
        const char* labels[4];
    } rows[] = {
        {96000.0, {" 0  200", " 200  1k", " 1k  10k", " 10k  22k"}},
        {44100.0, {" 0  200", " 200  1k", " 1k  10k", " 10k  22k"}},
        {32000.0, {" 0  200", " 200  1k", " 1k  10k", " 10k  16k"}},
        {16000.0, {" 0  200", " 200  1k", " 1k  8k", ""}},
    };
    // One editor throughout: the labels it keeps follow the rate.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        harness.processor->prepareToPlay(row.rate, 512);
        showModule(curve_role::corr);
        auto& d = data();
        d.fftSettings.isMono = false;
        d.corro.subMaxHz = 200.0f;
        d.corro.avgSpeed = 0.0f;     // the smoothed values hold still
        d.corro.viewTypeSym = false; // and draw no bars behind the meters
        for (auto& v : cv().smoothedCorrelation)
            v = 0.5f;
        const auto image = paintImage();
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(cv().bandMeterLabel(j), juce::String(row.labels[j])) << "band " << j;

        // A band without a label has no bar either: right of its box's centre stays dark.
        const float g = 0.15f * width(), h = 0.05f * height(), o = width() - 1.2f * g;
        const float top = 4.0f * 1.1f * h + 0.1f * height();
        const auto bar = imagePixel({o + g / 2.0f + 0.15f * g, top + h / 2.0f});
        const bool hasBar = greenOver(image.getPixelAt(bar.x, bar.y)) > 30;
        EXPECT_EQ(hasBar, std::string(row.labels[3]).size() > 0);
    }
}
