// The recorder panel: its geometry, drawing, filling, scaling and shifting the loop with the
// mouse (each press one undo step of the recorder), the level fader that records, and what it
// draws with no points or no size.

#include "support/editor_fixture.h"

#include <cmath>

namespace
{
using Mods = juce::ModifierKeys;
// Sizes the recorder panel to 200 × 100 with the recorder on, then sends it presses, drags and
// releases with the left, right and middle buttons. The tests read back the recorder's points,
// recording flag, level and undo history. The drawing is checked by counting snapshot pixels near
// a colour or by sampling single pixels. The loop covers the first 128 points, and points past it
// must stay as they were.
const Mods left = Mods::leftButtonModifier;
const Mods right = Mods::rightButtonModifier;
const Mods middle = Mods::middleButtonModifier;
} // namespace

class RecorderPanel : public EditorTest
{
  protected:
    // toggleOn runs only when the recorder is off, because it toggles the state rather than
    // setting it.
    void SetUp() override
    {
        EditorTest::SetUp();
        // Draw area 160 wide, level area from x = 162, 38 wide.
        panel().setSize(200, 100);
        if (!rec().isOn())
            rec().toggleOn();
    }

    RECORDER& panel() { return editor().right.recorder; }
    TRECORDER& rec() { return data().recorder; }
    float point(int i) { return rec().points[(size_t)i].load(); }
    // The undo step count is the number of undo descriptions.
    size_t undoSteps() { return (size_t)data().pgm.undoManager.getUndoDescriptions().size(); }

    void fill(float v)
    {
        for (auto& p : rec().points)
            p = v;
    }

    // Press, drag and release all carry the same modifiers.
    void stroke(juce::Point<float> from, juce::Point<float> to, Mods mods)
    {
        gui_events::down(panel(), from, mods);
        gui_events::drag(panel(), from, to, mods);
        gui_events::up(panel(), from, to, mods);
    }

    // Pixels of the panel near a colour.
    int pixelsNear(juce::Colour colour)
    {
        const auto image = panel().createComponentSnapshot(panel().getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                count += std::abs(p.getRed() - colour.getRed()) +
                                     std::abs(p.getGreen() - colour.getGreen()) +
                                     std::abs(p.getBlue() - colour.getBlue()) <
                                 20
                             ? 1
                             : 0;
            }
        return count;
    }
};

// The draw and level areas split the 200 px width with a 2 px gap. Entering the panel shows its
// help in the editor's status text.
TEST_F(RecorderPanel, Geometry)
{
    EXPECT_EQ(panel().drawArea, juce::Rectangle<int>(0, 0, 160, 100));
    EXPECT_EQ(panel().levelArea, juce::Rectangle<int>(162, 0, 38, 100));
    EXPECT_FLOAT_EQ(panel().uiScale, 223.0f / 230.0f);

    gui_events::move(panel(), {10.0f, 10.0f});
    panel().mouseEnter(gui_events::make(panel(), {10.0f, 10.0f}, {}));
    EXPECT_EQ(editor().getStatusText(),
              "DragY fader to record, Lclic: draw, Rclic: reset, Mclic: scale/shift ");
}

