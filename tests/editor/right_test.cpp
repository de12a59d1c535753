// The right-hand column: its layout by fractions, the limiter switch and its settings menu (one
// undo step of the master stage per gesture), the held peak's readout and the per-frame refresh
// of the column's live parts.

#include "editor/right_colours.h"
#include "kit/zub_sliders.h"
#include "support/editor_fixture.h"
#include "support/menu_driver.h"
#include "tools/host/message_loop.h"

#include <cmath>

namespace
{
using gui_events::click;

// Pixels of the area within a small distance of the colour.
int pixelsNear(juce::Component& c, juce::Rectangle<int> area, juce::Colour colour)
{
    const auto image = c.createComponentSnapshot(area, true, 1.0f);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            const int diff = std::abs(p.getRed() - colour.getRed()) +
                             std::abs(p.getGreen() - colour.getGreen()) +
                             std::abs(p.getBlue() - colour.getBlue());
            count += diff < 30 ? 1 : 0;
        }
    return count;
}

// An area with its edges rounded to pixels, as the grid keeps its live areas.
juce::Rectangle<int> snapped(juce::Rectangle<float> r)
{
    return juce::Rectangle<int>::leftTopRightBottom(
        juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getRight()),
        juce::roundToInt(r.getBottom()));
}
} // namespace

TEST(RightPanelLayout, FractionsOfTheColumn)
{
    RIGHT right;
    // At 200 by 600 the limiter row takes the top 30 pixels, the recorder the next 114, the rates
    // 60, and after a 4-pixel gap the grid takes 242, from y 208 to 450.
    right.setSize(200, 600);
    EXPECT_EQ(right.recorder.getBounds(), juce::Rectangle<int>(0, 30, 200, 114));
    EXPECT_EQ(right.rates.getBounds(), juce::Rectangle<int>(0, 144, 200, 60));
    EXPECT_EQ(right.botmx.getBounds(), juce::Rectangle<int>(0, 208, 200, 242));
    // The limiter switch is the left 80 pixels of the top row and its settings box is the last 16
    // of them, inset 2 pixels top and bottom. The peak readout starts 4 pixels after the switch
    // and takes the remaining 116.
    EXPECT_EQ(right.limiterArea, juce::Rectangle<int>(0, 0, 80, 30));
    EXPECT_EQ(right.limiterSettingsArea, juce::Rectangle<int>(64, 2, 16, 26));
    EXPECT_EQ(right.peakArea, juce::Rectangle<int>(84, 0, 116, 30));

    // A column of no size lays out empty areas, never negative ones.
    right.setSize(0, 0);
    // The fixed margins, such as the 4-pixel gaps, cannot fit in zero pixels, so every child and
    // the drawn areas must clamp at empty.
    for (auto* child : right.getChildren())
        EXPECT_TRUE(child->getBounds().isEmpty());
    EXPECT_GE(right.limiterSettingsArea.getHeight(), 0);
    EXPECT_GE(right.peakArea.getWidth(), 0);
}

TEST(RightPanelPeak, ReadoutTextAndColour)
{
    const auto cyan = juce::Colour(0xff00cccc);
    struct ROW
    {
        const char* name;
        float peakHold;
        const char* text;
        float hue; // -1: exactly the cyan
    };
    // NaN, like a hold of zero, must give the -inf text rather than a number.
    const float nan = std::nanf("");
    const ROW rows[] = {
        {"silence", 0.0f, " peak: -inf dB", -1.0f},
        {"quiet", 0.01f, " peak: -40.00 dB", -1.0f},
        {"half", 0.5f, " peak: -6.02 dB", -1.0f},
        {"-1.5 dB", std::pow(10.0f, -1.5f / 20.0f), " peak: -1.50 dB", 0.275f},
        {"full scale", 1.0f, " peak: 0.00 dB", 0.0f},
        {"over", 2.0f, " peak: 6.02 dB", 0.0f},
        {"not a number", nan, " peak: -inf dB", -1.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RIGHT::peakText(row.peakHold), row.text);
        // The colour takes decibels, not the linear hold, so a hold of 0 arrives as -inf and NaN
        // stays NaN; both must come out as the plain cyan.
        const auto colour = RIGHT::peakColour(20.0f * std::log10(row.peakHold));
        EXPECT_EQ(colour.getAlpha(), 255);
        // Rows with a hue change only the hue. At -1.5 dB, halfway from -3 to 0, the hue is 0.275,
        // half of the 0.55 just above -3, and 0 dB and above give hue 0; saturation and brightness
        // stay the cyan's.
        if (row.hue < 0.0f)
            EXPECT_EQ(colour, cyan);
        else
        {
            EXPECT_NEAR(colour.getHue(), row.hue, 0.01f);
            EXPECT_NEAR(colour.getSaturation(), cyan.getSaturation(), 0.01f);
            EXPECT_NEAR(colour.getBrightness(), cyan.getBrightness(), 0.01f);
        }
    }
    // Exactly -3 dB keeps the cyan; just above it the hue jumps to 0.55.
    EXPECT_EQ(RIGHT::peakColour(-3.0f), cyan);
    EXPECT_NEAR(RIGHT::peakColour(-2.999f).getHue(), 0.55f, 0.01f);
}

