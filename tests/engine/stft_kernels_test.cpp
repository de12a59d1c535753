#include "engine/stft_kernels.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The shaping pass against each bin worked out one by one, in the order the pass promises: the
// vector paths must give the same bits for every combination of rotation, display rows and
// cross-mix, and for counts that leave a remainder after whole vectors.
TEST(StftKernels, ShapingMatchesThePerBinArithmeticBitForBit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int numBins : {1, 3, 4, 9, 1027})
        for (int flags = 0; flags < 8; ++flags)
        {
            const bool rotate = (flags & 1) != 0, rows = (flags & 2) != 0, mix = (flags & 4) != 0;
            const size_t n = (size_t)numBins;
            std::vector<float> bins(2 * n), gain(n), complexGain(2 * n), source(2 * n), corr(n);
            for (auto* v : {&bins, &gain, &complexGain, &source, &corr})
                for (auto& x : *v)
                    x = value(random);
            const float amount = 0.375f;
            std::vector<float> raw(2 * n, -9.0f), magnitude(n, -9.0f), outMagnitude(n, -9.0f);

            std::vector<float> expected(2 * n), expectedMagnitude(n), expectedOut(n);
            for (size_t k = 0; k < n; ++k)
            {
                const float re = bins[2 * k], im = bins[2 * k + 1];
                expectedMagnitude[k] = std::sqrt(re * re + im * im);
                expectedOut[k] = expectedMagnitude[k] * gain[k];
                float outRe = re * gain[k], outIm = im * gain[k];
                if (rotate)
                {
                    outRe = re * complexGain[2 * k] - im * complexGain[2 * k + 1];
                    outIm = re * complexGain[2 * k + 1] + im * complexGain[2 * k];
                }
                if (mix)
                {
                    const float l = amount * corr[k];
                    const float r = 1.0f - l;
                    outRe = r * outRe + l * source[2 * k];
                    outIm = r * outIm + l * source[2 * k + 1];
                }
                expected[2 * k] = outRe;
                expected[2 * k + 1] = outIm;
            }

            const std::vector<float> input = bins;
            stft_kernels::SHAPE s;
            s.bins = bins.data();
            s.gain = gain.data();
            s.complexGain = rotate ? complexGain.data() : nullptr;
            if (rows)
            {
                s.raw = raw.data();
                s.magnitude = magnitude.data();
                s.outMagnitude = outMagnitude.data();
            }
            if (mix)
            {
                s.mixSource = source.data();
                s.corr = corr.data();
                s.amount = amount;
            }
            s.numBins = numBins;
            stft_kernels::shape(s);

            SCOPED_TRACE(testing::Message() << "bins " << numBins << " rotate " << rotate
                                            << " rows " << rows << " mix " << mix);
            EXPECT_EQ(std::memcmp(bins.data(), expected.data(), sizeof(float) * 2 * n), 0);
            if (rows)
            {
                EXPECT_EQ(std::memcmp(raw.data(), input.data(), sizeof(float) * 2 * n), 0);
                EXPECT_EQ(
                    std::memcmp(magnitude.data(), expectedMagnitude.data(), sizeof(float) * n), 0);
                EXPECT_EQ(std::memcmp(outMagnitude.data(), expectedOut.data(), sizeof(float) * n),
                          0);
            }
            else
                EXPECT_EQ(raw[0], -9.0f);
        }
}
// The target's one pass (cross-mix, then the octave blended in) gives the bits of the two
// passes it replaces, and the blend may write into either of its inputs.
TEST(StftKernels, CrossMixAndBlendMatchTheSeparatePassesBitForBit)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int numBins : {1, 3, 4, 9, 1027})
    {
        SCOPED_TRACE(testing::Message() << "bins " << numBins);
        const size_t n = (size_t)numBins;
        std::vector<float> target(2 * n), source(2 * n), corr(n), octave(2 * n);
        for (auto* v : {&target, &source, &corr, &octave})
            for (auto& x : *v)
                x = value(random);
        const float amount = 0.625f, gain = 0.75f, octaveGain = 0.3f;

        std::vector<float> twoPasses = target;
        stft_kernels::crossMix(twoPasses.data(), source.data(), corr.data(), amount, numBins);
        std::vector<float> intoBase = twoPasses, intoOctave = octave;
        stft_kernels::blend(twoPasses.data(), twoPasses.data(), gain, octave.data(), octaveGain,
                            (int)(2 * n));
        stft_kernels::blend(intoOctave.data(), intoBase.data(), gain, intoOctave.data(), octaveGain,
                            (int)(2 * n));
        EXPECT_EQ(std::memcmp(intoOctave.data(), twoPasses.data(), sizeof(float) * 2 * n), 0);

        std::vector<float> onePass = target;
        stft_kernels::crossMixAndBlend(onePass.data(), source.data(), corr.data(), amount, gain,
                                       octave.data(), octaveGain, numBins);
        EXPECT_EQ(std::memcmp(onePass.data(), twoPasses.data(), sizeof(float) * 2 * n), 0);
    }
}

