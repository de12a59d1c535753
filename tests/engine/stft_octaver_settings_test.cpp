/*
 * Checks that the octaver settings survive a save to a value tree and a load back. It also checks
 * that a later load keeps fields whose keys are missing or not numbers, and clamps the depth
 * multiplier. The last test checks that the L/R link copies the left offset to the right.
 */
#include "basics/keys.h"
#include "engine/fir_octaver.h"
#include <gtest/gtest.h>

TEST(StftOctaverSettings, NodeRoundTripsAndMissingKeysKeepTheirValues)
{
    FIR_OCTAVER a;
    a.firOn = false;
    a.generalL = 45.0f;
    a.generalR = -30.0f;
    a.depthMult = 12.0f;
    a.invertL = true;
    a.lrLink = false;
    a.octaverOn = true;
    a.octaveLevel = 0.25f;
    a.baseLevel = 0.75f;
    juce::ValueTree node(KEYS::phase);
    a.save(node, nullptr);

    FIR_OCTAVER b;
    b.load(node);
    EXPECT_FALSE(b.firOn);
    EXPECT_FLOAT_EQ(b.generalL, 45.0f);
    EXPECT_FLOAT_EQ(b.generalR, -30.0f);
    EXPECT_FLOAT_EQ(b.depthMult, 12.0f);
    EXPECT_TRUE(b.invertL);
    // invertR was never set on a, so it must come back false, not take invertL's value.
    EXPECT_FALSE(b.invertR);
    EXPECT_FALSE(b.lrLink);
    EXPECT_TRUE(b.octaverOn);
    EXPECT_FLOAT_EQ(b.octaveLevel, 0.25f);
    EXPECT_FLOAT_EQ(b.baseLevel, 0.75f);

    // A second load goes into an object that already holds non-default values. The fields the load
    // leaves alone show its refusals.
    node.removeProperty(KEYS::octaver_on, nullptr);
    node.setProperty(KEYS::general_L, std::nan(""), nullptr);
    node.setProperty(KEYS::depth_mult, 1.0e9, nullptr);
    FIR_OCTAVER c;
    c.octaverOn = true;
    c.generalL = 10.0f;
    c.load(node);
    EXPECT_TRUE(c.octaverOn) << "a missing key leaves the octaver as it was";
    EXPECT_FLOAT_EQ(c.generalL, 10.0f) << "a non-number is refused";
    EXPECT_FLOAT_EQ(c.depthMult, 1000.0f) << "clamped into the menu's range";
}

TEST(StftOctaverSettings, LinkedOffsetsMoveTogether)
{
    FIR_OCTAVER s;
    s.setGeneralL(45.0f);
    EXPECT_FLOAT_EQ(s.generalR, 45.0f);
    s.setLink(false);
    s.setGeneralL(-20.0f);
    EXPECT_FLOAT_EQ(s.generalR, 45.0f);
    s.setLink(true);
    EXPECT_FLOAT_EQ(s.generalR, -20.0f);
}
