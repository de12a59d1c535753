// What every kit item shares: bindings, areas, hover and help, titles and focus, the pointer
// confinement while a kit menu is open, and menus that keep their items.

#include "kit/kit_menu.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"
#include "support/gui_events.h"
#include "support/menu_driver.h"

#include <gtest/gtest.h>

namespace
{
// Tests the behaviour that all kit items share, with one factory table covering every item kind.
// Every factory binds to the four file-scope globals, so items built in turn all read and write
// the same flags, level and choice. The tests cover several things: binding reads and writes; the
// drawing area and painting at several sizes; hover and help forwarding; the pure
// pointer-confinement maths and the item check that uses it; and menu titles and ownership.
// `kitMenuOpen` is a global that several tests raise, and each one puts it back to false before it
// ends so later tests start with no menu open.
bool flagA = false, flagB = false;
float level = 0.5f;
int choice = 0;

// One row per item kind; `inset` tells the area test which rectangle to expect for that kind.
struct ITEM_CASE
{
    const char* name;
    // Value items draw inside (8, 2, w - 16, h - 4); the others use their whole bounds.
    bool inset;
    // Builds a fresh item on each call, so each row and each size loop starts from a newly
    // constructed item.
    std::function<std::unique_ptr<zub_item_base>()> make;
};

std::vector<ITEM_CASE> everyItem()
{
    const juce::StringArray names{"a", "b", "c"};
    // The names array is captured by value into the lambdas that need it, so the factories stay
    // usable after `everyItem` returns.
    return {
        {"zub_button", false, [] { return std::make_unique<zub_button>("B", &flagA, nullptr); }},
        {"zub_button_close", false,
         [] { return std::make_unique<zub_button_close>("Close", &flagA, nullptr); }},
        {"zub_button_cb", false, [] { return std::make_unique<zub_button_cb>("Cb", nullptr); }},
        {"zub_bool", false, [] { return std::make_unique<zub_bool>("T", &flagA, nullptr); }},
        {"zub_bool_onoff", false,
         [] { return std::make_unique<zub_bool_onoff>("Sw", &flagA, nullptr); }},
        {"zub_bool_2_names", false,
         [] { return std::make_unique<zub_bool_2_names>("On", &flagA, nullptr); }},
        {"zub_dual_bool", false,
         [] { return std::make_unique<zub_dual_bool>("L", "R", &flagA, &flagB, nullptr); }},
        {"zub_combobox", false,
         [names] { return std::make_unique<zub_combobox>(" Mode: ", &choice, names, nullptr); }},
        {"zub_slider", true,
         []
         { return std::make_unique<zub_slider>("S", &level, 0.0f, 1.0f, 0.5f, false, nullptr); }},
        {"zub_slider_Tilt", true,
         [] {
             // The tilt slider spans -1 to 1 with 0 as its default, unlike the plain slider's 0 to
             // 1 around 0.5.
             return std::make_unique<zub_slider_Tilt>("Tilt", &level, -1.0f, 1.0f, 0.0f, false,
                                                      nullptr);
         }},
        {"zub_sliderInt", true,
         [] { return std::make_unique<zub_sliderInt>("I", &choice, 1, 8, 1, false, nullptr); }},
        {"zub_listbox", true,
         [names] { return std::make_unique<zub_listbox>(" List: ", &choice, names, nullptr); }},
        {"zub_mx", true,
         [names]
         { return std::make_unique<zub_mx>(" Grid: ", &choice, names, 2, 2, true, nullptr); }},
        {"zub_infoInt", true, [] { return std::make_unique<zub_infoInt>("Info", &choice); }},
    };
}
} // namespace

// Covers the three binding kinds: a plain `bool*`, a `std::atomic<bool>*`, and a getter/setter
// pair from `bindAccessors`. A binding built from a null pointer must report unbound, ignore
// writes and read as zero.
TEST(KitBinding, ReadsAndWritesEachKindAndUnboundIsInert)
{
    bool plain = false;
    std::atomic<bool> shared{false};
    bool behind = false;
    int setterCalls = 0;
    // The plain and atomic pointers convert implicitly to `zub_binding<bool>`, so all three kinds
    // sit in one array.
    const zub_binding<bool> bindings[] = {&plain, &shared,
                                          bindAccessors<bool>([&] { return behind; },
                                                              [&](bool v)
                                                              {
                                                                  behind = v;
                                                                  ++setterCalls;
                                                              })};
    // Each binding starts false, takes one `set(true)` and must read true straight afterwards
    // through its own `get`.
    for (const auto& b : bindings)
    {
        EXPECT_TRUE(b.isBound());
        EXPECT_FALSE(b.get());
        b.set(true);
        EXPECT_TRUE(b.get());
    }
    EXPECT_TRUE(plain);
    EXPECT_TRUE(shared.load());
    EXPECT_TRUE(behind);
    // The setter ran exactly once, so the two reads did not go through it and the single write
    // reached it once.
    EXPECT_EQ(setterCalls, 1);

    const zub_binding<int> unbound(nullptr);
    // Writing 7 to an unbound binding changes nothing, and reading it still gives the default 0.
    EXPECT_FALSE(unbound.isBound());
    unbound.set(7);
    EXPECT_EQ(unbound.get(), 0);
}

