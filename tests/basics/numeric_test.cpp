/*
 * Checks that clampSafe and clamp01 send NaN to the lower bound instead of passing it on, and
 * clamp everything else into range.
 */
#include "basics/numeric.h"
#include <gtest/gtest.h>
#include <limits>

TEST(Numeric, ClampSafeSendsNaNToTheLowerBound)
{
    EXPECT_EQ(clampSafe(std::numeric_limits<float>::quiet_NaN(), 2.0f, 5.0f), 2.0f);
    EXPECT_EQ(clampSafe(9.0f, 2.0f, 5.0f), 5.0f);
}

TEST(Numeric, Clamp01KeepsTheUnitRangeAndSendsNaNToZero)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double in, out;
    } rows[] = {{nan, 0.0},   {-inf, 0.0}, {-0.5, 0.0}, {0.0, 0.0},
                {0.25, 0.25}, {1.0, 1.0},  {1.5, 1.0},  {inf, 1.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(clamp01(row.in), row.out);
        // The same rows go through the float overload; every value here, the infinities and NaN
        // included, survives the conversion to float.
        EXPECT_EQ(clamp01((float)row.in), (float)row.out);
    }
}
