// Kit buttons, toggles and the combo box, over plain, atomic and accessor bindings.

#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_combobox.h"
#include "support/gui_events.h"
#include "support/kit_bindings.h"
#include "support/kit_pixels.h"

#include <gtest/gtest.h>

namespace
{
// Checks buttons, toggles and the combo box against every binding kind: `KitButtons` is
// parameterised with `BIND_KIND`, and `BOUND_SETTING` holds a value, hands out a binding of the
// chosen kind, and reads or writes the value behind it. Clicks and wheel events come from
// `gui_events`, and the callbacks record what each item reports so the order of changes can be
// compared. The combo tests drive both the wheel and the choice menu through `buildChoiceMenu` and
// `applyChoice`. The look tests compare painted pixels from `kit_pixels` rather than reading
// state.
struct TOGGLE_CASE
{
    const char* name;
    std::function<std::unique_ptr<zub_bool>(zub_binding<bool>, std::function<void(bool)>)> make;
};

// Each factory returns a `unique_ptr<zub_bool>`, so all three toggle kinds are driven through the
// same base type.
const TOGGLE_CASE toggleCases[] = {
    {"zub_bool", [](auto b, auto cb) { return std::make_unique<zub_bool>("T", b, cb); }},
    {"zub_bool_onoff",
     [](auto b, auto cb) { return std::make_unique<zub_bool_onoff>("T", b, cb); }},
    {"zub_bool_2_names",
     [](auto b, auto cb) { return std::make_unique<zub_bool_2_names>("T", b, cb); }},
};
} // namespace

class KitButtons : public ::testing::TestWithParam<BIND_KIND>
{
};

TEST_P(KitButtons, TogglesFlipOnClickAndOnWheelEitherWay)
{
    for (const auto& row : toggleCases)
    {
        SCOPED_TRACE(row.name);
        BOUND_SETTING<bool> flag(GetParam(), false);
        std::vector<bool> reported;
        // Starts as true, so a false reading later proves that `onMouseDown` ran and saw the flag
        // before it flipped.
        bool seenAtMouseDown = true;
        auto item = row.make(flag.binding(), [&](bool now) { reported.push_back(now); });
        item->onMouseDown = [&] { seenAtMouseDown = flag.read(); };
        item->setSize(150, 25);

        gui_events::click(*item, {20.0f, 10.0f});
        EXPECT_FALSE(seenAtMouseDown) << "onMouseDown runs before the item's own action";
        EXPECT_TRUE(flag.read());
        // The wheel flips the toggle whatever the sign of its delta: here +0.5 lowers it and -0.5
        // raises it again.
        gui_events::wheel(*item, {20.0f, 10.0f}, 0.5f);
        EXPECT_FALSE(flag.read());
        gui_events::wheel(*item, {20.0f, 10.0f}, -0.5f);
        EXPECT_TRUE(flag.read());
        // One report per flip, each carrying the new value: the click, then the two wheel moves.
        EXPECT_EQ(reported, (std::vector<bool>{true, false, true}));
    }
}

TEST_P(KitButtons, ButtonRaisesItsFlagAndLeavesItUp)
{
    BOUND_SETTING<bool> flag(GetParam(), false);
    int calls = 0;
    // A plain button only ever sets its flag to true, but it calls back on every click.
    zub_button button("Go", flag.binding(), [&] { ++calls; });
    button.setSize(150, 25);
    gui_events::click(button, {20.0f, 10.0f});
    gui_events::click(button, {20.0f, 10.0f});
    EXPECT_TRUE(flag.read());
    EXPECT_EQ(calls, 2);
}

TEST_P(KitButtons, DualToggleFlipsTheHalfUnderTheMouse)
{
    BOUND_SETTING<bool> left(GetParam(), false), right(GetParam(), false);
    int calls = 0;
    zub_dual_bool dual("L", "R", left.binding(), right.binding(), [&] { ++calls; });
    // The width is odd on purpose. This item has no inset, so its area is (0, 0, 151, 25) and
    // `middle` = 0 + 151 / 2 = 75 by integer division. A click at x = 75 goes to the right half,
    // and one at x = 74 goes to the left half.
    dual.setSize(151, 25);
    const float middle = (float)(dual.area.getX() + dual.area.getWidth() / 2);

    gui_events::click(dual, {middle, 10.0f});
    EXPECT_FALSE(left.read());
    EXPECT_TRUE(right.read()) << "the exact middle belongs to the right half";
    gui_events::click(dual, {middle - 1.0f, 10.0f});
    EXPECT_TRUE(left.read());
    // The wheel over the left half flips only the left flag, back to false, and leaves the right
    // flag as it was.
    gui_events::wheel(dual, {middle - 1.0f, 10.0f}, -1.0f);
    EXPECT_FALSE(left.read());
    EXPECT_TRUE(right.read());
    // Three changes (two clicks and one wheel), each reported once.
    EXPECT_EQ(calls, 3);
}

