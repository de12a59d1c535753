// The curve editor's painting: the applied curve moves toward the neutral level with the amount,
// the readout fades, the shaper's pinned origin is not drawn as a point, the veil over a curve
// that is off, the LFO play head and its wrap flash, and every module painted at the window's
// limits with any FFT size and sample rate.

#include "support/curve_editor_fixture.h"
#include "core/processor.h"

#include <cmath>

namespace
{
// Calls f(x, y) for every point a path holds, control points included.
template <typename F> void forEachVertex(const juce::Path& path, F&& f)
{
    for (juce::Path::Iterator it(path); it.next();)
    {
        using E = juce::Path::Iterator::PathElementType;
        f(it.x1, it.y1);
        if (it.elementType == E::quadraticTo || it.elementType == E::cubicTo)
            f(it.x2, it.y2);
        if (it.elementType == E::cubicTo)
            f(it.x3, it.y3);
    }
}

bool isYellow(juce::Colour c)
{
    return c.getRed() > c.getBlue() + 50 && c.getGreen() > c.getBlue() + 50;
}
} // namespace

class CurvePaintTest : public CurveEditorTest
{
};

TEST_F(CurvePaintTest, TheAppliedCurveMovesTowardTheNeutralLevelWithTheAmount)
{
    struct Row
    {
        const char* name;
        int module;
        int type;
    } rows[] = {
        {"phase, bezier", curve_role::phase, CV_BEZIER2},
        {"phase, linear", curve_role::phase, CV_LINEAR},
        {"phase, step", curve_role::phase, CV_STEP},
        {"phase, sinus", curve_role::phase, CV_SINUS},
        {"correlation, square", curve_role::corr, CV_SQUARE},
        {"lfo, triangle", curve_role::lfo1, CV_TRIANGLE},
        {"dynamics, identity line", curve_role::dyna, CV_BEZIER2},
        {"shaper, saw", curve_role::shaper, CV_SAW},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        showModule(row.module);
        curve().initDefault();
        curve().insertPoint(0.5f, 0.9f);
        for (int m = 0; m + 3 < curve().points.size(); m += 3)
            curve().setSegType(m, row.type);
        const float w = width(), h = height();
        const bool transfer = curve_role::isTransfer(row.module);
        const float neutral = row.module == curve_role::corr  ? 1.0f
                              : curve_role::isLfo(row.module) ? 0.0f
                                                              : 0.5f;
        auto distance = [&](float x, float y)
        { return std::abs(y - (transfer ? h * (1.0f - x / w) : neutral * h)); };

        float fullAmount = 0.0f;
        curve().dryWet = 1.0f;
        paintImage();
        forEachVertex(cv().wetPath, [&](float x, float y)
                      { fullAmount = juce::jmax(fullAmount, distance(x, y)); });
        ASSERT_GT(fullAmount, 10.0f);

        for (float amount : {0.5f, 0.0f})
        {
            curve().dryWet = amount;
            paintImage();
            float farthest = 0.0f;
            bool first = true;
            forEachVertex(cv().wetPath,
                          [&](float x, float y)
                          {
                              // The path starts at the first point's own height, off-screen.
                              if (!std::exchange(first, false))
                                  farthest = juce::jmax(farthest, distance(x, y));
                          });
            EXPECT_NEAR(farthest, amount * fullAmount, 0.02f * fullAmount + 0.5f) << amount;
        }
    }
}

TEST_F(CurvePaintTest, ReadoutFadesOutInAbout115Paints)
{
    showModule(curve_role::lfo1);
    cv().readoutText = "bezier1";
    cv().readoutBox = {10, 10, 80, 20};
    cv().readoutAlpha = 1.0f;
    for (int i = 0; i < 113; ++i)
        paintImage();
    EXPECT_GT(cv().readoutAlpha, 0.0f);
    paintImage();
    EXPECT_EQ(cv().readoutAlpha, 0.0f) << "0.98^114 is below 0.1";
}

TEST_F(CurvePaintTest, TheShapersPinnedOriginIsNoPointButTheDynamicsOneIs)
{
    for (int module : {curve_role::dyna, curve_role::shaper})
    {
        SCOPED_TRACE(module);
        showModule(module);
        curve().initDefault();
        const auto image = paintImage();
        const auto origin = imagePixel({2.0f, height() - 2.0f});
        EXPECT_EQ(isYellow(image.getPixelAt(origin.x, origin.y)), module == curve_role::dyna);
    }
}

