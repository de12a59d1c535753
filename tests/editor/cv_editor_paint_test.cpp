// The curve editor's painting: the applied curve moves toward the neutral level with the amount,
// the readout fades, the shaper's pinned origin is not drawn as a point, the veil over a curve
// that is off, the LFO play head and its wrap flash, and every module painted at the window's
// limits with any FFT size and sample rate; the background drawn in pieces; the kept picture of
// the still layers against a direct paint, and what the per-frame refresh repaints.

#include "support/curve_editor_fixture.h"
#include "core/processor.h"
#include "kit/cv_editor_colours.h"

#include <array>
#include <cmath>
#include <functional>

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
    d.lfos.showTransport = lfo_transport::simple;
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
        d.lfos.showTransport = lfo_transport::fx;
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

TEST_F(CurvePaintTest, APeriodicSegmentNarrowerThanTwoPixelsIsDrawnStraight)
{
    // The middle segment is `pixels` wide on screen: a periodic shape samples it once per
    // whole pixel, and below two pixels not at all.
    struct Row
    {
        float pixels;
        int samples;
    } rows[] = {{0.5f, 0}, {1.5f, 0}, {2.5f, 2}, {10.5f, 10}};
    showModule(curve_role::lfo1);
    zoom().setRange(0.0, 1.0);
    auto vertices = [](const juce::Path& path)
    {
        int n = 0;
        forEachVertex(path,
                      [&n](float x, float y)
                      {
                          EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
                          ++n;
                      });
        return n;
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.pixels);
        const float mains[][2] = {
            {0.0f, 0.2f}, {0.5f, 0.8f}, {0.5f + row.pixels / width(), 0.3f}, {1.0f, 0.5f}};
        std::array<int, 2> wet{}, line{};
        for (int pass = 0; pass < 2; ++pass)
        {
            auto& pts = curve().points;
            pts.resize(10);
            for (int i = 0; i < pts.size(); ++i)
            {
                const int m = i / 3;
                const auto* next = mains[juce::jmin(m + 1, 3)];
                const float f = (float)(i % 3) / 3.0f;
                pts[i].x = mains[m][0] + f * (next[0] - mains[m][0]);
                pts[i].y = mains[m][1] + f * (next[1] - mains[m][1]);
                pts[i].segType = CV_LINEAR;
            }
            pts[3].segType = pass == 0 ? CV_LINEAR : CV_SINUS;
            curve().refresh();
            paintImage();
            wet[(size_t)pass] = vertices(cv().wetPath);
            line[(size_t)pass] = vertices(cv().curvePath);
        }
        EXPECT_EQ(wet[1] - wet[0], row.samples) << "the applied curve";
        EXPECT_EQ(line[1] - line[0], row.samples) << "the full-amount line";
    }
}

