#pragma once
// Checks over runs of thousands of samples that fail once, not once per sample: the failure
// names the first sample that is off, what it is and what it should be, and how many are off.

#include <gtest/gtest.h>
#include <cmath>

namespace sample_checks
{

// `isRight(i)` says whether sample i is right; `describe(i)` says what it is and should be.
template <typename IsRight, typename Describe>
testing::AssertionResult everySample(int count, IsRight isRight, Describe describe)
{
    int wrong = 0, first = -1;
    for (int i = 0; i < count; ++i)
        if (!isRight(i))
        {
            if (first < 0)
                first = i;
            ++wrong;
        }
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << wrong << " of " << count << " samples are off; the first is sample " << first << ": "
           << describe(first);
}

// Within four units in the last place, as EXPECT_FLOAT_EQ compares.
inline bool almostEqual(float a, float b)
{
    return testing::internal::FloatingPoint<float>(a).AlmostEquals(
        testing::internal::FloatingPoint<float>(b));
}

// Every sample equals `expected` (within four units in the last place).
inline testing::AssertionResult allEqualTo(const float* samples, int count, float expected)
{
    return everySample(
        count, [&](int i) { return almostEqual(samples[i], expected); },
        [&](int i) { return testing::Message() << samples[i] << ", not " << expected; });
}

// Sample for sample within `tolerance` of `expected` (0: exactly equal).
inline testing::AssertionResult sameSamples(const float* samples, const float* expected, int count,
                                            float tolerance = 0.0f)
{
    return everySample(
        count,
        [&](int i)
        { return samples[i] == expected[i] || std::abs(samples[i] - expected[i]) <= tolerance; },
        [&](int i)
        {
            return testing::Message()
                   << samples[i] << ", not " << expected[i] << " (tolerance " << tolerance << ")";
        });
}

} // namespace sample_checks
