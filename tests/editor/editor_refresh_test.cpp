// The per-frame refresh driven with an injected clock: the flags it takes, the MIDI slot switch
// that leaves the rest for the next refresh, the meters it feeds, the load flash over twenty
// refreshes of the divided clock, and the FPS counter.

#include "support/editor_fixture.h"
#include "support/repaint_log.h"

#include <cmath>
#include <limits>

namespace
{
// The window's left margin, where nothing but the window itself (and the flash) is drawn.
juce::Colour leftMarginPixel(KestrunAudioProcessorEditor& e)
{
    return e.createComponentSnapshot(e.getLocalBounds()).getPixelAt(0, e.getHeight() / 2);
}

bool showsGreenIn(KestrunAudioProcessorEditor& e, juce::Rectangle<int> area)
{
    const auto image = e.createComponentSnapshot(e.getLocalBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getGreen() > 0xc0 && c.getRed() < 0x60 && c.getBlue() < 0x60)
                return true;
        }
    return false;
}
} // namespace

TEST_F(EditorTest, RefreshTakesEveryFlagAndFeedsTheMeters)
{
    auto& d = data();
    BYTE_FLAG* flags[] = {&d.hostParamChanged, &d.playheadChanged, &d.masterGain.peakHoldChanged,
                          &d.programLoaded,    &d.lfoPanelDirty,   &d.windowSizeChanged};
    for (auto* flag : flags)
        raise(*flag);
    d.lastSizeX = 1000;
    d.lastSizeY = 700;

    // A loud block, so the input meter reads something other than its start value (the output
    // is still inside the latency).
    juce::AudioBuffer<float> buffer(juce::jmax(harness.processor->getTotalNumInputChannels(),
                                               harness.processor->getTotalNumOutputChannels()),
                                    512);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, 0.5f * std::sin(0.05f * (float)i));
    juce::MidiBuffer midi;
    harness.processor->processBlock(buffer, midi);

    editor().refreshFromEngine();
    for (auto* flag : flags)
        EXPECT_EQ(flag->load(), 0);
    EXPECT_EQ(editor().getWidth(), 1000);
    EXPECT_EQ(editor().getHeight(), 700);
    EXPECT_EQ(editor().toolbar.outputPot.meterLevel, d.masterGain.meter.position());
    EXPECT_EQ(editor().toolbar.inputPot.meterLevel, d.inputGain.meter.position());
    EXPECT_GT(editor().toolbar.inputPot.meterLevel, 0.0f);

    // Each flag alone, and the repaint it asks for.
    auto& e = editor();
    auto& grid = e.right.botmx;
    auto& lfo1 = *d.modMatrix.sources[0];
    if (!lfo1.isOn())
        lfo1.toggleOn();
    auto& routed = lfo1.route(MOD_VOL).affects;
    const bool wasRouted = routed.load();
    const auto cell = grid.cells[MOD_VOL].area;
    struct ROW
    {
        const char* name;
        BYTE_FLAG* flag;
        juce::Component* component;
        bool whole;
        juce::Rectangle<int> area; // when not whole
    };
    std::vector<ROW> rows = {
        {"the Bypass box at a play-head change", &d.playheadChanged, &e.toolbar, false,
         e.toolbar.bypassBox.expanded(2.0f).getSmallestIntegerContainer()},
        {"the peak readout", &d.masterGain.peakHoldChanged, &e.right, false, e.right.peakArea},
        {"the whole LFO panel", &d.lfoPanelDirty, &e.right.rates, true, {}},
        // A route switched on behind the grid's back is live after a load.
        {"a loaded route's cell", &d.programLoaded, &grid, false,
         juce::Rectangle<int>::leftTopRightBottom(
             juce::roundToInt(cell.getX()), juce::roundToInt(cell.getY()),
             juce::roundToInt(cell.getRight()), juce::roundToInt(cell.getBottom()))},
    };
    // A host parameter's change repaints every linked component, the right column too.
    auto& links = d.gui;
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             links.cvEditor, links.cvSelector, links.segEditor, links.switcher, links.recorder,
             links.botmx, links.toolbar, links.botLfoRates, &e.right})
        rows.push_back({"every linked component", &d.hostParamChanged, c, true, {}});
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name + juce::String(" ") + row.component->getComponentID());
        routed = false;
        grid.collectActiveCells();
        routed = row.flag == &d.programLoaded;
        e.refreshFromEngine();
        SCOPED_REPAINT_LOG repaints(*row.component);
        raise(*row.flag);
        e.refreshFromEngine();
        if (row.whole)
            EXPECT_GT(repaints.log.wholeComponent, 0);
        else
            EXPECT_TRUE(repaints.log.contains(row.area, row.component->getLocalBounds()));
    }
    routed = wasRouted;
}