// The curve editor keeps its still layers (background, grid, curve, points, the area under the
// curve) as a picture: after any change, a paint from the picture is the paint without it.
TEST_F(CurvePaintTest, TheKeptPictureFollowsEveryChangeOfWhatItShows)
{
    auto paintRgb = [this](float scale)
    {
        const auto area = cv().getLocalBounds() * scale;
        juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        cv().paintEntireComponent(g, false);
        return image;
    };
    struct Row
    {
        const char* name;
        int module;
        std::function<void()> change;
    } rows[] = {
        {"a point moved", curve_role::lfo1, [this] { curve().points[3].y = 0.2f; }},
        {"a segment's shape", curve_role::lfo1, [this] { curve().setSegType(3, CV_SINUS); }},
        {"a periodic segment's cycles", curve_role::lfo2,
         [this]
         {
             curve().setSegType(3, CV_SINUS);
             curve().points[3].prm[seg_prm::cycles] = 0.2f;
         }},
        {"a point added", curve_role::dyna, [this] { curve().insertPoint(0.8f, 0.1f); }},
        {"the dry/wet", curve_role::lfo1, [this] { curve().dryWet = 0.3f; }},
        {"the modulation", curve_role::shaper, [this] { curve().modAmount = 0.6f; }},
        {"the grid", curve_role::lfo2, [this] { curve().xGrid = 7; }},
        {"the zoom", curve_role::lfo1,
         [this]
         {
             zoom().start = 0.25;
             zoom().end = 0.5;
         }},
        {"the mouse over a transfer curve", curve_role::dyna,
         [this] {
             hover({0.3f * width(), 0.4f * height()});
         }},
        {"the gradients", curve_role::lfo1, [this] { data().useGradients = true; }},
        {"the curve switched off", curve_role::lfo1, [this] { curve().isOn = false; }},
        {"another module", curve_role::lfo1, [this] { showModule(curve_role::shaper); }},
        {"the size", curve_role::dyna, [this] { editor().setSizeWithinLimits(1000, 700); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        showModule(row.module);
        curve().initDefault();
        curve().insertPoint(0.5f, 0.9f);
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(scale);
            cv().keepsPicture = true;
            paintRgb(scale);
            paintRgb(scale); // the picture as it was, settled
            row.change();
            const auto kept = paintRgb(scale);
            cv().keepsPicture = false;
            const auto drawn = paintRgb(scale);
            cv().keepsPicture = true;
            EXPECT_TRUE(kept.isValid() && kit_pixels::same(kept, drawn));
        }
        editor().setSizeWithinLimits(1280, 800);
        zoom().start = 0.0;
        zoom().end = 1.0;
        data().useGradients = false;
    }
}

// While nothing but the play head moves, the refresh repaints the play head's strips (where it
// was and where it goes), not the curve editor; any other change repaints it whole.
TEST_F(CurvePaintTest, TheRefreshRepaintsOnlyWhatMovesByItself)
{
    showModule(curve_role::lfo1);
    auto& d = data();
    d.lfos.showTransport = lfo_transport::simple;
    auto& phase = d.lfos.lfo[0].clock->blockPhase;
    const auto whole = cv().getLocalBounds();
    auto repainted = [this]
    {
        cv().repaintLive();
        return cv().lastLiveRepaint();
    };
    auto covers = [this](const juce::RectangleList<int>& area, double unit)
    {
        const int x = imagePixel({(float)(int)(unit * width()), 0.0f}).x;
        return area.containsRectangle({x - 1, 2, 2, cv().getHeight() - 4});
    };

    phase = 0.25;
    paintImage();
    phase = 0.6;
    auto area = repainted();
    EXPECT_TRUE(covers(area, 0.25) && covers(area, 0.6)) << "the old and the new play head";
    int64_t covered = 0;
    for (const auto& r : area)
        covered += (int64_t)r.getWidth() * r.getHeight();
    EXPECT_LT(covered, (int64_t)whole.getWidth() * whole.getHeight() / 20);
    // The paint that follows draws the play head where the refresh expected it.
    phase = 0.9;
    const auto image = paintImage();
    const auto head = imagePixel({(float)(int)(0.6f * width()), 0.3f * height()});
    EXPECT_GT((int)image.getPixelAt(head.x, head.y).getBlue() -
                  (int)image.getPixelAt(head.x, head.y).getRed(),
              40);
    EXPECT_TRUE(covers(repainted(), 0.6)) << "the next refresh clears it";

    struct Row
    {
        const char* name;
        std::function<void()> change;
    } rows[] = {
        {"a point moved", [this] { curve().points[3].y = 0.1f; }},
        {"the amount", [this] { curve().dryWet = 0.4f; }},
        {"the zoom", [this] { zoom().start = 0.2; }},
        {"the hover", [this] { hover(screenOf(3)); }},
        {"the draw mode", [&d] { d.drawMode = true; }},
        {"the transport display", [&d] { d.lfos.showTransport = lfo_transport::fx; }},
        {"a spectral module", [this] { showModule(curve_role::freq); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        paintImage();
        paintImage();
        EXPECT_FALSE(repainted().containsRectangle(whole)) << "settled";
        row.change();
        EXPECT_TRUE(repainted().containsRectangle(whole));
    }

    // A curve that changes on every paint (a drag) is drawn directly, and kept again once it
    // rests.
    showModule(curve_role::lfo1);
    for (int i = 0; i < 3; ++i)
    {
        curve().points[3].y = 0.1f * (float)(i + 1);
        paintImage();
    }
    EXPECT_TRUE(repainted().containsRectangle(whole));
    paintImage();
    EXPECT_FALSE(repainted().containsRectangle(whole));
}

// The background is drawn in pieces (plain bands, the rounded shape only in the corners): the
// picture is the rounded shape over the edge colour, at sizes down to less than two corners.
TEST(CurveEditorBackground, IsTheRoundedShapeOverTheEdgeColour)
{
    for (const auto& size : {juce::Point<int>{1432, 585}, {301, 97}, {21, 20}, {7, 30}, {1, 1}})
    {
        SCOPED_TRACE(juce::String(size.x) + "x" + juce::String(size.y));
        CV_EDITOR bare; // no engine data: only the background is painted
        bare.setSize(size.x, size.y);
        juce::Image drawn(juce::Image::RGB, size.x, size.y, true);
        {
            juce::Graphics g(drawn);
            bare.paint(g);
        }
        juce::Image expected(juce::Image::RGB, size.x, size.y, true);
        {
            juce::Graphics g(expected);
            g.fillAll(juce::Colour(cvColours::backgroundEdge));
            g.setColour(juce::Colour(cvColours::background));
            g.fillRoundedRectangle(expected.getBounds().toFloat(), (float)bare.cornerSize);
        }
        int worst = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const auto a = drawn.getPixelAt(x, y), b = expected.getPixelAt(x, y);
                worst = juce::jmax(worst, std::abs((int)a.getRed() - (int)b.getRed()),
                                   std::abs((int)a.getGreen() - (int)b.getGreen()),
                                   std::abs((int)a.getBlue() - (int)b.getBlue()));
            }
        // The one-piece shape leaves its far edges a level short of full.
        EXPECT_LE(worst, 1);
        if (size.x > 2 * bare.cornerSize)
        {
            EXPECT_EQ(drawn.getPixelAt(0, 0), juce::Colour(cvColours::backgroundEdge));
        }
    }
}

namespace
{
// How far two pictures are apart, channel by channel: the largest difference and how many pixels
// differ by more than 24 levels.
struct PIXEL_DIFFERENCE
{
    int largest = 0;
    int64_t above24 = 0;
};

PIXEL_DIFFERENCE compareRgb(const juce::Image& a, const juce::Image& b)
{
    PIXEL_DIFFERENCE d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            const int diff =
                juce::jmax(std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                           std::abs(p.getBlue() - q.getBlue()));
            d.largest = juce::jmax(d.largest, diff);
            d.above24 += diff > 24 ? 1 : 0;
        }
    return d;
}
} // namespace

// While a spectrum display or the spectrogram shows, the curve editor keeps its view in layers and
// the refresh rewrites only what a new frame of the analysis changed: what the window shows after
// those partial repaints is what a full paint of the same frame draws, within the tolerance of
// the framework's own anti-aliasing (no channel off by more than 48 levels, at most 0.1 % of the
// pixels by more than 24).
TEST_F(CurvePaintTest, TheLayeredViewShowsWhatAFullPaintOfTheSameFrameShows)
{
    struct Row
    {
        const char* name;
        int module;
        float scale;
        bool symmetric, mono, sideChain, spectrogram;
    } rows[] = {
        {"phase", curve_role::phase, 1.0f, true, false, false, false},
        {"magnitude", curve_role::freq, 1.0f, true, false, false, false},
        {"magnitude at scale 2", curve_role::freq, 2.0f, true, false, false, false},
        {"correlation", curve_role::corr, 1.0f, true, false, false, false},
        {"correlation, bars from the top", curve_role::corr, 1.0f, false, false, false, false},
        {"correlation, mono", curve_role::corr, 1.0f, true, true, false, false},
        {"correlation, side-chain", curve_role::corr, 1.0f, true, false, true, false},
        {"correlation with the spectrogram", curve_role::corr, 1.0f, true, false, false, true},
        {"correlation with the spectrogram, scale 2", curve_role::corr, 2.0f, true, false, false,
         true},
        {"LFO 1 over the spectrogram", curve_role::lfo1, 1.0f, true, false, false, true},
    };
    auto& d = data();
    juce::Random random(42);
    int spectrogramColumns = 0;
    auto feed = [&]
    {
        const int bins = d.stft.getNumBins();
        for (int i = 0; i < bins; ++i)
        {
            const float a =
                3000.0f / (1.0f + 0.02f * (float)i) * std::pow(10.0f, random.nextFloat() - 0.5f);
            d.stft.shownMag[0][i] = a;
            d.stft.shownMag[1][i] = a * (0.5f + random.nextFloat());
            d.stft.shownSpectrum[0][2 * i] = a;
            d.stft.shownSpectrum[0][2 * i + 1] = 0.2f * a;
            d.stft.shownSpectrum[1][2 * i] = a * (random.nextFloat() - 0.4f);
            d.stft.shownSpectrum[1][2 * i + 1] = a * (random.nextFloat() - 0.5f);
        }
        if (d.spectrogram.showSpectro.load())
        {
            // Several new columns at once, as a refresh finds them after a few hops, loud and
            // silent in turn so that each one shows where it lies.
            for (int column = 0; column < 3; ++column)
            {
                const float level = (spectrogramColumns++ % 2) == 0 ? 0.0f : 1.0e4f;
                for (int i = 0; i < bins; ++i)
                    d.stft.outMag[0][i] = d.stft.outMag[1][i] = level * (1.0f + (float)(i % 7));
                d.spectrogram.writeColumn(d.stft, d.stft.getHopSize());
                d.scopeWriteIndex += d.stft.getHopSize();
            }
            cv().drainSpectrogram();
        }
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        showModule(row.module);
        d.fftSettings.isMono = row.mono;
        d.corro.viewTypeSym = row.symmetric;
        d.corro.analyseSc = row.sideChain;
        d.spectrogram.showSpectro = row.spectrogram;
        d.curves[curve_role::phase].isOn = true;
        d.lfos.showTransport = lfo_transport::simple;
        curve().initDefault();
        curve().insertPoint(0.4f, 0.8f);
        curve().setSegType(0, CV_SINUS);
        auto paint = [&](juce::Image& image, const juce::RectangleList<int>* area)
        {
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(row.scale));
            if (area != nullptr)
                g.reduceClipRegion(*area);
            cv().paintEntireComponent(g, false);
        };
        const auto size = cv().getLocalBounds() * row.scale;
        juce::Image window(juce::Image::RGB, size.getWidth(), size.getHeight(), true);
        juce::Image direct(juce::Image::RGB, size.getWidth(), size.getHeight(), true);
        std::vector<float> spectrum(CV_EDITOR::numBins), correlation(CV_EDITOR::numBins);
        auto holdAnalysis = [&]
        {
            std::copy(std::begin(cv().smoothedSpectrum), std::end(cv().smoothedSpectrum),
                      spectrum.begin());
            std::copy(std::begin(cv().smoothedCorrelation), std::end(cv().smoothedCorrelation),
                      correlation.begin());
        };
        auto restoreAnalysis = [&]
        {
            std::copy(spectrum.begin(), spectrum.end(), std::begin(cv().smoothedSpectrum));
            std::copy(correlation.begin(), correlation.end(), std::begin(cv().smoothedCorrelation));
        };
        for (int frame = 0; frame < 6; ++frame)
        {
            SCOPED_TRACE(frame);
            // In the correlation module a settings change waits over two frames: the displays
            // vanish, then come back at the new size.
            if (row.module == curve_role::corr && frame == 3)
                d.stft.requestSettings(2048, 16, 2);
            if (frame == 5 && d.stft.isPending())
                d.stft.applyPendingSettingsNow();
            feed();
            holdAnalysis();
            // The engine applies a waiting request itself once it is 200 ms old; a slow run
            // (sanitizers, a loaded machine) may see that happen between the two paints below.
            const bool pendingBeforePaints = d.stft.isPending();
            cv().keepsPicture = true;
            if (frame < 2)
                paint(window, nullptr); // the first paints draw (and settle) the whole view
            else
            {
                // As the refresh runs it: the next frame taken, what changed repainted.
                cv().repaintLive();
                const auto area = cv().lastLiveRepaint();
                if (frame == 2)
                {
                    EXPECT_FALSE(area.containsRectangle(cv().getLocalBounds()));
                }
                paint(window, &area);
            }
            // The same frame of the analysis painted whole, without the layers.
            restoreAnalysis();
            cv().keepsPicture = false;
            paint(direct, nullptr);
            cv().keepsPicture = true;
            if (d.stft.isPending() != pendingBeforePaints)
            {
                // The two paints showed different framings: nothing to compare in this frame;
                // the next one shows that the layers followed the change.
                ASSERT_LT(frame, 5) << "the last frame follows an applied change";
                continue;
            }
            const auto difference = compareRgb(window, direct);
            EXPECT_LE(difference.largest, 48);
            EXPECT_LE(difference.above24, (int64_t)size.getWidth() * size.getHeight() / 1000);
        }
        d.spectrogram.showSpectro = false;
        if (d.stft.getFftSize() != 4096)
            d.stft.configure(4096, 16, 2);
    }
}