TEST(KitItem, AreaTitleFocusAndHoverOfEveryItem)
{
    struct SIZE_ROW
    {
        int w, h;
    };
    // The last rows are narrower and lower than the inset: the area must not turn negative.
    const SIZE_ROW sizes[] = {{150, 25}, {40, 20}, {12, 3}, {0, 0}};
    for (const auto& row : everyItem())
    {
        SCOPED_TRACE(row.name);
        auto item = row.make();
        EXPECT_TRUE(item->getTitle().isNotEmpty());
        EXPECT_FALSE(item->getMouseClickGrabsKeyboardFocus());
        for (const auto s : sizes)
        {
            SCOPED_TRACE(juce::String(s.w) + "x" + juce::String(s.h));
            item->setSize(s.w, s.h);
            // Worked case: an inset item at 150x25 expects (8, 2, 134, 21). At 12x3, 12 - 16 = -4
            // and 3 - 4 = -1, so both are clamped to 0, giving (8, 2, 0, 0). Items without an
            // inset expect exactly their own bounds.
            const auto expected = row.inset ? juce::Rectangle<int>(8, 2, juce::jmax(s.w - 16, 0),
                                                                   juce::jmax(s.h - 4, 0))
                                            : juce::Rectangle<int>(0, 0, s.w, s.h);
            EXPECT_EQ(item->area, expected);
            // Any size paints within the item's bounds, and the full size paints something.
            juce::Image image(juce::Image::ARGB, 160, 40, true);
            {
                // The `Graphics` context lives in its own scope, so it is gone before the pixels
                // are read.
                juce::Graphics g(image);
                item->paintEntireComponent(g, false);
            }
            // The 160x40 image is larger than the largest test size of 150x25, so any paint
            // outside the item lands on pixels that are counted as outside.
            int inside = 0, outside = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt(x, y).getAlpha() != 0)
                        ++(item->getLocalBounds().contains(x, y) ? inside : outside);
            EXPECT_EQ(outside, 0);
            // Only the full 150x25 size must leave visible pixels; the tiny sizes may paint
            // nothing at all.
            EXPECT_TRUE(inside > 0 || s.w != 150) << "the full size shows nothing";
        }

        // Entry sets the hover flag and sends the help only through a forwarder.
        item->setSize(150, 25);
        // The help field is filled directly here, with no forwarder installed, so this entry can
        // only toggle the hover flag.
        item->help = "unused";
        gui_events::move(*item, {5.0f, 5.0f});
        item->mouseEnter(gui_events::make(*item, {5.0f, 5.0f}, {}));
        EXPECT_TRUE(item->hovered);
        // The exit event is at x = 500, well past the 150-pixel width, so it is clearly outside
        // the item.
        item->mouseExit(gui_events::make(*item, {500.0f, 5.0f}, {}));
        EXPECT_FALSE(item->hovered);

        juce::String shown;
        // `setHelp` installs the forwarder together with the text. The next entry must hand that
        // text to the lambda, and `getHelpText` must return the same string.
        setHelp(
            *item, [&shown](const juce::String& t) { shown = t; },
            juce::String("Help for ") + row.name);
        item->mouseEnter(gui_events::make(*item, {5.0f, 5.0f}, {}));
        EXPECT_EQ(shown, juce::String("Help for ") + row.name);
        EXPECT_EQ(item->getHelpText(), shown);
    }
}

