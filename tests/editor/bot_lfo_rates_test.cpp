// The source strips: columns by fractions, the on/off buttons reported to the host, the rate
// wheel, the sync grids with their sources' undo steps, the envelope follower's menu, and the
// history thumbnail painter.

#include "basics/roles.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"
#include "support/editor_fixture.h"
#include "support/menu_driver.h"
#include "tools/host/message_loop.h"

#include <cmath>

TEST(SourceStripLayout, ColumnsByFractions)
{
    BOT_LFO_RATES strip;
    // With a 300-wide strip each on/off and settings area is 56 wide, 2 in from its column's left
    // edge, so column i starts at x = 2 + 60i. Rows stack in a 100-high strip as 2 + 21, 27 + 21
    // and 51 + 48.
    strip.setSize(300, 100); // b = 240: columns of 60
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // For column 2, x = 2 + 120 = 122, so the area spans 122 to 178, four pixels short of the
        // next column at 182.
        const float x = (float)(2 + 60 * i);
        EXPECT_EQ(strip.onOffArea[(size_t)i], juce::Rectangle<float>(x, 2, 56, 21));
        EXPECT_EQ(strip.settingsArea[(size_t)i], juce::Rectangle<float>(x, 27, 56, 21));
        EXPECT_EQ(strip.historyArea[(size_t)i], juce::Rectangle<float>(x - 1, 51, 58, 48));
    }
    // The history strip spans from the first history area's left edge (2 - 1 = 1) to the last
    // one's right edge (181 + 58 = 239).
    EXPECT_EQ(strip.historyStrip, juce::Rectangle<int>(1, 51, 238, 48));
    EXPECT_EQ(strip.area, juce::Rectangle<int>(0, 0, 240, 100));

    // Too low for a thumbnail, then no size at all: empty areas, and paint copes.
    for (const auto size : {juce::Point<int>(300, 4), juce::Point<int>(0, 0)})
    {
        strip.setSize(size.x, size.y);
        for (const auto& r : strip.historyArea)
            EXPECT_EQ(r.getHeight(), 0.0f);
        // A one-pixel snapshot runs the paint code over the empty areas; the check is only that it
        // returns.
        strip.createComponentSnapshot({0, 0, 1, 1});
    }
}

// The accessors index sources 0 to 3 in column order as the tests use them: Lfo1, Lfo2, the
// recorder, then the envelope follower.
class Strips : public EditorTest
{
  protected:
    BOT_LFO_RATES& strip() { return editor().right.rates; }
    Tmods& source(int i) { return *data().modMatrix.sources[(size_t)i]; }
    juce::Point<float> onOff(int i) { return strip().onOffArea[(size_t)i].getCentre(); }
    juce::Point<float> settings(int i) { return strip().settingsArea[(size_t)i].getCentre(); }
    // Counts the program tree's undo descriptions, so a test can compare before and after an
    // action to show it recorded no step.
    size_t undoSteps() { return (size_t)data().pgm.undoManager.getUndoDescriptions().size(); }
};

TEST_F(Strips, OnOffButtonsSwitchTheSourceAndTellTheHost)
{
    auto& p = *harness.processor;
    // Host parameters in the same column order, so reported[i] must follow source i after each
    // press.
    juce::AudioParameterBool* reported[] = {p.cvLfo1OnParam, p.cvLfo2OnParam, p.recorderOnParam,
                                            p.envFollowerOnParam};
    const auto steps = undoSteps();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(modSourceNames[i]);
        // With each source routed to MOD_MID, whether it appears in that route list depends only
        // on whether it is on.
        source(i).route(MOD_MID).affects = true;
        // Two presses per source check both directions and leave each source as it started.
        for (int press = 0; press < 2; ++press)
        {
            const bool was = source(i).isOn();
            // Taking the flag before the click makes the count of 1 afterwards belong to this
            // press alone.
            takeFlag(data().programLoaded);
            gui_events::click(strip(), onOff(i));
            const bool on = source(i).isOn();
            EXPECT_NE(on, was);
            EXPECT_EQ(reported[i]->get(), on) << "reported to the host";
            EXPECT_EQ(data().programLoaded.load(), 1) << "the grid rebuilds its live areas";
            const auto list = data().modMatrix.routeList(MOD_MID);
            bool listed = false;
            for (int k = 0; k < list.count; ++k)
                listed = listed || list.source[k] == i;
            EXPECT_EQ(listed, on) << "the matrix sums exactly the sources that are on";
        }
    }
    // After every source has been pressed twice, the lfo1 curve's own switch still matches source
    // 0.
    EXPECT_TRUE(data().curves[curve_role::lfo1].isOn.load() == source(0).isOn());
    EXPECT_EQ(undoSteps(), steps) << "switching a source records no undo step";

    gui_events::move(strip(), onOff(0));
    strip().mouseEnter(gui_events::make(strip(), onOff(0), {}));
    EXPECT_TRUE(editor().getStatusText().startsWith("Shows menus for lfo1"));
}