// Left strokes write each point from the pointer height: mid-height gives 0.5, far above clamps to
// 1, and far below clamps to 0. A stroke from x = 80, half of 160, leaves the first 64 points as
// they were. A right press sets the whole loop from its height.
TEST_F(RecorderPanel, MouseEditsTheLoop)
{
    ASSERT_EQ(rec().pointsCount.load(), 128);
    struct ROW
    {
        const char* name;
        float start; // every point before
        juce::Point<float> from, to;
        Mods mods;
        std::function<float(int)> expect; // point i after, for i < 128
    };
    auto constant = [](float v) { return [v](int) { return v; }; };
    auto alternating = [](int i) { return i % 2 == 0 ? 0.25f : 0.75f; };
    const ROW rows[] = {
        {"left stroke edge to edge at mid-height", 0.0f, {0, 50}, {159, 50}, left, constant(0.5f)},
        {"a stroke far above the panel stores 1",
         0.0f,
         {0, 50},
         {159, -10000},
         left,
         constant(1.0f)},
        {"far below and right stores 0",
         1.0f,
         {80, 50},
         {1.0e5f, 1.0e5f},
         left,
         [](int i) { return i < 64 ? 1.0f : 0.0f; }},
        {"right click at the top", 0.0f, {40, 0}, {40, 0}, right, constant(1.0f)},
        {"right drag below the bottom", 1.0f, {40, 99}, {40, 150}, right, constant(0.0f)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        fill(row.start);
        stroke(row.from, row.to, row.mods);
        for (int i = 0; i < 128; ++i)
            ASSERT_NEAR(point(i), row.expect(i), 1e-6f) << i;
        EXPECT_EQ(point(200), row.start) << "points past the loop stay";
    }

    // Middle drags scale about 0.5 (right) and shift (up) what the press saw.
    for (int i = 0; i < TRECORDER::maxPoints; ++i)
        rec().points[(size_t)i] = alternating(i);
    // Scaling about 0.5 by 2 maps 0.25 to 0.5 + 2 × (0.25 − 0.5) = 0 and maps 0.75 to 1.
    stroke({40, 50}, {90, 50}, middle); // a quarter of the width: scale 2
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(point(i), i % 2 == 0 ? 0.0f : 1.0f, 1e-6f) << i;
    for (int i = 0; i < TRECORDER::maxPoints; ++i)
        rec().points[(size_t)i] = alternating(i);
    // 10 px of the 100 px height shifts each point by 0.1, so 0.25 becomes 0.35.
    stroke({40, 50}, {40, 40}, middle); // up a tenth of the height
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(point(i), alternating(i) + 0.1f, 1e-6f) << i;
    EXPECT_EQ(point(300), alternating(300));
}

// Holding the fader records at level 1 − y / 100, so y = 20 gives 0.8, and the level is clamped to
// 1 above the panel and 0 below it. The frames are red while recording and go back to grey on
// release.
TEST_F(RecorderPanel, LevelFaderRecordsWhileHeld)
{
    struct ROW
    {
        float y, level;
    };
    const ROW rows[] = {{20.0f, 0.8f}, {-500.0f, 1.0f}, {5000.0f, 0.0f}};
    const auto red = juce::Colour(0xffaa2525), frame = juce::Colour(0xff505050);
    const juce::Point<float> fader{180.0f, 20.0f};
    gui_events::down(panel(), fader);
    for (const auto& row : rows)
    {
        gui_events::drag(panel(), fader, {180.0f, row.y});
        EXPECT_TRUE(rec().recording.load());
        EXPECT_FLOAT_EQ(rec().recordLevel.load(), row.level);
    }
    // The level area's left frame (the playhead may cover the draw area's).
    auto frameColour = [this]
    { return panel().createComponentSnapshot(panel().getLocalBounds()).getPixelAt(162, 50); };
    EXPECT_EQ(frameColour(), red) << "the frames turn red while recording";
    gui_events::up(panel(), fader, fader);
    EXPECT_FALSE(rec().recording.load());
    EXPECT_EQ(frameColour(), frame);
}

// Every point is given a distinct value. A double click on the fader clears all maxPoints points,
// and one undo must bring back the first 128.
TEST_F(RecorderPanel, DoubleClickClearsEveryPointAsOneUndoStep)
{
    for (int i = 0; i < TRECORDER::maxPoints; ++i)
        rec().points[(size_t)i] = 0.001f * (float)i;
    // On the fader, so the two presses of the double click draw nothing.
    const juce::Point<float> fader{180.0f, 50.0f};
    gui_events::down(panel(), fader);
    gui_events::up(panel(), fader, fader);
    gui_events::down(panel(), fader, left, 2);
    gui_events::up(panel(), fader, fader);
    panel().mouseDoubleClick(gui_events::make(panel(), fader, left, 2, fader));
    for (int i = 0; i < TRECORDER::maxPoints; ++i)
        ASSERT_EQ(point(i), 0.0f) << i;

    data().pgm.undo();
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ(point(i), 0.001f * (float)i) << i;
}

// With pointsCount at 0 and the path marked dirty, a press at the top still sets point 0. Yet no
// curve pixels, plain or brightened, are drawn, and the centre of the draw area shows the centre
// line colour.
TEST_F(RecorderPanel, NoPointsDrawsFramesAndCentreLineOnly)
{
    const auto curve = juce::Colour(0xff258025);
    fill(0.8f);
    EXPECT_GT(pixelsNear(curve), 20);

    rec().pointsCount = 0;
    raise(rec().pathDirty);
    gui_events::down(panel(), {100.0f, 0.0f});
    gui_events::up(panel(), {100.0f, 0.0f}, {100.0f, 0.0f});
    EXPECT_EQ(point(0), 1.0f) << "with no points the drawing index is held at 0";
    EXPECT_EQ(pixelsNear(curve), 0);
    EXPECT_EQ(pixelsNear(curve.brighter(0.4f)), 0);
    const auto image = panel().createComponentSnapshot(panel().getLocalBounds());
    EXPECT_EQ(image.getPixelAt(80, 50), juce::Colour(0xff353535)) << "the centre line";
    panel().repaintPlayback();
}

// At zero size, strokes with any button store no undo step, change no point and do not start
// recording. A repaint and a 1 × 1 snapshot must still run.
TEST_F(RecorderPanel, APanelOfNoSizeIgnoresTheMouse)
{
    panel().setSize(0, 0);
    fill(0.3f);
    const auto steps = undoSteps();
    stroke({0, 0}, {50, 50}, left);
    stroke({0, 0}, {50, 50}, right);
    stroke({0, 0}, {50, 50}, middle);
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(point(0), 0.3f);
    EXPECT_FALSE(rec().recording.load());
    panel().repaintPlayback();
    panel().createComponentSnapshot({0, 0, 1, 1});
}