// `confinedPointerPosition` returns nothing while the point is inside and otherwise returns the
// nearest point inside the bounds. The bounds (100, 50, 150, 25) cover x from 100 to 249 and y
// from 50 to 74. The right and bottom edges are exclusive, so 249.5 stays put but 250 is moved
// back to 249.
TEST(KitItem, ConfinedPointerPositions)
{
    const juce::Rectangle<int> bounds(100, 50, 150, 25);
    struct ROW
    {
        const char* name;
        juce::Point<float> at;
        bool moves;
        juce::Point<float> to;
    };
    const ROW rows[] = {
        {"inside", {120.0f, 60.0f}, false, {}},
        {"top left corner is inside", {100.0f, 50.0f}, false, {}},
        {"last pixel inside", {249.5f, 74.5f}, false, {}},
        {"right edge is outside", {250.0f, 60.0f}, true, {249.0f, 60.0f}},
        {"bottom edge is outside", {120.0f, 75.0f}, true, {120.0f, 74.0f}},
        {"far above left", {-500.0f, -500.0f}, true, {100.0f, 50.0f}},
        {"far below right", {5000.0f, 900.0f}, true, {249.0f, 74.0f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto moved = confinedPointerPosition(bounds, row.at);
        ASSERT_EQ(moved.has_value(), row.moves);
        if (moved)
        {
            EXPECT_EQ(*moved, row.to);
        }
    }
    // An empty rectangle contains no point at all, so no confined position is offered.
    EXPECT_FALSE(confinedPointerPosition({}, {10.0f, 10.0f})) << "an empty item holds nothing";
}

// `keepMouseInside` acts only while the global `kitMenuOpen` is set and the event lies outside the
// item. It reports whether it acted.
TEST(KitItem, KeepsThePointerInsideOnlyWhileAKitMenuIsOpen)
{
    juce::Component parent;
    parent.setBounds(0, 0, 400, 300);
    zub_bool item("T", &flagA, nullptr);
    parent.addAndMakeVisible(item);
    item.setBounds(100, 50, 150, 25);
    // The event is far outside the item at (900, -400) and has the left button held.
    const auto farAway = gui_events::make(item, {900.0f, -400.0f},
                                          juce::ModifierKeys::leftButtonModifier, 1, {5, 5}, true);

    kitMenuOpen = false;
    EXPECT_FALSE(item.keepMouseInside(farAway));
    kitMenuOpen = true;
    EXPECT_TRUE(item.keepMouseInside(farAway));
    // Even with a kit menu open, a point inside the item at (10, 10) needs no confining.
    EXPECT_FALSE(item.keepMouseInside(gui_events::make(item, {10.0f, 10.0f}, {})));
    kitMenuOpen = false;
}

// `add<T>(w, h, flag, args...)` forwards the remaining arguments to the item's constructor and
// wraps the item in a custom menu entry.
TEST(KitMenu, EveryItemGetsATitleAndTheMenuKeepsItsItems)
{
    KIT_MENU kit;
    // A clickable item without any label still needs an accessible title (the framework
    // asserts, and an assertion fails this test).
    kit.add<zub_button_cb>(150, 25, true, "", nullptr);
    kit.add<zub_bool>(150, 25, true, "  Mono  ", &flagA, nullptr);
    kit.add<zub_slider>(150, 25, false, "Level", &level, 0.0f, 1.0f, 0.5f, false, nullptr);
    ASSERT_EQ(kit.numItems(), 3);

    juce::StringArray titles;
    for (juce::PopupMenu::MenuItemIterator it(kit.menu); it.next();)
        titles.add(it.getItem().text);
    // A label with no text falls back to "Menu item", and the spaces around "  Mono  " are trimmed
    // from the entry text.
    EXPECT_EQ(titles, juce::StringArray({"Menu item", "Mono", "Level"}));

    // Moving the menu (as a builder returns it) keeps every item where the menu points.
    KIT_MENU moved = std::move(kit);
    // The index pairs the i-th menu entry with `moved.item(i)` to check that they line up.
    int index = 0;
    for (juce::PopupMenu::MenuItemIterator it(moved.menu); it.next(); ++index)
    {
        // Each entry's custom component is a wrapper whose first child must still be the kit's own
        // item after the move. That shows the items were not rebuilt or lost along with the
        // moved-from kit.
        auto* wrapper = it.getItem().customComponent.get();
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->getChildComponent(0), &moved.item(index));
    }
}

TEST(KitMenuDisplay, TheOpenFlagHoldsWhileShownAndClearsHoweverTheMenuCloses)
{
    juce::Component window;
    window.setBounds(100, 100, 400, 300);
    // The menu needs a real window on the desktop to be shown against, so this test needs a
    // display.
    window.addToDesktop(0);
    window.setVisible(true);

    KIT_MENU kit;
    kit.add<zub_bool>(150, 25, false, "Mono", &flagA, nullptr);
    bool openWhileShown = false, menuWasShowing = false;
    // Closed from outside the kit, as a click beside the menu closes it.
    juce::Timer::callAfterDelay(50,
                                [&]
                                {
                                    // The timer fires while the menu is up, records the flag, then
                                    // closes every active menu from outside the kit.
                                    // `dismissAllActiveMenus` returns whether any menu was active
                                    // at that moment.
                                    openWhileShown = kitMenuOpen;
                                    menuWasShowing = juce::PopupMenu::dismissAllActiveMenus();
                                });
    // The flag is cleared first, so `openWhileShown` can only come out true if `show` raised it.
    kitMenuOpen = false;
    bool closed = false;
    // `show` returns at once, and the lambda receives the menu result later, when the menu closes.
    kit.show(juce::PopupMenu::Options()
                 .withTargetScreenArea(window.getScreenBounds().withSize(10, 10))
                 .withParentComponent(&window),
             nullptr, [&closed](int) { closed = true; });
    EXPECT_FALSE(closed) << "the show returns while the menu is open";
    // Pumps messages until the close callback has run, which lets the 50 ms timer fire in the
    // meantime.
    EXPECT_TRUE(menu_driver::runUntil([&closed] { return closed; }));
    EXPECT_TRUE(menuWasShowing);
    EXPECT_TRUE(openWhileShown);
    // The flag must be cleared even though the kit's own items did not close the menu.
    EXPECT_FALSE(kitMenuOpen);
    // The window is taken off the desktop before it is destroyed at the end of scope.
    window.removeFromDesktop();
}