TEST_F(Strips, WheelStepsTheRateNeverBelowOneSixteenth)
{
    struct ROW
    {
        const char* name;
        int column;
        int rate;
        float deltaY;
        int expect;
    };
    const float nan = std::nanf("");
    // The step size never matters: any positive deltaY moves one rate faster (10 to 9), any
    // negative one rate slower (10 to 11), and zero or NaN leaves the rate alone. Index 6 (1/16)
    // and index 17 are the ends.
    const ROW rows[] = {
        {"at 1/16, up stays", 0, 6, 1.0f, 6},
        {"at 1/16, down to 1/12", 0, 6, -1.0f, 7},
        {"a huge step is one rate", 1, 10, 50.0f, 9},
        {"a tiny step is one rate", 1, 10, -0.01f, 11},
        {"no movement", 0, 3, 0.0f, 3},
        {"not a number", 0, 8, nan, 8},
        {"down past the slowest", 1, 17, -1.0f, 17},
        {"the recorder", 2, 14, 1.0f, 13},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        source(row.column).setRate(row.rate);
        gui_events::wheel(strip(), settings(row.column), row.deltaY);
        EXPECT_EQ(source(row.column).getRate(), row.expect);
    }
    // The recorder's point count follows the rate the wheel left it at, 13 in the last row.
    EXPECT_EQ(data().recorder.pointsCount.load(), TRECORDER::pointsForSync(13));

    gui_events::wheel(strip(), settings(3), -1.0f);
    EXPECT_EQ(source(3).getRate(), 0) << "the envelope follower has no rate";
    source(0).setRate(10);
    gui_events::wheel(strip(), onOff(0), 1.0f);
    EXPECT_EQ(source(0).getRate(), 10) << "only the settings button takes the wheel";
}

TEST_F(Strips, SyncGridsSetTheRateAsOneUndoStepOfTheirSource)
{
    struct ROW
    {
        const char* name;
        int column;
        std::function<KIT_MENU(BOT_LFO_RATES&)> build;
        std::atomic<int>* syncIndex;
        TCLOCK* clock;
    };
    auto& lfos = data().lfos;
    const ROW rows[] = {
        {"Lfo1", 0, [](BOT_LFO_RATES& s) { return s.buildLfoSyncMenu(0); }, &lfos.lfo[0].syncIndex,
         lfos.lfo[0].clock},
        {"Lfo2", 1, [](BOT_LFO_RATES& s) { return s.buildLfoSyncMenu(1); }, &lfos.lfo[1].syncIndex,
         lfos.lfo[1].clock},
        {"Rec", 2, [](BOT_LFO_RATES& s) { return s.buildRecorderSyncMenu(); },
         &data().recorder.syncIndex, data().recorder.clock},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto kit = row.build(strip());
        ASSERT_EQ(kit.numItems(), 1);
        auto* grid = dynamic_cast<zub_mx*>(&kit.item(0));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->items, syncRateNames);
        EXPECT_EQ(grid->firstIndex, 6);
        // The grid is filled row by row from index 6, so rate 9 is offset 3, at row 3 / 2 = 1 and
        // column 3 % 2 = 1.
        EXPECT_EQ(grid->columns, 2);
        EXPECT_EQ(grid->rows, 9);
        EXPECT_FALSE(grid->columnMajor);
        // The press below aims at a cell's centre, so the grid is sized before its cells are read.
        grid->setSize(150, 200);

        // A rate the program tree has not seen: only the press's undo step records it.
        row.syncIndex->store(12);
        const int chosen = 6 + 3; // second row, second column
        // Cells are indexed by rate, so cells[9] sets rate 9 and the clock's cycle to that rate's
        // beat count.
        gui_events::down(*grid, grid->cells[chosen].getCentre().toFloat());
        EXPECT_EQ(source(row.column).getRate(), chosen);
        EXPECT_DOUBLE_EQ(row.clock->cycleBeats.load(), (double)syncRateBeats[chosen]);
        // 12 was stored straight into the atomic, bypassing the program tree, so returning to it
        // shows the press's undo step captured the value it replaced.
        data().pgm.undo();
        EXPECT_EQ(row.syncIndex->load(), 12) << "undo returns to the rate at the press";
    }
}

