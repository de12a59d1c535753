// Kit sliders: mappings, drag, wheel, right click, typed entry, and the bar, over plain, atomic
// and accessor bindings.

#include "kit/zub_sliders.h"
#include "support/gui_events.h"
#include "support/kit_bindings.h"
#include "support/kit_pixels.h"
#include "tools/host/message_loop.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
// Button states for the mouse helpers; a right-button press resets a slider to its default, as the
// tests below check.
const juce::ModifierKeys leftButton = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys rightButton = juce::ModifierKeys::rightButtonModifier;
// Left button with Ctrl held is the fine drag, ten times slower than a plain one, so 200 px cover
// a tenth of the range.
const juce::ModifierKeys ctrlDrag =
    juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

// Drags from the middle of the item by dy pixels (negative: upwards) in one move.
void dragBy(juce::Component& c, float dy, juce::ModifierKeys mods = leftButton)
{
    // Presses in these tests start at this point inside a 150 by 25 slider; the drags below only
    // change its vertical position.
    const juce::Point<float> from{60.0f, 12.0f};
    gui_events::down(c, from, mods);
    gui_events::drag(c, from, from.translated(0.0f, dy), mods);
    // The release carries the modifiers without any button, as a real mouse-up does, so the slider
    // sees the button let go.
    gui_events::up(c, from, from.translated(0.0f, dy), mods.withoutMouseButtons());
}