class RightPanel : public EditorTest
{
  protected:
    RIGHT& right() { return editor().right; }

    // The label is the limiter area without the settings box: 64 of its 80 pixels at a 200-wide
    // column. Its centre therefore never lands on the box.
    juce::Point<float> limiterLabel()
    {
        return right()
            .limiterArea.withTrimmedRight(right().limiterSettingsArea.getWidth())
            .getCentre()
            .toFloat();
    }
};

TEST_F(RightPanel, TheLabelSwitchesTheLimiterAndNothingElseDoes)
{
    auto& limiter = data().masterGain.lmIsOn;
    const bool initially = limiter.load();
    // Counted before any click, so the last check can show that toggling adds nothing to the
    // program's undo history.
    const auto undoSteps = data().pgm.undoManager.getUndoDescriptions().size();

    click(right(), limiterLabel());
    EXPECT_NE(limiter.load(), initially);
    click(right(), limiterLabel());
    EXPECT_EQ(limiter.load(), initially);

    // The peak readout, the grid and two points outside the column: none of them may toggle the
    // limiter.
    const juce::Point<float> elsewhere[] = {right().peakArea.getCentre().toFloat(),
                                            {100.0f, 300.0f},
                                            {-50.0f, -50.0f},
                                            {5000.0f, 10.0f}};
    for (const auto at : elsewhere)
    {
        click(right(), at);
        EXPECT_EQ(limiter.load(), initially) << at.toString();
    }
    EXPECT_EQ(data().pgm.undoManager.getUndoDescriptions().size(), undoSteps)
        << "the switch records no undo step";
}

