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
} // namespace