TEST_F(Strips, EnvelopeMenuEditsTheFollowerWithoutUndoSteps)
{
    auto& env = data().envFollower;
    auto& filter = env.preFilter;
    auto kit = strip().buildEnvFollowerMenu();
    // The items, in order: close button, source box, pre-filter toggle, filter type box, Freq, Q,
    // listen toggle, Attack, Release, Gain and inverted toggle.
    ASSERT_EQ(kit.numItems(), 11);
    // Each item is sized 150 by 20 so the presses at (20, 10) below land inside it.
    for (int i = 0; i < kit.numItems(); ++i)
        kit.item(i).setSize(150, 20);
    const auto steps = undoSteps();

    EXPECT_NE(dynamic_cast<zub_button_close*>(&kit.item(0)), nullptr);
    auto* sourceBox = dynamic_cast<zub_combobox*>(&kit.item(1));
    ASSERT_NE(sourceBox, nullptr);
    // Here choice 2 stores source 1, one below the choice number.
    sourceBox->applyChoice(2);
    EXPECT_EQ(env.audioSrc.load(), 1) << "\"Audio Self\"";

    auto* type = dynamic_cast<zub_combobox*>(&kit.item(3));
    ASSERT_NE(type, nullptr);
    takeFlag(filter.dirty);
    type->applyChoice(3);
    EXPECT_EQ(filter.type.load(), ENV_PRE_FILTER::BP);
    EXPECT_EQ(filter.activeType.load(), ENV_PRE_FILTER::BP) << "the type in force follows";
    EXPECT_EQ(takeFlag(filter.dirty), true) << "the filter is redesigned";

    struct SLIDER
    {
        int item;
        const char* title;
        std::atomic<float>* value;
        float min, max, defaultValue;
        bool logarithmic, redesignsFilter;
    };
    // Only the two pre-filter sliders raise the filter's dirty flag; the follower's attack,
    // release and gain do not.
    const SLIDER sliders[] = {
        {4, "Freq", &filter.freq, 20.0f, 20000.0f, 200.0f, true, true},
        {5, "Q", &filter.q, 0.5f, 3.0f, 0.707f, false, true},
        {7, "Attack", &env.attackMs, 0.1f, 30.0f, 1.0f, true, false},
        {8, "Release", &env.releaseMs, 1.0f, 300.0f, 30.0f, true, false},
        {9, "Gain", &env.gain, 0.1f, 16.0f, 2.0f, true, false},
    };
    for (const auto& row : sliders)
    {
        SCOPED_TRACE(row.title);
        auto* slider = dynamic_cast<zub_slider*>(&kit.item(row.item));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getTitle(), row.title);
        EXPECT_EQ(slider->min, row.min);
        EXPECT_EQ(slider->max, row.max);
        EXPECT_EQ(slider->logarithmic, row.logarithmic);
        // Each minimum differs from its default (20 against 200, 0.1 against 2), so the right
        // click's restore is visible.
        row.value->store(row.min);
        takeFlag(filter.dirty);
        gui_events::down(*slider, {20.0f, 10.0f}, juce::ModifierKeys::rightButtonModifier);
        EXPECT_FLOAT_EQ(row.value->load(), row.defaultValue) << "a right click restores";
        EXPECT_EQ(takeFlag(filter.dirty), row.redesignsFilter);
    }

    struct TOGGLE
    {
        int item;
        std::atomic<bool>* value;
    };
    const TOGGLE toggles[] = {{2, &filter.usePreFilter}, {6, &env.listen}, {10, &env.inverted}};
    for (const auto& row : toggles)
    {
        const bool was = row.value->load();
        gui_events::down(kit.item(row.item), {20.0f, 10.0f});
        EXPECT_NE(row.value->load(), was) << kit.item(row.item).getTitle();
    }
    // None of the box, slider or toggle edits above added an undo step.
    EXPECT_EQ(undoSteps(), steps);
}