TEST_F(RightPanel, LimiterMenuItemsEditTheMasterStageAsOneUndoStepEach)
{
    auto kit = right().buildLimiterMenu();
    // The items are Close, the on/off switch and three sliders, in that order. The size lets mouse
    // events at 20,10 land inside each item.
    ASSERT_EQ(kit.numItems(), 5);
    const char* titles[] = {"Close", "Limiter On", "thr dB", "attack ms", "release ms"};
    for (int i = 0; i < kit.numItems(); ++i)
    {
        EXPECT_EQ(kit.item(i).getTitle(), titles[i]);
        kit.item(i).setSize(150, 25);
    }

    struct ROW
    {
        int item;
        std::atomic<float>* value;
        float min, max, defaultValue;
        bool logarithmic;
    };
    auto& master = data().masterGain;
    // The threshold slider is linear from -6.02 to 0 dB, while attack and release are logarithmic;
    // each row also names the default that a right click restores.
    const ROW rows[] = {{2, &master.lmThr, -6.02f, 0.0f, -0.5f, false},
                        {3, &master.lmAttack, 0.01f, 10.0f, 0.05f, true},
                        {4, &master.lmRelease, 0.01f, 1000.0f, 100.0f, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(titles[row.item]);
        auto* slider = dynamic_cast<zub_slider*>(&kit.item(row.item));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->min, row.min);
        EXPECT_EQ(slider->max, row.max);
        EXPECT_EQ(slider->logarithmic, row.logarithmic);

        // A value the program tree has not seen yet: only the press's undo step records it.
        const float before = juce::jmin(row.max, row.min + 0.3f * (row.max - row.min));
        // Stored straight into the atomic, past the program tree, so undo can only come back here
        // if the press captured the current value.
        row.value->store(before);
        gui_events::down(*slider, {20.0f, 10.0f}, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ(row.value->load(), row.defaultValue) << "a right click restores the default";
        data().pgm.undo();
        EXPECT_FLOAT_EQ(row.value->load(), before) << "undo returns to the value at the press";
    }

    // The switch toggles on the press, and here that toggle is one undo step, unlike the label
    // click, which records none.
    auto& onOff = kit.item(1);
    const bool wasOn = master.lmIsOn.load();
    gui_events::down(onOff, {20.0f, 10.0f});
    EXPECT_NE(master.lmIsOn.load(), wasOn);
    data().pgm.undo();
    EXPECT_EQ(master.lmIsOn.load(), wasOn);

    // Close only raises the flag that the menu's owner reads, and building the menu again lowers
    // it.
    gui_events::down(kit.item(0), {20.0f, 10.0f});
    EXPECT_TRUE(right().limiterMenuClosePressed);
    auto rebuilt = right().buildLimiterMenu();
    EXPECT_FALSE(right().limiterMenuClosePressed) << "each build starts with the flag down";
}

TEST_F(RightPanel, RefreshTakesTheColumnsFlags)
{
    // Held peak: the readout follows at the next refresh, in its colour.
    editor().setSizeWithinLimits(1920, 1080);
    // A hold of 2.0 is 6.02 dB over full scale, so the readout must turn red (hue 0).
    data().masterGain.peakHold = 2.0f;
    // The refresh acts on the raised flag and then clears it; without the flag the new hold would
    // not show.
    raise(data().masterGain.peakHoldChanged);
    editor().refreshFromEngine();
    EXPECT_EQ(data().masterGain.peakHoldChanged.load(), 0);
    EXPECT_EQ(right().getPeakReadoutText(), " peak: 6.02 dB");
    const auto red = right().getPeakReadoutColour();
    EXPECT_NEAR(red.getHue(), 0.0f, 0.01f);
    // The readout is drawn in the new colour, and none of the old cyan remains in its area.
    EXPECT_GT(pixelsNear(right(), right().peakArea, red), 10);
    EXPECT_EQ(pixelsNear(right(), right().peakArea, juce::Colour(0xff00cccc)), 0);

    // A load's routes reach the grid's live areas.
    auto& grid = right().botmx;
    // Row 0 of a grid stored row by row with numDestinations cells per row, taken at column
    // MOD_CUTOFF.
    auto& cell = grid.cells[(size_t)(0 * BOTMX::numDestinations + MOD_CUTOFF)];
    ASSERT_TRUE(cell.isBound());
    // Marking the route alone leaves the live areas as they were. They are rebuilt by a refresh
    // that sees both the load flag and the LFO-panel flag, and that refresh clears both.
    cell.affects->store(true);
    EXPECT_FALSE(grid.liveRects.contains(snapped(cell.area)));
    raise(data().programLoaded);
    raise(data().lfoPanelDirty);
    editor().refreshFromEngine();
    EXPECT_EQ(data().programLoaded.load(), 0);
    EXPECT_EQ(data().lfoPanelDirty.load(), 0);
    EXPECT_TRUE(grid.liveRects.contains(snapped(cell.area)));
}

// The column keeps its picture: a load (here an undo) that switches the limiter shows in the
// window's next paint, as the load flash repaints the whole window.
TEST_F(RightPanel, ALoadShowsTheLimitersStateInTheKeptPicture)
{
    editor().setSizeWithinLimits(1920, 1080);
    // The label area in editor coordinates, since the pixels are counted in the editor's snapshot.
    const auto label = editor().getLocalArea(&right(), right().limiterArea);
    const juce::Colour active(rightColours::active);
    const bool wasOn = data().masterGain.lmIsOn.load();
    auto kit = right().buildLimiterMenu();
    kit.item(1).setSize(150, 25);
    gui_events::down(kit.item(1), {20.0f, 10.0f});
    ASSERT_NE(data().masterGain.lmIsOn.load(), wasOn);
    // The number of pixels in the active colour while the limiter is toggled, to compare against
    // after the undo.
    const int shownOn = pixelsNear(editor(), label, active);

    data().pgm.undo();
    ASSERT_EQ(data().masterGain.lmIsOn.load(), wasOn);
    // The undo changes only the value; the label's pixels change once the refresh has run.
    editor().refreshFromEngine();
    EXPECT_NE(pixelsNear(editor(), label, active), shownOn);
}

// Shown menus need a display.
class RightPanelDisplay : public RightPanel
{
};

TEST_F(RightPanelDisplay, ThePlusBoxShowsTheMenuAndLeavesTheLimiterAlone)
{
    auto& ed = editor();
    harness.listener.reset();
    ed.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    ed.setVisible(true);
    // Gives the window time to appear before the menu is shown.
    message_loop::runFor(50);
    const bool wasOn = data().masterGain.lmIsOn.load();

    // Each entry names a menu item and the gesture to perform on it, handled in order once the
    // menu is shown; next counts the entries done.
    menu_driver::DRIVER driver{
        ed,
        {{"thr dB",
          [](zub_item_base& item) {
              gui_events::down(item, {20.0f, 10.0f}, juce::ModifierKeys::rightButtonModifier);
          }},
         {"Close", [](zub_item_base& item) {
              gui_events::down(item, {20.0f, 10.0f});
          }}}};
    // A threshold away from the -0.5 default, so that the right-click restore shows afterwards.
    data().masterGain.lmThr = -3.0f;
    driver.start();
    // A click on the settings box opens the menu, and finish waits for the driver's steps.
    click(right(), right().limiterSettingsArea.getCentre().toFloat());
    driver.finish();

    EXPECT_EQ(driver.next, 2u) << "the menu showed its items and closed on Close";
    EXPECT_EQ(data().masterGain.lmThr.load(), -0.5f);
    EXPECT_EQ(data().masterGain.lmIsOn.load(), wasOn);
    EXPECT_FALSE(kitMenuOpen);
    ed.removeFromDesktop();
}
