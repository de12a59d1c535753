// The min/max-column trace drawn straight into a picture against the framework drawing the same
// zigzag as a path (stroked 1.25 wide, mitered, butt ends; filled down to a baseline): dense
// noise, a slow wave of flat runs, bursts with sharp turns, each at scales 1 and 2. Then: the
// trace drawn in two parts is the trace drawn whole, and painting allocates nothing.

#include "editor/trace_raster.h"
#include "support/alloc_counter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
constexpr int width = 160, height = 96;
const juce::Colour strokeColour{0xff75c7f0}, fillColour{0x3375c7f0};
const juce::Colour background{0xff252525};
constexpr float baselineY = 48.0f;

// Each column's first and second point (y, logical pixels) of the zigzag through its extremes,
// from `samplesPerColumn` samples of signal(i).
template <typename Signal>
void columnsOf(Signal signal, int samplesPerColumn, std::vector<float>& first,
               std::vector<float>& second)
{
    first.assign(width, 0.0f);
    second.assign(width, 0.0f);
    for (int x = 0; x < width; ++x)
    {
        const float start = signal(x * samplesPerColumn);
        float lo = start, hi = start;
        for (int i = 1; i < samplesPerColumn; ++i)
        {
            const float v = signal(x * samplesPerColumn + i);
            lo = juce::jmin(lo, v);
            hi = juce::jmax(hi, v);
        }
        const bool rising = start < hi;
        first[(size_t)x] = baselineY - 40.0f * (rising ? lo : hi);
        second[(size_t)x] = baselineY - 40.0f * (rising ? hi : lo);
    }
}

juce::Image blankPicture(float scale)
{
    juce::Image image(juce::Image::RGB, juce::roundToInt(width * scale),
                      juce::roundToInt(height * scale), false);
    image.clear(image.getBounds(), background);
    return image;
}

// What the framework draws for the zigzag.
juce::Image drawnAsPath(const std::vector<float>& first, const std::vector<float>& second,
                        float scale)
{
    auto image = blankPicture(scale);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    juce::Path path;
    path.startNewSubPath(-0.5f, first[0]);
    for (int x = 0; x < width; ++x)
    {
        if (x > 0)
            path.lineTo((float)x - 0.5f, first[(size_t)x]);
        path.lineTo((float)x + 0.5f, second[(size_t)x]);
    }
    g.setColour(strokeColour);
    g.strokePath(path, juce::PathStrokeType(1.25f, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
    path.lineTo((float)width - 0.5f, baselineY);
    path.lineTo(-0.5f, baselineY);
    path.closeSubPath();
    g.setColour(fillColour);
    g.fillPath(path);
    return image;
}

struct Raster
{
    Raster(const std::vector<float>& first, const std::vector<float>& second, float scale)
    {
        raster.reserve(width, juce::roundToInt(height * scale));
        raster.setColumns(0, width);
        std::copy(first.begin(), first.end(), raster.firstY());
        std::copy(second.begin(), second.end(), raster.secondY());
        style.stroke = strokeColour;
        style.fill = fillColour;
        style.baselineY = baselineY;
    }

    void paint(juce::Image& image, float scale, int from, int to)
    {
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
        raster.paint(pixels, scale, from, to, style);
    }

    TRACE_RASTER raster;
    TRACE_RASTER::Style style;
};

struct Difference
{
    double mean = 0.0;
    int largest = 0;
    int above24 = 0;
};

Difference compare(const juce::Image& a, const juce::Image& b)
{
    Difference d;
    long long total = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            const int diff =
                juce::jmax(std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                           std::abs(p.getBlue() - q.getBlue()));
            total += diff;
            d.largest = juce::jmax(d.largest, diff);
            d.above24 += diff > 24 ? 1 : 0;
        }
    d.mean = (double)total / (a.getWidth() * a.getHeight());
    return d;
}

float noise(int i)
{
    // A fixed hash: the same noise every run.
    auto h = (juce::uint32)i * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return (float)(h & 0xffff) / 65535.0f - 0.5f;
}

float slowWave(int i)
{
    return 0.3f * std::sin((float)i * 0.02f) + 0.05f * std::sin((float)i * 0.3f);
}

float bursts(int i)
{
    const float decay = std::exp(-(float)(i % 400) * 0.01f);
    return 0.9f * decay * std::sin((float)i * 0.21f);
}
} // namespace

TEST(TraceRaster, DrawsWhatTheFrameworkDrawsForTheZigzag)
{
    struct Case
    {
        const char* name;
        float (*signal)(int);
        int samplesPerColumn;
    };
    const Case cases[] = {
        {"dense noise", noise, 200}, {"noise, 3 per column", noise, 3},
        {"slow wave", slowWave, 2},  {"slow wave, dense", slowWave, 40},
        {"bursts", bursts, 6},       {"bursts, dense", bursts, 60},
    };
    for (const auto& c : cases)
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            std::vector<float> first, second;
            columnsOf(c.signal, c.samplesPerColumn, first, second);
            const auto expected = drawnAsPath(first, second, scale);
            auto actual = blankPicture(scale);
            Raster(first, second, scale).paint(actual, scale, 0, width);

            // Coverage is measured at 8 positions across each pixel where the framework measures
            // in 256ths: edges land within a level or two, the odd sharp tip a little further.
            const auto d = compare(expected, actual);
            EXPECT_LT(d.mean, 1.0);
            EXPECT_LE(d.largest, 48);
            EXPECT_LE(d.above24, expected.getWidth() * expected.getHeight() / 1000);
        }
}

TEST(TraceRaster, ATraceDrawnInPartsIsTheTraceDrawnWhole)
{
    // As the scope redraws strips: each part's columns cleared, then drawn, the trace on either
    // side giving the joints at the part's edges. At scale 1.5 neighbouring parts share a pixel.
    std::vector<float> first, second;
    columnsOf(bursts, 9, first, second);
    const int edges[] = {0, 37, 38, 90, 141, width};
    for (const float scale : {1.0f, 1.5f})
    {
        SCOPED_TRACE(scale);
        Raster raster(first, second, scale);
        auto whole = blankPicture(scale);
        raster.paint(whole, scale, 0, width);
        auto parts = blankPicture(scale);
        for (size_t i = 0; i + 1 < std::size(edges); ++i)
        {
            const int left = (int)std::floor((float)edges[i] * scale);
            const int right = (int)std::ceil((float)edges[i + 1] * scale);
            parts.clear({left, 0, right - left, parts.getHeight()}, background);
            raster.paint(parts, scale, edges[i], edges[i + 1]);
        }
        EXPECT_EQ(compare(whole, parts).largest, 0);
    }
}

TEST(TraceRaster, PaintingAllocatesNothing)
{
    std::vector<float> first, second;
    columnsOf(noise, 100, first, second);
    Raster raster(first, second, 2.0f);
    auto image = blankPicture(2.0f);
    alloc_counter::start();
    raster.paint(image, 2.0f, 0, width);
    EXPECT_EQ(alloc_counter::stop(), 0u);
}