// A lone correlated bin's bar lies where the zoom and the editor's width put it, after either
// changes (the bins' zoomed positions are kept from frame to frame).
TEST_F(CurvePaintTest, TheCorrolometersBarFollowsTheZoomAndTheWidth)
{
    auto& d = data();
    showModule(curve_role::corr);
    d.fftSettings.isMono = false;
    d.corro.viewTypeSym = true;
    d.corro.analyseSc = false;
    cv().keepsPicture = false;
    // The bin a third of the way along the axis, by the axis's own formula.
    const auto& fs = d.fftSettings;
    const float logMin = std::log10(fs.minFreq);
    const float third = std::pow(10.0f, logMin + 0.375f * (std::log10(fs.maxFreq) - logMin));
    const int bin = juce::roundToInt(third / fs.binWidth.load());
    auto paintWith = [&](bool loud)
    {
        const int bins = d.stft.getNumBins();
        for (int i = 0; i < bins; ++i)
        {
            d.stft.shownMag[0][i] = d.stft.shownMag[1][i] = 0.0f;
            const float a = loud && i == bin ? 1.0e5f : 0.0f;
            d.stft.shownSpectrum[0][2 * i] = d.stft.shownSpectrum[1][2 * i] = a;
            d.stft.shownSpectrum[0][2 * i + 1] = d.stft.shownSpectrum[1][2 * i + 1] = 0.0f;
        }
        juce::Image image(juce::Image::RGB, cv().getWidth(), cv().getHeight(), true);
        juce::Graphics g(image);
        for (int frame = 0; frame < 8; ++frame) // the smoothing settles
            cv().paintEntireComponent(g, false);
        return image;
    };
    // The bar's middle column, left of the band meters, in content coordinates.
    auto barX = [&]
    {
        const auto quiet = paintWith(false), loud = paintWith(true);
        float sum = 0.0f;
        int count = 0;
        for (int x = 0; x < (int)(0.58f * width()); ++x)
            for (int y = 0; y < cv().getHeight(); ++y)
                if (quiet.getPixelAt(x, y) != loud.getPixelAt(x, y))
                {
                    sum += (float)x;
                    ++count;
                    break;
                }
        EXPECT_GT(count, 0);
        return ((count > 0 ? sum / (float)count : 0.0f) - 0.005f * width()) / 0.99f;
    };
    const float unzoomed = barX();
    const float atWidth = width();
    zoom().start = 0.25;
    zoom().end = 0.5;
    EXPECT_NEAR(barX(), (unzoomed - 0.25f * atWidth) / 0.25f, 6.0f);
    zoom().start = 0.0;
    zoom().end = 1.0;
    EXPECT_NEAR(barX(), unzoomed, 1.0f);
    editor().setSizeWithinLimits(1000, 700);
    EXPECT_NEAR(barX(), (unzoomed - 2.0f) * width() / atWidth + 2.0f, 3.0f);
    editor().setSizeWithinLimits(1280, 800);
}