TEST_P(KitButtons, ComboWheelStaysWithinFirstIndexAndTheLastName)
{
    BOUND_SETTING<int> index(GetParam(), 2);
    std::vector<int> chosen;
    zub_combobox combo(" Sync: ", index.binding(), {"a", "b", "c", "d", "e"},
                       [&](int i) { chosen.push_back(i); });
    // Names below `firstIndex` are never offered, which puts a floor of 2 under every wheel move.
    combo.firstIndex = 2;
    combo.setSize(150, 25);
    EXPECT_EQ(combo.text, " Sync: c");

    gui_events::wheel(combo, {10.0f, 10.0f}, 1.0f); // up: the previous name, held at firstIndex
    gui_events::wheel(combo, {10.0f, 10.0f}, -1.0f);
    gui_events::wheel(combo, {10.0f, 10.0f}, -1.0f);
    gui_events::wheel(combo, {10.0f, 10.0f}, -1.0f); // held at the last name
    gui_events::wheel(combo, {10.0f, 10.0f}, 0.0f);
    // Trace of the reports: up tries index 1 but is held at 2 and still reported, then down gives
    // 3 and 4. The next down is held at 4, and a zero delta reports 4 again, so every wheel event
    // reports even when the index does not change.
    EXPECT_EQ(chosen, (std::vector<int>{2, 3, 4, 4, 4}));
    EXPECT_EQ(index.read(), 4);
    EXPECT_EQ(combo.text, " Sync: e");

    // With `wheelLocked` set, the wheel neither changes the index nor calls back.
    combo.wheelLocked = true;
    gui_events::wheel(combo, {10.0f, 10.0f}, 1.0f);
    EXPECT_EQ(index.read(), 4);
    EXPECT_EQ(chosen.size(), 5u);
}

TEST_P(KitButtons, ComboMenuOffersTheNamesFromFirstIndexAndADismissChangesNothing)
{
    BOUND_SETTING<int> index(GetParam(), 3);
    int calls = 0;
    zub_combobox combo(" Rate: ", index.binding(), {"a", "b", "c", "d"}, [&](int) { ++calls; });
    combo.firstIndex = 1;

    struct SHOWN
    {
        juce::String text;
        int id;
        bool ticked, header;
    };
    std::vector<SHOWN> shown;
    // The menu holds a section header with the prefix, then one entry per name from `firstIndex`
    // onward. Each entry's ID is its index plus 1, so that 0 can mean "dismissed".
    const auto menu = combo.buildChoiceMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSeparator)
            shown.push_back({it.getItem().text, it.getItem().itemID, it.getItem().isTicked,
                             it.getItem().isSectionHeader});
    // With `firstIndex` 1 and four names, that is the header plus "b", "c" and "d"; any separators
    // are skipped by the loop above.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[0].header);
    EXPECT_EQ(shown[0].text, " Rate: ");
    EXPECT_EQ(shown[1].text, " b");
    EXPECT_EQ(shown[1].id, 2);
    EXPECT_FALSE(shown[1].ticked);
    // Entry 3 is "d", the current index 3, so it is the only ticked one.
    EXPECT_TRUE(shown[3].ticked);

    // A result of 0 (dismissed), a negative result and one past the IDs are all ignored, with no
    // write and no callback.
    for (const int result : {0, -3, 99})
        combo.applyChoice(result);
    EXPECT_EQ(index.read(), 3);
    EXPECT_EQ(combo.text, " Rate: d");
    EXPECT_EQ(calls, 0);

    // Menu ID 2 maps back to index 1, which is "b".
    combo.applyChoice(2);
    EXPECT_EQ(index.read(), 1);
    EXPECT_EQ(combo.text, " Rate: b");
    EXPECT_EQ(calls, 1);
}

// Runs every `KitButtons` test once for each binding kind in `KIT_BINDING_KINDS`.
INSTANTIATE_TEST_SUITE_P(Bindings, KitButtons, KIT_BINDING_KINDS);

TEST(KitCombo, NoNamesOrAnIndexOutsideThemShowsThePrefixAlone)
{
    // -1, one past the last name (3) and a far index (99) all show only the prefix.
    for (const int bad : {-1, 3, 99})
    {
        int index = bad;
        zub_combobox combo(" Mode: ", &index, {"x", "y", "z"}, nullptr);
        EXPECT_EQ(combo.text, " Mode: ");
    }
    int index = 0;
    int calls = 0;
    // With no names the wheel has nothing to move to: the index stays 0 and no callback runs.
    zub_combobox empty(" Mode: ", &index, {}, [&](int) { ++calls; });
    gui_events::wheel(empty, {5.0f, 5.0f}, -1.0f);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(empty.text, " Mode: ");
}

TEST(KitButtonLooks, CloseButtonNeverDrawsItsLabelAndTheTickShowsOnlyWhenRaised)
{
    bool flag = false;
    zub_button_close labelled("A long label that would show", &flag, nullptr);
    zub_button_close bare("", &flag, nullptr);
    labelled.setSize(150, 25);
    bare.setSize(150, 25);
    // The close button paints the same whether or not it has a label.
    EXPECT_TRUE(kit_pixels::same(kit_pixels::paint(labelled), kit_pixels::paint(bare)));

    zub_button button("", &flag, nullptr);
    button.setSize(150, 25);
    const auto lowered = kit_pixels::paint(button);
    flag = true;
    // With an empty label, raising the flag changes the look only through the tick. Turning
    // `showTick` off makes the raised button paint the same as the lowered one.
    EXPECT_FALSE(kit_pixels::same(kit_pixels::paint(button), lowered));
    button.showTick = false;
    EXPECT_TRUE(kit_pixels::same(kit_pixels::paint(button), lowered))
        << "an empty label raised without a tick looks as it did lowered";
}