// Types into the field as a user would: opened by a double click, all selected, then replaced.
void type(zub_slider_base& s, const juce::String& typed, bool commit)
{
    s.openEntry();
    message_loop::runFor(5); // the field settles its text asynchronously
    // Before anything is typed, the field must show the slider's current text, so each row starts
    // from what a user would see.
    EXPECT_EQ(s.editor.getText(), s.valueText);
    s.editor.selectAll();
    s.editor.insertTextAtCaret(typed); // goes through the field's character filter
    // Return commits and Escape cancels; the loop after this polls the message loop up to 100
    // times until the field hides, so one row's field is closed before the next opens.
    s.editor.keyPressed(
        juce::KeyPress(commit ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
    // Return and Escape arrive as posted messages; both close the field.
    for (int i = 0; i < 100 && s.editor.isVisible(); ++i)
        message_loop::runFor(2);
}
} // namespace

TEST(KitSliderMapping, ProportionIsWithinZeroToOneForAnyValue)
{
    float bound = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct ROW
    {
        const char* name;
        float min, max;
        bool log, cubic;
        float v, expected;
    };
    // Each row gives a range, the mapping switches, a value and its expected proportion: 1 in 0..4
    // is 0.25, and 0 in -1..1 under the cubic mapping is 0.5. Values out of range, NaN, infinite,
    // or at or below zero on a log scale land on 0 or 1, and an empty range gives 0.
    const ROW rows[] = {
        {"linear middle", 0.0f, 4.0f, false, false, 1.0f, 0.25f},
        {"linear below", 0.0f, 4.0f, false, false, -3.0f, 0.0f},
        {"linear above", 0.0f, 4.0f, false, false, 9.0f, 1.0f},
        {"linear nan", 0.0f, 4.0f, false, false, nan, 0.0f},
        {"linear empty range", 2.0f, 2.0f, false, false, 2.0f, 0.0f},
        {"cubic centre", -1.0f, 1.0f, false, true, 0.0f, 0.5f},
        {"cubic above", -1.0f, 1.0f, false, true, 5.0f, 1.0f},
        {"log top", 20.0f, 20000.0f, true, false, 20000.0f, 1.0f},
        {"log zero", 20.0f, 20000.0f, true, false, 0.0f, 0.0f},
        {"log negative", 20.0f, 20000.0f, true, false, -1.0f, 0.0f},
        {"log below min", 20.0f, 20000.0f, true, false, 2.0f, 0.0f},
        {"log infinite", 20.0f, 20000.0f, true, false, inf, 1.0f},
        {"log from zero min", 0.0f, 1.0f, true, false, 1.0f, 1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        zub_slider s("S", &bound, row.min, row.max, row.min, row.log, nullptr);
        s.cubic = row.cubic;
        EXPECT_NEAR(s.valueToProportion(row.v), row.expected, 1e-3);
        // The reverse mapping must clamp as well: proportions outside 0..1, and NaN, still give a
        // value within min..max.
        for (const float p : {-1.0f, 0.0f, 0.3f, 0.999f, 1.0f, 2.0f, nan})
        {
            const float v = s.proportionToValue(p);
            EXPECT_GE(v, row.min);
            EXPECT_LE(v, row.max);
        }
    }
}

TEST(KitSliderMapping, LogIntegerSliderStaysWithinItsRange)
{
    int bound = 1;
    struct ROW
    {
        int min, max;
    };
    for (const auto row : {ROW{1, 65536}, ROW{1, 2}, ROW{3, 3}, ROW{1, 32}})
    {
        SCOPED_TRACE(juce::String(row.min) + ".." + juce::String(row.max));
        zub_sliderInt s("I", &bound, row.min, row.max, row.min, true, nullptr);
        int previous = row.min;
        // 1001 evenly spaced proportions must give values that stay in range and never decrease;
        // the 3..3 row has only one possible value and 1..2 only two.
        for (int step = 0; step <= 1000; ++step)
        {
            const int v = s.proportionToValue((float)step / 1000.0f);
            ASSERT_GE(v, row.min);
            ASSERT_LE(v, row.max);
            ASSERT_GE(v, previous) << "monotonic";
            previous = v;
        }
        // The top proportion reaches the maximum exactly, not one below it.
        EXPECT_EQ(s.proportionToValue(1.0f), row.max);
        for (const int v : {-5, 0, row.max * 4})
        {
            const float p = s.valueToProportion(v);
            EXPECT_GE(p, 0.0f);
            EXPECT_LE(p, 1.0f);
        }
    }
}

// Each slider test runs once for every binding kind in KIT_BINDING_KINDS, so the same behaviour
// must hold however the value is stored.
class KitSliders : public ::testing::TestWithParam<BIND_KIND>
{
};

TEST_P(KitSliders, DragsTwoHundredPixelsForTheWholeRangeAndTenfoldSlowerWithCtrl)
{
    BOUND_SETTING<float> value(GetParam(), 0.0f);
    int calls = 0;
    zub_slider s("Gain", value.binding(), 0.0f, 1.0f, 0.5f, false, [&] { ++calls; });
    s.setSize(150, 25);

    // 200 px up span the whole 0..1 range, so from 0 the drag reaches exactly 1 and notifies once.
    dragBy(s, -200.0f);
    EXPECT_FLOAT_EQ(value.read(), 1.0f);
    EXPECT_FLOAT_EQ(s.proportion, 1.0f);
    EXPECT_EQ(calls, 1);

    value.write(0.0f);
    // The value was changed outside the slider, so refresh rereads it before the next drag starts
    // from 0.
    s.refresh();
    dragBy(s, -200.0f, ctrlDrag);
    // With Ctrl the same 200 px give a tenth of the range, 0.1.
    EXPECT_NEAR(value.read(), 0.1f, 1e-6);
    // A drag far past the bottom holds at the minimum.
    dragBy(s, 5000.0f);
    EXPECT_FLOAT_EQ(value.read(), 0.0f) << "held at the bottom";
}

TEST_P(KitSliders, NotifyOnReleaseWaitsForTheReleaseButWheelAndRightClickNotifyAtOnce)
{
    BOUND_SETTING<float> value(GetParam(), 0.2f);
    int calls = 0;
    zub_slider s("Gain", value.binding(), 0.0f, 1.0f, 0.5f, false, [&] { ++calls; });
    s.notifyOnRelease = true;
    s.setSize(150, 25);

    const juce::Point<float> from{60.0f, 12.0f};
    gui_events::down(s, from);
    // Each position is measured from the press point, not from the previous drag: the last one, 30
    // px up at 0.005 per px, takes 0.2 to 0.35.
    for (const float dy : {-10.0f, -20.0f, -30.0f})
        gui_events::drag(s, from, from.translated(0.0f, dy));
    // With notifyOnRelease the value is written during the drag, but the callback waits for the
    // release.
    EXPECT_EQ(calls, 0);
    EXPECT_NEAR(value.read(), 0.35f, 1e-5);
    gui_events::up(s, from, from.translated(0.0f, -30.0f), {});
    EXPECT_EQ(calls, 1);

    // Each wheel step of 1.0 adds 0.01 here and notifies at once, despite notifyOnRelease.
    gui_events::wheel(s, from, 1.0f);
    gui_events::wheel(s, from, 1.0f);
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(value.read(), 0.37f, 1e-5);

    gui_events::down(s, from, rightButton);
    EXPECT_FLOAT_EQ(value.read(), 0.5f);
    EXPECT_EQ(calls, 4) << "a right click resets and notifies at once";
}

TEST_P(KitSliders, TypedEntriesAreClampedAndEscapeKeepsTheValue)
{
    BOUND_SETTING<float> value(GetParam(), 3.0f);
    int calls = 0;
    zub_slider s("Amount", value.binding(), -1.0f, 10.0f, 0.0f, false, [&] { ++calls; });
    s.setSize(150, 25);
    struct ROW
    {
        const char* typed;
        float stored;
    };
    // The field takes at most five characters of "0123456789.-"; anything else is dropped.
    const ROW rows[] = {{"99999", 10.0f}, {"-", 0.0f},    {"....", 0.0f},
                        {"-7", -1.0f},    {"2.5x", 2.5f}, {"abc", 0.0f}};
    // Each row restarts at 3 and commits. Text beyond the range is clamped (99999 to 10, -7 to
    // -1), characters the filter drops vanish (2.5x becomes 2.5), and what cannot be parsed ("-",
    // "....", "abc") stores 0.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.typed);
        value.write(3.0f);
        type(s, row.typed, true);
        EXPECT_FLOAT_EQ(value.read(), row.stored);
        EXPECT_FALSE(s.editor.isVisible());
    }
    // Every commit notifies, even one that stores a clamped or zero value.
    EXPECT_EQ(calls, (int)std::size(rows));

    value.write(3.0f);
    s.refresh();
    // Escape closes the field without storing 7 and without notifying.
    type(s, "7", false);
    EXPECT_FLOAT_EQ(value.read(), 3.0f);
    EXPECT_FALSE(s.editor.isVisible());
    EXPECT_EQ(calls, (int)std::size(rows));
}

TEST_P(KitSliders, TiltShowsAndTakesDecibels)
{
    // The binding holds a log2 gain that the slider shows and takes in decibels, so 1 shows as
    // 6.02 dB (20 times log10 of 2).
    BOUND_SETTING<float> log2Gain(GetParam(), 1.0f);
    zub_slider_Tilt s("Tilt", log2Gain.binding(), -4.0f, 4.0f, 0.0f, true, nullptr);
    s.setSize(150, 25);
    EXPECT_EQ(s.valueText, "6.02 dB");
    EXPECT_FALSE(s.logarithmic) << "the tilt maps linearly whatever it is given";

    type(s, "-6.02", true);
    EXPECT_NEAR(log2Gain.read(), -1.0f, 1e-3);
    EXPECT_EQ(s.valueText, "-6.02 dB");
    // A typed 99999 dB clamps to the top of the log2 range, 4.
    type(s, "99999", true);
    EXPECT_FLOAT_EQ(log2Gain.read(), 4.0f);
}

TEST_P(KitSliders, IntegerWheelTruncatesTowardZeroAndStaysInRange)
{
    BOUND_SETTING<int> stack(GetParam(), 4);
    int calls = 0;
    zub_sliderInt s("Stack", stack.binding(), 1, 32, 4, false, [&] { ++calls; });
    s.setSize(150, 25);
    const juce::Point<float> at{60.0f, 12.0f};
    const juce::ModifierKeys ctrl = juce::ModifierKeys::ctrlModifier;

    // With Ctrl a wheel step moves 0.1: 4 becomes 4.1 and truncates to 4, then 4 minus 0.1 is 3.9
    // and truncates to 3.
    gui_events::wheel(s, at, 1.0f, ctrl);
    EXPECT_EQ(stack.read(), 4) << "4.1 truncates back to 4";
    gui_events::wheel(s, at, -1.0f, ctrl);
    EXPECT_EQ(stack.read(), 3) << "3.9 truncates to 3";
    // The wheel notifies on every step, including the one that left the value at 4.
    EXPECT_EQ(calls, 2);
}

TEST_P(KitSliders, IntegerDragNotifiesOnlyWhenTheNumberChanges)
{
    BOUND_SETTING<int> stack(GetParam(), 4);
    int calls = 0;
    zub_sliderInt s("Stack", stack.binding(), 1, 32, 4, false, [&] { ++calls; });
    s.setSize(150, 25);
    const juce::Point<float> from{60.0f, 12.0f};
    gui_events::down(s, from);
    // The whole range of 31 takes 200 px, so one pixel moves about 0.16, which truncates back to 4
    // and does not notify.
    gui_events::drag(s, from, from.translated(0.0f, -1.0f));
    EXPECT_EQ(calls, 0) << "half a step up keeps 4";
    // Measured from the press point and clamped at 32; only this change notifies.
    gui_events::drag(s, from, from.translated(0.0f, -200.0f));
    EXPECT_EQ(stack.read(), 32);
    EXPECT_EQ(calls, 1);
    gui_events::up(s, from, from.translated(0.0f, -200.0f), {});

    gui_events::down(s, from, rightButton);
    EXPECT_EQ(stack.read(), 4);
    EXPECT_EQ(calls, 2);
}

INSTANTIATE_TEST_SUITE_P(Bindings, KitSliders, KIT_BINDING_KINDS);

TEST(KitSliderInt, DisplayOffsetIsShownAndTyped)
{
    int latency = 1;
    zub_sliderInt s("Input latency", &latency, 1, 65536, 1, true, nullptr);
    // The shown number is the stored one minus displayOffset, so a stored 1 shows as 0.
    s.displayOffset = 1;
    s.refresh();
    EXPECT_EQ(s.valueText, "0");

    // What is typed is what is shown: 10 shown means 11 stored.
    type(s, "10", true);
    EXPECT_EQ(latency, 11);
    EXPECT_EQ(s.valueText, "10");
    // Texts that cannot be parsed, or that fall below the shown minimum, end at the stored
    // minimum, 1.
    for (const char* typed : {"-", "....", "-5"})
    {
        SCOPED_TRACE(typed);
        type(s, typed, true);
        EXPECT_EQ(latency, 1);
    }
    type(s, "99999", true);
    EXPECT_EQ(latency, 65536);
}

TEST(KitSliderLook, BarFollowsTheProportionFromTheLeftOrFromTheCentre)
{
    float v = 0.75f;
    zub_slider s("Pan", &v, 0.0f, 1.0f, 0.5f, false, nullptr);
    // At width 216 the bar area starts at x 8 and is 200 wide; 0.75 fills 150 of it from the left
    // edge.
    s.setSize(216, 25); // area (8, 2, 200, 21)
    EXPECT_EQ(s.bar, juce::Rectangle<int>(8, 2, 150, 21));

    s.bipolar = true;
    s.refresh();
    // A bipolar bar starts at the centre, x 108: 0.75 reaches 50 to the right, and 0.25 reaches 50
    // to the left, from 58 to 108.
    EXPECT_EQ(s.bar, juce::Rectangle<int>(108, 2, 50, 21));
    v = 0.25f;
    s.refresh();
    EXPECT_EQ(s.bar, juce::Rectangle<int>(58, 2, 50, 21));
}

TEST(KitSliderLook, InactiveSliderIsVeiledButStillEditable)
{
    float v = 0.5f;
    bool active = true;
    zub_slider s("Level", &v, 0.0f, 1.0f, 0.5f, false, nullptr);
    // The flag is read through the pointer, so changing the bool alone changes the next paint.
    s.activeFlag = &active;
    s.setSize(150, 25);
    const auto lit = kit_pixels::paint(s);
    active = false;
    EXPECT_FALSE(kit_pixels::same(kit_pixels::paint(s), lit));
    // activeInverted flips the flag's meaning, so false now counts as active and paints as lit.
    s.activeInverted = true;
    EXPECT_TRUE(kit_pixels::same(kit_pixels::paint(s), lit));

    active = true; // inverted: now inactive
    // Being inactive only veils the look: the wheel still moves 0.5 to 0.51.
    gui_events::wheel(s, {60.0f, 12.0f}, 1.0f);
    EXPECT_NEAR(v, 0.51f, 1e-5);
}
