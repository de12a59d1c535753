// The curve editor's layered view on its own: a frame of bars taken after another rewrites every
// pixel the change of bars reaches, whether the displays gave their bars in drawing order (the
// frames are compared bar by bar) or not (it is redrawn whole).

#include "kit/cv_live_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
struct TEST_BAR
{
    juce::Rectangle<float> area;
    juce::uint32 argb;
    int order, kind;
};

// Bars as the corrolometer draws them, one pixel wide on a content scale short of one (each
// reaches two device columns), several on one x, in both colours, from the centre out; and a few
// spectrum bars under them.
std::vector<TEST_BAR> someBars(juce::Random& random)
{
    std::vector<TEST_BAR> bars;
    for (int column = 0; column < 30; column += 3)
        if (random.nextInt(4) != 0)
            bars.push_back({{(float)column, 5.0f + 20.0f * random.nextFloat(), 1.0f, 40.0f},
                            0xff405060u + (juce::uint32)column,
                            column,
                            CV_BARS::spectrum});
    for (int bin = 0; bin < 120; ++bin)
    {
        if (random.nextInt(5) == 0)
            continue; // no bar this frame
        const float x = (float)(int)(1.5f * std::sqrt((float)bin * 16.0f));
        const float length = 1.0f + 22.0f * random.nextFloat();
        const bool inPhase = random.nextBool();
        const juce::uint32 argb = inPhase ? 0x9930c0f0u : 0x99f04030u;
        bars.push_back({inPhase ? juce::Rectangle<float>(x, 24.5f - length, 1.0f, length)
                                : juce::Rectangle<float>(x, 24.5f, 1.0f, length),
                        argb, 2 * bin, inPhase ? CV_BARS::inPhase : CV_BARS::outOfPhase});
    }
    return bars;
}

struct LAYERS
{
    CV_LIVE_LAYERS layers;

    LAYERS()
    {
        layers.resize(48, 50);
        layers.toDevice = juce::AffineTransform::scale(0.99f).translated(0.24f, 0.25f);
        juce::Image base(juce::Image::RGB, layers.width, layers.height, false);
        base.clear(base.getBounds(), juce::Colour(0xff202428));
        base.clear({0, 20, layers.width, 1}, juce::Colour(0xff606060)); // a grid line
        layers.takeBase(base);
        layers.top.clear(layers.top.getBounds());
        layers.topChanged();
    }

    void draw(const std::vector<TEST_BAR>& bars, bool reversed, bool whole)
    {
        layers.beginBars();
        auto give = [&](const TEST_BAR& b) { layers.bar(b.area, b.argb, b.order, b.kind); };
        if (reversed)
            std::for_each(bars.rbegin(), bars.rend(), give);
        else
            std::for_each(bars.begin(), bars.end(), give);
        layers.finishBars(whole);
        layers.redrawLive();
    }
};

int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            largest = juce::jmax(largest, std::abs(p.getRed() - q.getRed()),
                                 std::abs(p.getGreen() - q.getGreen()),
                                 std::abs(p.getBlue() - q.getBlue()));
        }
    return largest;
}
} // namespace

TEST(CvLiveLayers, ANewFrameRewritesWhatItsBarsChangeInOrderOrNot)
{
    struct Row
    {
        const char* name;
        bool firstReversed, secondReversed;
    } rows[] = {
        {"both in drawing order", false, false},
        {"both out of order", true, true},
        {"the first out of order", true, false},
        {"the second out of order", false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        juce::Random random(7);
        for (int step = 0; step < 6; ++step)
        {
            SCOPED_TRACE(step);
            const auto first = someBars(random), second = someBars(random);
            LAYERS layered, fresh;
            layered.draw(first, row.firstReversed, true);
            layered.draw(second, row.secondReversed, false);
            fresh.draw(second, row.secondReversed, true);
            // Rows shaded over a different stretch of their column may round the stacked bars'
            // coverage one level apart; a row left unshaded shows a whole bar's difference.
            EXPECT_LE(largestDifference(layered.layers.live, fresh.layers.live), 2);
        }
    }
}