// Windowing while claiming another buffer's lines gives the frame plain windowing gives, wrapped
// or not, with runs that leave a remainder after whole lines, and leaves the claimed bytes as
// they were whether they are fewer or more than the frame's lines.
TEST(StftKernels, WindowingWhileClaimingGivesThePlainFrameAndLeavesTheClaimedBytes)
{
    struct CASE
    {
        int ringLength, start, n, claimBytes;
    };
    const CASE cases[] = {
        {64, 0, 64, 4 * 64},      // no wrap, as many lines as blocks of 16
        {64, 40, 64, 64 * 64},    // wraps after 24 samples; more lines than the frame's
        {100, 93, 37, 64},        // wraps after 7; remainders on both sides; one line
        {1000, 999, 1000, 4000},  // wraps after 1; the claim not a whole number of lines
        {4096, 1234, 4096, 16452} // as the engine's bins: two floats per bin, one more bin
    };
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ring " << c.ringLength << " start " << c.start);
        std::vector<float> ring((size_t)c.ringLength), window((size_t)c.n);
        for (auto* v : {&ring, &window})
            for (auto& x : *v)
                x = value(random);
        std::vector<char> claimed((size_t)c.claimBytes);
        for (auto& b : claimed)
            b = (char)random();
        const std::vector<char> claimedBefore = claimed;
        std::vector<float> plain((size_t)c.n, -9.0f), claiming((size_t)c.n, -7.0f);
        stft_kernels::windowFrame(ring.data(), c.ringLength, c.start, window.data(), plain.data(),
                                  c.n);
        stft_kernels::windowFrame(ring.data(), c.ringLength, c.start, window.data(),
                                  claiming.data(), c.n, claimed.data(), c.claimBytes);
        EXPECT_EQ(std::memcmp(plain.data(), claiming.data(), sizeof(float) * (size_t)c.n), 0);
        EXPECT_EQ(plain[0], ring[(size_t)c.start] * window[0]);
        for (int i = 0; i < c.n; ++i)
            ASSERT_EQ(plain[(size_t)i],
                      ring[(size_t)((c.start + i) % c.ringLength)] * window[(size_t)i])
                << "sample " << i;
        EXPECT_TRUE(claimed == claimedBefore);
    }
}