TEST_F(EditorTest, AMidiSlotSwitchLeavesTheRestForTheNextRefresh)
{
    auto& d = data();
    d.showFps = true;
    const auto untouched = editor().fpsRect;
    raise(d.switcher.slotChangedByMidi);
    raise(d.hostParamChanged);
    editor().refreshFromEngine();
    EXPECT_EQ(d.switcher.slotChangedByMidi.load(), 0);
    EXPECT_EQ(d.hostParamChanged.load(), 0) << "the steps before the switch still ran";
    EXPECT_EQ(editor().fpsRect, untouched) << "the counter waits for the next refresh";

    editor().refreshFromEngine();
    EXPECT_NE(editor().fpsRect, untouched);
    d.showFps = false;
}

TEST_F(EditorTest, LoadFlashFadesOverTwentyRefreshesOfTheDividedClock)
{
    auto& e = editor();
    auto& d = data();
    const auto background = leftMarginPixel(e);
    d.frameModulo = 2;
    d.flashCount = 1;

    // Twenty refreshes at every second accepted display callback; callbacks 7 ms after an
    // accepted one are ignored and not counted.
    std::vector<int> counts;
    int64_t now = 1000;
    for (int accepted = 0; accepted < 40;)
    {
        if (!e.acceptFrame(now += 16))
            continue;
        EXPECT_FALSE(e.acceptFrame(now + 7));
        if (++accepted % 2 == 0)
            counts.push_back(d.flashCount.load());
        if (accepted == 10)
        {
            // Six refreshes in: n = 6, alpha 0.7 x (1 - 6/20) = 0.49.
            ASSERT_EQ(d.flashCount.load(), 6);
            const auto expected = background.overlaidWith(
                juce::Colour(0.55f, 1.0f, 0.5f, (juce::uint8)juce::roundToInt(0.49f * 255.0f)));
            const auto shown = leftMarginPixel(e);
            EXPECT_NEAR(shown.getRed(), expected.getRed(), 2);
            EXPECT_NEAR(shown.getGreen(), expected.getGreen(), 2);
            EXPECT_NEAR(shown.getBlue(), expected.getBlue(), 2);
        }
    }
    std::vector<int> expected;
    for (int n = 2; n <= 20; ++n)
        expected.push_back(n);
    expected.push_back(0);
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(leftMarginPixel(e), background) << "no frame once the flash is over";
    d.frameModulo = 1;
}

TEST(EditorFps, TextAndSmoothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, const char*> rows[] = {{60.0, " FPS 060"}, {7.9, " FPS 007"},
                                                   {0.0, " FPS 000"},  {1234.5, " FPS 1234"},
                                                   {-3.0, " FPS 000"}, {nan, " FPS 000"}};
    for (const auto& [fps, text] : rows)
        EXPECT_EQ(KestrunAudioProcessorEditor::fpsText(fps), text) << fps;

    EditorHarness h;
    auto& e = h.open();
    double now = 5000.0;
    for (int i = 0; i < 200; ++i)
        e.measureFps(now += 1000.0 / 60.0);
    EXPECT_NEAR(e.fps, 60.0, 0.5);
    e.measureFps(now); // no time passed: the counter falls toward 0
    EXPECT_NEAR(e.fps, 0.92 * 60.0, 0.5);
}

TEST_F(EditorTest, FpsCounterSitsBottomRightWhileShown)
{
    auto& e = editor();
    auto& d = data();
    d.showFps = true;
    e.fps = 60.0;
    e.refreshFromEngine();
    const auto box = e.fpsRect;
    // Laid out bottom-right in (0, -5, width - 10, height), then padded by 4 pixels.
    EXPECT_NEAR(box.getRight(), e.getWidth() - 6, 3);
    EXPECT_NEAR(box.getBottom(), e.getHeight() - 1, 4);
    EXPECT_GT(box.getWidth(), 20);
    EXPECT_TRUE(showsGreenIn(e, box));

    d.showFps = false;
    e.refreshFromEngine();
    EXPECT_FALSE(showsGreenIn(e, box));
}
