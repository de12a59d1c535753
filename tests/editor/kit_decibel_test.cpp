// The decibel entry: what a typed entry stores, and the dialog itself on a display.

#include "kit/decibel_entry.h"
#include "support/menu_driver.h"

#include <gtest/gtest.h>
#include <cmath>

// Checks the decibel entry, both as pure conversions and as a shown dialog. `gainForDecibelEntry`
// turns typed text into a linear gain, 10^(dB / 20), and gives no value for text it rejects;
// `gainFromDecibelEntry` falls back to the given gain in that case. `decibelEntryText` formats a
// gain as the text the dialog starts with. The display test opens the dialog with
// `askDecibelValue`, types into it, closes it with a button result, and checks what the callback
// receives.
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
    // 20 * log10(0.25) = -12.0412, which is printed with four decimals; whole values such as 0 and
    // 20 print without decimals.
    EXPECT_EQ(decibelEntryText(0.25f), "-12.0412");
    EXPECT_EQ(decibelEntryText(10.0f), "20");
}

// Button 1 with a usable entry stores its gain. Button 0, or any unusable entry, reports `stored`
// false and gives back the starting gain of 0.25.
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
    juce::Component owner;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.typed) + " button " + juce::String(row.button));
        bool closed = false, stored = false;
        float gain = -1.0f;
        askDecibelValue("Volume", "Enter dB value:", 0.25f, owner, nullptr,
                        [&](bool wasStored, float newGain)
                        {
                            closed = true;
                            stored = wasStored;
                            gain = newGain;
                        });
        // The dialog is up once the call has returned: type and press a button.
        auto* w = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(w, nullptr);
        // The dialog opens with the starting gain of 0.25 shown as -12.0412 dB, in the text editor
        // named "text".
        EXPECT_EQ(w->getTextEditorContents("text"), "-12.0412");
        w->getTextEditor("text")->setText(row.typed);
        // Ends the modal dialog with the row's button as its result. The callback comes later, so
        // the loop below pumps messages until it has run.
        w->exitModalState(row.button);
        EXPECT_TRUE(menu_driver::runUntil([&closed] { return closed; }));
        EXPECT_EQ(stored, row.stored);
        EXPECT_NEAR(gain, row.gain, 1e-5f);
        // No modal component is left behind for the next row.
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
    }
}
