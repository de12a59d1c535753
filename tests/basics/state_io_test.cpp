/*
 * Checks that stateio::readFloat and readChoice take a stored property only when it reads as a
 * finite number, clamp it into range, and otherwise return false and leave the caller's value
 * untouched.
 */
#include "basics/keys.h"
#include "basics/state_io.h"
#include <gtest/gtest.h>
#include <limits>

// Stored trees come back from hosts and files as text or as typed values; both must be judged
// the same way.
TEST(StateRead, RefusesWhatIsNotAFiniteNumberAndClampsTheRest)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        juce::var stored;
        bool accepted;
        float expected;
    } rows[] = {
        {"in range", 0.25, true, 0.25f},
        {"text number", "0.5", true, 0.5f},
        {"above range", 7.0, true, 1.0f},
        {"below range", -3.0, true, -1.0f},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), false, 0.1f},
        {"infinity", inf, false, 0.1f},
        {"text NaN", "nan", false, 0.1f},
        {"text inf", "inf", false, 0.1f},
        {"garbage text", "abc", false, 0.1f},
        {"trailing garbage", "0.5x", false, 0.1f},
        {"empty text", "", false, 0.1f},
        {"huge text", "1e400", false, 0.1f},
    };
    // Each row gets a fresh node and starts value at 0.1, so a refused read shows as 0.1 left in
    // place; "1e400" lies past the largest double and is refused along with the infinities.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        juce::ValueTree node("n");
        node.setProperty(KEYS::cutoff_fader, row.stored, nullptr);
        float value = 0.1f;
        EXPECT_EQ(stateio::readFloat(node, KEYS::cutoff_fader, value, -1.0f, 1.0f), row.accepted);
        EXPECT_FLOAT_EQ(value, row.expected);
    }
}

TEST(StateRead, MissingKeyOrNodeLeavesTheSettingAlone)
{
    int choice = 3;
    // A node without the key and an invalid ValueTree both return false and keep choice at 3.
    EXPECT_FALSE(stateio::readChoice(juce::ValueTree("n"), KEYS::SYNC_CHOICE, choice,
                                     kestrun_limits::syncRateCount));
    EXPECT_FALSE(stateio::readChoice(juce::ValueTree(), KEYS::SYNC_CHOICE, choice,
                                     kestrun_limits::syncRateCount));
    EXPECT_EQ(choice, 3);
}

TEST(StateRead, ChoicesStayInsideTheirTable)
{
    juce::ValueTree node("n");
    int choice = 3;
    // 99 lies past the table, so the read succeeds but clamps to the last index, syncRateCount -
    // 1; -5 clamps to 0.
    node.setProperty(KEYS::SYNC_CHOICE, 99, nullptr);
    EXPECT_TRUE(
        stateio::readChoice(node, KEYS::SYNC_CHOICE, choice, kestrun_limits::syncRateCount));
    EXPECT_EQ(choice, kestrun_limits::syncRateCount - 1);
    node.setProperty(KEYS::SYNC_CHOICE, -5, nullptr);
    EXPECT_TRUE(
        stateio::readChoice(node, KEYS::SYNC_CHOICE, choice, kestrun_limits::syncRateCount));
    EXPECT_EQ(choice, 0);
}