// The band meters are drawn over the correlation bars; with nothing under them (a silent
// analysis) the layered view shows them as a full paint does, to a level where two draws meet on
// one pixel (a box's outline over its fill, a label over its shadow), and never twice over one
// pixel where their areas lie close.
TEST_F(CurvePaintTest, TheBandMetersInTheLayeredViewAreWhatAFullPaintDraws)
{
    auto& d = data();
    showModule(curve_role::corr);
    d.fftSettings.isMono = false;
    for (const bool sideChain : {false, true})
    {
        SCOPED_TRACE(sideChain ? "side-chain" : "own input");
        d.corro.analyseSc = sideChain;
        const int bins = d.stft.getNumBins();
        for (int i = 0; i < bins; ++i)
        {
            d.stft.shownMag[0][i] = d.stft.shownMag[1][i] = 0.0f;
            for (int k = 0; k < 2; ++k)
                d.stft.shownSpectrum[0][2 * i + k] = d.stft.shownSpectrum[1][2 * i + k] = 0.0f;
        }
        const auto size = cv().getLocalBounds();
        juce::Image window(juce::Image::RGB, size.getWidth(), size.getHeight(), true);
        juce::Image direct(juce::Image::RGB, size.getWidth(), size.getHeight(), true);
        auto paint = [&](juce::Image& image, const juce::RectangleList<int>* area)
        {
            juce::Graphics g(image);
            if (area != nullptr)
                g.reduceClipRegion(*area);
            cv().paintEntireComponent(g, false);
        };
        cv().keepsPicture = true;
        paint(window, nullptr);
        for (int frame = 0; frame < 3; ++frame)
        {
            cv().repaintLive();
            const auto area = cv().lastLiveRepaint();
            paint(window, &area);
        }
        cv().keepsPicture = false;
        paint(direct, nullptr);
        cv().keepsPicture = true;
        // The meters and their labels: the right third of the view, from a tenth of its height
        // to well below the last meter.
        const float w = width(), h = height();
        const auto meters = juce::Rectangle<float>(0.6f * w, 0.05f * h, 0.4f * w, 0.4f * h)
                                .getSmallestIntegerContainer();
        const auto difference =
            compareRgb(window.getClippedImage(meters), direct.getClippedImage(meters));
        EXPECT_LE(difference.largest, 2);
    }
}