TEST(HistoryThumbnail, DrawsTheRingInItsHueAndCopesWithAnything)
{
    juce::Image image(juce::Image::ARGB, 120, 60, true);
    juce::Path path;
    MOD_HISTORY history;
    for (auto& v : history.ring)
        v = 1.0f;

    struct ROW
    {
        const char* name;
        int index;
        bool highlighted;
        float hue;
    };
    // With every ring value at 1 the line runs along the top of the rectangle; the hue depends on
    // the source index and highlight: 0.55 for index 2 plain, 0.8 for index 1 highlighted.
    const ROW rows[] = {{"grid style", 2, false, 0.55f}, {"Lfo2 highlighted", 1, true, 0.8f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        image.clear(image.getBounds());
        {
            juce::Graphics g(image);
            paintLfoShape(history, g, {10, 10, 100, 40}, row.index, row.highlighted, path);
        }
        // A value of 1 runs along the top (y = 11, top + 1), anti-aliased over two rows.
        int hits = 0;
        // At least 61 of the 80 columns from x 20 to 99 must show a strongly opaque pixel of the
        // expected hue, taking whichever of y 10 and 11 is more opaque.
        for (int x = 20; x < 100; ++x)
        {
            auto c = image.getPixelAt(x, 10);
            if (image.getPixelAt(x, 11).getAlpha() > c.getAlpha())
                c = image.getPixelAt(x, 11);
            if (c.getAlpha() > 100 && std::abs(c.getHue() - row.hue) < 0.03f)
                ++hits;
        }
        EXPECT_GT(hits, 60);
    }

    // Values that are not finite draw as 0 (along the bottom); sizes too small to draw are
    // skipped; nothing is read outside the ring whatever its write index.
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < MOD_HISTORY::ringSize; ++k)
        history.ring[(size_t)k] = k % 2 == 0 ? std::nanf("") : (k % 3 == 0 ? inf : -inf);
    history.writeIndex = 63;
    // An empty rectangle, ones of 2 by 2 and 3 by 3, and one far larger than the 120 by 60 image
    // are each painted once; only that painting returns is checked.
    for (const auto r : {juce::Rectangle<int>(10, 10, 100, 40), juce::Rectangle<int>(0, 0, 0, 0),
                         juce::Rectangle<int>(5, 5, 2, 2), juce::Rectangle<int>(5, 5, 3, 3),
                         juce::Rectangle<int>(-50, -50, 500, 500)})
    {
        image.clear(image.getBounds());
        juce::Graphics g(image);
        paintLfoShape(history, g, r, 0, true, path);
    }
    image.clear(image.getBounds());
    {
        juce::Graphics g(image);
        paintLfoShape(history, g, {10, 10, 100, 40}, 0, true, path);
    }
    int bottom = 0;
    for (int x = 20; x < 100; ++x)
        bottom += image.getPixelAt(x, 48).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT(bottom, 60) << "not-a-number and infinities drawn as 0";
}

// Shown menus need a display.
class StripsDisplay : public Strips
{
  protected:
    // Resets the harness listener, puts the editor on the desktop as a temporary window and runs
    // the message loop briefly, so a popup menu has a real window to open over.
    void show()
    {
        harness.listener.reset();
        editor().addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor().setVisible(true);
        message_loop::runFor(50);
    }
};

TEST_F(StripsDisplay, SyncMenuSetsTheRateAndCloses)
{
    show();
    source(1).setRate(10);
    // The driver waits for the item titled "Sync:", presses cell 8 and triggers the menu item; a
    // driver.next of 1 afterwards means that step ran.
    menu_driver::DRIVER driver{editor(),
                               {{"Sync:", [](zub_item_base& item)
                                 {
                                     auto& grid = dynamic_cast<zub_mx&>(item);
                                     gui_events::down(grid, grid.cells[8].getCentre().toFloat());
                                     grid.triggerMenuItem();
                                 }}}};
    driver.start();
    // Clicking column 1's settings button opens Lfo2's sync menu, which the driver then works.
    gui_events::click(strip(), settings(1));
    driver.finish();
    EXPECT_EQ(driver.next, 1u);
    EXPECT_EQ(source(1).getRate(), 8);
    EXPECT_FALSE(kitMenuOpen);
    editor().removeFromDesktop();
}

TEST_F(StripsDisplay, EnvelopeMenuClosedFromOutsideLeavesTheKeysWorking)
{
    show();
    data().envFollower.preFilter.freq = 5000.0f;
    // The right click on Freq restores its default of 200 from 5000, then every popup is dismissed
    // at once, with no item triggered.
    menu_driver::DRIVER driver{
        editor(),
        {{"Freq", [](zub_item_base& item)
          {
              gui_events::down(item, {20.0f, 10.0f}, juce::ModifierKeys::rightButtonModifier);
              // As a click outside the menu closes it.
              juce::PopupMenu::dismissAllActiveMenus();
          }}}};
    driver.start();
    // Clicking column 3's settings button opens the envelope follower's menu.
    gui_events::click(strip(), settings(3));
    driver.finish();
    EXPECT_EQ(driver.next, 1u);
    EXPECT_EQ(data().envFollower.preFilter.freq.load(), 200.0f);
    EXPECT_FALSE(kitMenuOpen) << "a closed menu does not keep the keyboard shortcuts off";
    editor().removeFromDesktop();
}
