/*
 * Pins the stored key names, the sync-rate table and the fast pow2, log2 and exp approximations to
 * fixed literals. A renamed or reordered key array or sync entry fails here at once.
 */
#include "basics/constants.h"
#include <gtest/gtest.h>

TEST(Keys, ArraysHoldTheStoredNamesInIndexOrder)
{
    // ASSERT stops the test on a wrong size, so the indexed reads below never run on a shorter
    // array.
    ASSERT_EQ(KEYS::cv.size(), 7u);
    EXPECT_EQ(KEYS::cv[0].toString(), "cv_phase");
    EXPECT_EQ(KEYS::cv[6].toString(), "cv_lfo2");
    EXPECT_EQ(KEYS::sub_pgm[11].toString(), "sub_pgm_11");
    EXPECT_EQ(KEYS::pt[127].toString(), "pt_127");
    EXPECT_EQ(KEYS::lfo[1].toString(), "lfo_1");
    EXPECT_EQ(KEYS::mods[0].toString(), "MODS.VOL.AFFECTS");
    EXPECT_EQ(KEYS::mods[1].toString(), "MODS.VOL.vmin");
    EXPECT_EQ(KEYS::mods[29].toString(), "MODS.DRIVE.vmax");
    EXPECT_EQ(KEYS::In_gain_DB.toString(), "In_gain_DB");
}

TEST(Keys, SyncTableKeepsItsStoredValuesAndLabels)
{
    ASSERT_EQ(syncRateNames.size(), kestrun_limits::syncRateCount);
    EXPECT_FLOAT_EQ(getSyncValue(1), 0.016666f);
    EXPECT_FLOAT_EQ(getSyncValue(15), 5.3333f);
    EXPECT_FLOAT_EQ(getSyncValue(10), 1.0f);
    EXPECT_EQ(defaultSyncIndex, 10);
    // findSyncBeatIndex and defaultSyncIndex must agree on entry 10, the one getSyncValue gives as
    // exactly 1.0.
    EXPECT_EQ(findSyncBeatIndex(), 10);
    EXPECT_EQ(syncRateNames[13], "2/3 ");
    EXPECT_EQ(syncRateNames[15], "1.5 ");
    EXPECT_EQ(syncRateNames[11], "1/3");
    EXPECT_EQ(syncRateNames[14], "bar");
    EXPECT_TRUE(legalNameChars.endsWith(" "));
}

TEST(FastApproximations, MatchTheirPublishedValues)
{
    struct Row
    {
        const char* name;
        float got, expected;
    } rows[] = {
        {"pow2(3)", fastPow2(3.0f), 8.0f},
        {"pow2(0.5)", fastPow2(0.5f), 1.4142227f},
        {"log2(2)", fastLog2(2.0f), 0.9999976f},
        {"exp(1)", fastExp(1.0f), 2.7182922f},
        {"pow2(-200) clamps", fastPow2(-200.0f), fastPow2(-126.0f)},
    };
    // The tolerance is relative: for 8.0 it allows about 8e-6, and the clamp row compares against
    // fastPow2(-126) itself.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The approximations are pinned to a few ulps of their reference outputs.
        EXPECT_NEAR(row.got, row.expected, std::abs(row.expected) * 1e-6f);
    }
}