TEST_F(CurvePaintTest, AnOffCurveIsStillDrawnUnderTheVeil)
{
    showModule(curve_role::lfo1);
    const auto on = paintImage();
    curve().isOn = false;
    const auto off = paintImage();
    EXPECT_FALSE(cv().wetPath.isEmpty());
    EXPECT_FALSE(cv().curvePath.isEmpty());
    // A point of the curve line shows through, dimmed.
    const auto at = imagePixel(screenOf(3));
    EXPECT_TRUE(isYellow(on.getPixelAt(at.x, at.y)));
    const auto veiled = off.getPixelAt(at.x, at.y);
    EXPECT_GT(veiled.getRed(), 0x40) << "the point under the veil";
    EXPECT_LT(veiled.getRed(), on.getPixelAt(at.x, at.y).getRed());
}

TEST_F(CurvePaintTest, LfoPlayheadFollowsTheClockAndFlashesOnAWrap)
{
    showModule(curve_role::lfo1);
    auto& d = data();
    d.lfos.showTransport = 1;
    d.lfos.lfo[0].clock->blockPhase = 0.5;
    raise(d.lfos.lfo[0].wrapped);
    const auto image = paintImage();
    EXPECT_FALSE(takeFlag(d.lfos.lfo[0].wrapped)) << "the painter took the wrap";
    const auto head = imagePixel({(float)(int)(0.5f * width()), 0.3f * height()});
    auto cyan = [](juce::Colour c) { return (int)c.getBlue() - (int)c.getRed(); };
    EXPECT_GT(juce::jmax(cyan(image.getPixelAt(head.x, head.y)),
                         cyan(image.getPixelAt(head.x - 1, head.y))),
              40);
    const auto flash = imagePixel(cv().flashBox.getCentre().toFloat());
    const auto f = image.getPixelAt(flash.x, flash.y);
    EXPECT_GT((int)f.getGreen(), (int)f.getRed() + 80) << "the wrap flash";
}

TEST_F(CurvePaintTest, EveryModulePaintsAtTheLimitsOfSizeRateAndFftSize)
{
    struct Row
    {
        int width, height;
        double rate;
        int fftSize;
    } rows[] = {
        {599, 599, 22050.0, 512},
        {1920, 1080, 192000.0, 16384},
        {1920, 599, 8000.0, 16384},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.width) + "x" + juce::String(row.height) + " " +
                     juce::String(row.rate) + " Hz, N " + juce::String(row.fftSize));
        harness.close();
        harness.processor->prepareToPlay(row.rate, 512);
        data().stft.configure(row.fftSize, 16, 2);
        harness.open();
        editor().setSizeWithinLimits(row.width, row.height);
        auto& d = data();
        d.fftSettings.isMono = false;
        d.spectrogram.showSpectro = true;
        d.curves[curve_role::phase].isOn = true;
        d.lfos.showTransport = 2;
        d.useGradients = true;
        editor().resized();
        const int bins = d.stft.getNumBins();
        for (int i = 0; i < bins; ++i)
        {
            const float a = (float)(i % 17) * 40.0f;
            for (int c = 0; c < 2; ++c)
            {
                d.stft.shownMag[c][i] = a;
                d.stft.shownSpectrum[c][2 * i] = c == 0 ? a : -a;
                d.stft.shownSpectrum[c][2 * i + 1] = 0.5f * a;
            }
        }
        for (int k = 0; k < 3; ++k)
            d.spectrogram.writeColumn(d.stft, d.stft.getHopSize());
        cv().drainSpectrogram();
        for (int module = 0; module < curve_role::count; ++module)
        {
            SCOPED_TRACE(module);
            showModule(module);
            paintImage();
            paintImage();
            for (int i = 0; i < bins; ++i)
            {
                ASSERT_TRUE(std::isfinite(cv().smoothedSpectrum[i]));
                ASSERT_TRUE(std::isfinite(cv().smoothedCorrelation[i]));
            }
            ASSERT_TRUE(std::isfinite(d.fftSettings.noteFreq.load()));
            forEachVertex(cv().wetPath, [](float x, float y)
                          { ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)); });
        }
    }
}
