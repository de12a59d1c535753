// The decibel entry: what a typed entry stores, and the dialog itself on a display.

#include "kit/decibel_entry.h"

#include <gtest/gtest.h>
#include <cmath>

TEST(KitDecibelEntry, TypedEntriesAndTheFirstText)
{
    struct ROW
    {
        const char* typed;
        bool usable;
        float gain;
    };
    const ROW rows[] = {
        {"0", true, 1.0f},       {"-6", true, 0.501187f}, {" 20 ", true, 10.0f},
        {"", true, 1.0f},        {"-inf", false, 0.0f},   {"nan", false, 0.0f},
        {"inf", false, 0.0f},    {"1e999", false, 0.0f},  {"800", false, 0.0f},
        {"-1e999", false, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.typed);
        const auto gain = gainForDecibelEntry(row.typed);
        ASSERT_EQ(gain.has_value(), row.usable);
        if (gain)
            EXPECT_NEAR(*gain, row.gain, 1e-5f);
        else
            EXPECT_EQ(gainFromDecibelEntry(row.typed, 0.3f), 0.3f) << "an unusable entry keeps it";
    }
    EXPECT_EQ(decibelEntryText(1.0f), "0");
    EXPECT_EQ(decibelEntryText(0.25f), "-12.0412");
    EXPECT_EQ(decibelEntryText(10.0f), "20");
}

namespace
{
// Waits in the dialog's own modal loop until it is up, then types and presses a button.
void answerDialog(const juce::String& typed, int button, juce::String* firstText,
                  int triesLeft = 200)
{
    juce::Timer::callAfterDelay(10,
                                [=]
                                {
                                    auto* w = dynamic_cast<juce::AlertWindow*>(
                                        juce::Component::getCurrentlyModalComponent());
                                    if (w == nullptr)
                                    {
                                        if (triesLeft > 0)
                                            answerDialog(typed, button, firstText, triesLeft - 1);
                                        return;
                                    }
                                    *firstText = w->getTextEditorContents("text");
                                    w->getTextEditor("text")->setText(typed);
                                    w->exitModalState(button);
                                });
}
} // namespace

TEST(KitDecibelDialogDisplay, OkStoresAUsableEntryAndAnythingElseKeepsTheGain)
{
    struct ROW
    {
        const char* typed;
        int button;
        bool stored;
        float gain;
    };
    const ROW rows[] = {
        {"-6", 1, true, 0.501187f},
        {"nan", 1, false, 0.25f},
        {"1e999", 1, false, 0.25f},
        {"-6", 0, false, 0.25f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.typed) + " button " + juce::String(row.button));
        float gain = 0.25f;
        juce::String firstText;
        answerDialog(row.typed, row.button, &firstText);
        EXPECT_EQ(askDecibelValue("Volume", "Enter dB value:", &gain, nullptr), row.stored);
        EXPECT_EQ(firstText, "-12.0412");
        EXPECT_NEAR(gain, row.gain, 1e-5f);
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
    }
}
