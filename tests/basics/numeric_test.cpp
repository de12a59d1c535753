#include "basics/numeric.h"
#include <gtest/gtest.h>
#include <limits>

TEST(Numeric, ClampSafeSendsNaNToTheLowerBound)
{
    EXPECT_EQ(clampSafe(std::numeric_limits<float>::quiet_NaN(), 2.0f, 5.0f), 2.0f);
    EXPECT_EQ(clampSafe(9.0f, 2.0f, 5.0f), 5.0f);
}