// The overlap-add against each cell worked out one by one, with the frame wrapping past the
// ring's end: alone, mirrored into a second ring, chained with a next frame, and with the other
// channel added in the same pass (chained or not), which must give each channel the bits it
// gets when added on its own.
TEST(StftKernels, OverlapAddMatchesThePerCellArithmeticBitForBit)
{
    std::mt19937 random(13);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    constexpr int ringLength = 1100, n = 1024, start = 700;
    auto randomVector = [&](size_t size)
    {
        std::vector<float> v(size);
        for (auto& x : v)
            x = value(random);
        return v;
    };
    const auto weights = randomVector(n), nextWeights = randomVector(n);
    for (const bool mirrored : {false, true})
        for (const bool chained : {false, true})
            for (const bool stereo : {false, true})
            {
                if (mirrored && stereo)
                    continue;
                SCOPED_TRACE(testing::Message() << "mirrored " << mirrored << ", chained "
                                                << chained << ", stereo " << stereo);
                std::vector<float> ring[2] = {randomVector(ringLength), randomVector(ringLength)};
                const std::vector<float> frame[2] = {randomVector(n), randomVector(n)};
                const std::vector<float> next[2] = {randomVector(n), randomVector(n)};
                std::vector<float> mirror(ringLength, -9.0f);
                std::vector<float> expected[2] = {ring[0], ring[1]};
                for (int c = 0; c < (stereo ? 2 : 1); ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        float& cell = expected[c][(size_t)((start + i) % ringLength)];
                        cell = cell + frame[c][(size_t)i] * weights[(size_t)i];
                        if (chained)
                            cell = cell + next[c][(size_t)i] * nextWeights[(size_t)i];
                    }

                stft_kernels::OVERLAP_ADD o;
                o.ring = ring[0].data();
                o.ringLength = ringLength;
                o.start = start;
                o.frame = frame[0].data();
                o.weights = weights.data();
                if (chained)
                {
                    o.next = next[0].data();
                    o.nextWeights = nextWeights.data();
                }
                if (mirrored)
                    o.mirror = mirror.data();
                if (stereo)
                {
                    o.otherRing = ring[1].data();
                    o.otherFrame = frame[1].data();
                    o.otherNext = chained ? next[1].data() : nullptr;
                }
                o.n = n;
                stft_kernels::overlapAdd(o);
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(
                        std::memcmp(ring[c].data(), expected[c].data(), sizeof(float) * ringLength),
                        0)
                        << "channel " << c;
                if (mirrored)
                    for (int i = 0; i < n; ++i)
                    {
                        const size_t cell = (size_t)((start + i) % ringLength);
                        ASSERT_EQ(mirror[cell], expected[0][cell]) << "cell " << cell;
                    }
            }
}
} // namespace

// The vocoder's analysis angle of each bin against libm's double-precision atan2: every
// quadrant and axis, signed zeros, the diagonal and the edges of the reduction, huge and tiny
// parts. With nothing before it (last phase 0, no advance per hop, one bin per radian and hertz)
// a bin's frequency is its index plus its angle.
TEST(StftKernels, AnalysisAnglesAreWithinThreeTenMillionthsOfLibm)
{
    const float tanEighth = 0.41421356f;
    std::vector<std::pair<float, float>> cases{
        {1.0f, 0.0f},       {0.0f, 1.0f},         {-1.0f, 0.0f},      {0.0f, -1.0f},
        {0.0f, 0.0f},       {-0.0f, 0.0f},        {0.0f, -0.0f},      {1.0f, 1.0f},
        {-1.0f, 1.0f},      {-1.0f, -1.0f},       {1.0f, -1.0f},      {1.0f, tanEighth},
        {1.0f, 0.4142136f}, {1.0f, 0.4142135f},   {tanEighth, -1.0f}, {-3e38f, 2e38f},
        {1e-30f, -3e-30f},  {1.0f, 1e-30f},       {-1.0f, -1e-30f},   {1e-30f, 1.0f},
        {0.3f, 0.29999f},   {-0.70710677f, 0.7f}, {2.0f, -0.1f},      {-0.5f, -0.25f}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i)
        cases.emplace_back(u(rng), u(rng));
    const int n = (int)cases.size();
    std::vector<float> bins(2 * (size_t)n);
    for (int k = 0; k < n; ++k)
    {
        bins[2 * (size_t)k] = cases[(size_t)k].first;
        bins[2 * (size_t)k + 1] = cases[(size_t)k].second;
    }
    std::vector<float> magnitude((size_t)n, 1.0f);
    std::vector<double> last((size_t)n, 0.0), anaMagn((size_t)n), anaFreq((size_t)n);
    stft_kernels::ANALYSIS a;
    a.bins = bins.data();
    a.magnitude = magnitude.data();
    a.lastPhase = last.data();
    a.anaMagn = anaMagn.data();
    a.anaFreq = anaFreq.data();
    a.numBins = n;
    a.binHz = 1.0;
    a.phaseIncrement = 0.0;
    a.binsPerRadian = 1.0;
    stft_kernels::analyse(a);
    for (int k = 0; k < n; ++k)
    {
        const auto [re, im] = cases[(size_t)k];
        SCOPED_TRACE(testing::Message() << "re " << re << " im " << im);
        const double expected = std::atan2((double)im, (double)re);
        EXPECT_NEAR(last[(size_t)k], expected, 3e-7);
        EXPECT_EQ(std::signbit(last[(size_t)k]), std::signbit(expected));
        // An angle of pi or -pi is half a turn either way.
        const double angle = anaFreq[(size_t)k] - k;
        EXPECT_NEAR(std::abs(angle), std::abs(expected), 3e-7);
    }
}
