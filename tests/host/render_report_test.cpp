// The figures kestrun_host prints after a render: levels over the finite samples, a count of
// the others, decibel text and speed.

#include "render_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kestrun::host::test
{
namespace
{

// Each row fills channel 2 and leaves channel 1 silent. The expected decibel text is 20·log10 of
// the level over the finite samples only, and the row's count is the number of NaN and infinite
// samples left out.
TEST(RenderReport, LevelsCoverTheFiniteSamplesAndCountTheOthers)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        std::vector<float> samples;
        const char* peakText;
        const char* rmsText;
        juce::int64 nonFinite;
    };
    // Traced values: 0.5 gives -6.02. For the 0.5/0.25 square, RMS is
    // sqrt((0.25+0.0625+0.25+0.0625)/4) ≈ 0.395, which is -8.06. In the NaN row only ±0.25 are
    // finite, so peak and RMS are both -12.04 and the other three samples are counted.
    const std::vector<Row> rows{
        {"silence", {0.0f, 0.0f, 0.0f, 0.0f}, "-inf", "-inf", 0},
        {"half scale, constant", {0.5f, 0.5f, 0.5f, 0.5f}, "-6.02", "-6.02", 0},
        {"full-scale square", {1.0f, -1.0f, 1.0f, -1.0f}, "0.00", "0.00", 0},
        {"square of 0.5 with 0.25 between", {0.5f, 0.25f, -0.5f, -0.25f}, "-6.02", "-8.06", 0},
        {"quarter scale around NaN and infinities",
         {0.25f, nan, -inf, -0.25f, inf},
         "-12.04",
         "-12.04",
         3},
        {"nothing finite", {nan, nan}, "-inf", "-inf", 2},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        juce::AudioBuffer<float> audio(2, (int)row.samples.size());
        audio.clear();
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(1, i, row.samples[(size_t)i]);

        const auto silent = measureChannel(audio, 0);
        EXPECT_EQ(silent.peak, 0.0);
        EXPECT_EQ(silent.nonFinite, 0);
        const auto levels = measureChannel(audio, 1);
        EXPECT_EQ(decibelsText(levels.peak), juce::String(row.peakText));
        EXPECT_EQ(decibelsText(levels.rms), juce::String(row.rmsText));
        EXPECT_EQ(levels.nonFinite, row.nonFinite);
        // Channel 1 holds only zeros, so the whole-buffer count must equal the row's count.
        EXPECT_EQ(countNonFinite(audio), row.nonFinite);

        const auto lines = levelLines(audio);
        ASSERT_EQ(lines.size(), 2);
        // The silent channel prints "-inf" for both figures, padded to the same width as a number.
        EXPECT_EQ(lines[0], "  ch 1  peak    -inf dBFS  RMS    -inf dBFS");
        EXPECT_TRUE(lines[1].startsWith("  ch 2  peak ")) << lines[1];
        EXPECT_TRUE(lines[1].contains(juce::String(row.peakText) + " dBFS  RMS ")) << lines[1];
    }
}

TEST(RenderReport, SpeedIsAudioTimeOverWallTime)
{
    // Speed is audio seconds divided by wall seconds, e.g. 3.0 / 0.5 = 6.0x.
    EXPECT_EQ(speedText(3.0, 0.5), juce::String("3.000 s of audio in 0.50 s: 6.0x real time"));
    EXPECT_EQ(speedText(0.75, 1.5), juce::String("0.750 s of audio in 1.50 s: 0.5x real time"));
    // A wall time of zero prints "-" in place of a ratio, with no division.
    EXPECT_EQ(speedText(1.0, 0.0), juce::String("1.000 s of audio in 0.00 s: - real time"));
}

} // namespace
} // namespace kestrun::host::test
