/*
 * Shows and edits a curve of points kept as atomics in data->recorder. The left part of the panel
 * is the drawing area and the strip to its right shows the level. Mouse gestures write the points
 * directly. Left drag draws, right sets every point to one level, a middle drag scales or shifts a
 * snapshot taken at the press, and a double click zeroes the points. Pressing in the level strip
 * records at a level taken from the pointer's height until the button is released. Each edit
 * raises pathDirty, so the next paintView rebuilds the path once. repaintPlayback reads playheadX
 * and valueY, left by the last paintView, to repaint only what moved.
 */
#include "editor/recorder_panel.h"
#include "core/data_manager.h"
#include "editor/panel_menu.h"
#include "editor/right_colours.h"
#include "kit/fitted_label.h"

#include <cmath>

namespace
{
const juce::String helpText{
    "DragY fader to record, Lclic: draw, Rclic: reset, Mclic: scale/shift "};
const juce::String offLabel{"recorder is off"};
// The drawing area's share of the width. The level strip takes the rest after a 2-pixel gap: a
// width of 200 gives a drawing area 160 wide and a level strip at x 162, 38 wide.
constexpr float drawFraction = 0.8f;
// The panel diagonal at which uiScale is 1: a 184 by 138 panel has a diagonal of exactly 230.
constexpr float scaleDiagonal = 230.0f;
constexpr float labelHeight = 14.0f;
// How many segments of trail are drawn behind the playhead.
constexpr int trailSegments = 11;

// Engine values shown on screen: not-a-number as 0, and far-off ones kept near the panel so no
// coordinate overflows.
float shownValue(float v)
{
    return std::isfinite(v) ? juce::jlimit(-1.0f, 2.0f, v) : 0.0f;
}

// The play position as a fraction of the curve, held in 0..1, with any non-finite value read as 0.
float shownPosition(float p)
{
    return std::isfinite(p) ? juce::jlimit(0.0f, 1.0f, p) : 0.0f;
}

// Reads the shared count once and bounds it to 0..maxPoints, so every loop over points stays
// inside the array whatever the count holds.
int pointCount(const TRECORDER& rec)
{
    return juce::jlimit(0, TRECORDER::maxPoints, rec.pointsCount.load(std::memory_order_relaxed));
}
} // namespace

RECORDER::RECORDER()
{
    setOpaque(true);
    setTitle("Curve recorder");
    setHelpText(helpText);
    // Sized from maxPoints so that a full curve, with its start and end, fits without the path
    // growing while painting.
    path.preallocateSpace(TRECORDER::maxPoints * 3 + 12);
    labelFont = juce::Font(labelHeight);
}

void RECORDER::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const int w = getWidth(), h = getHeight();
    fullBounds = {0, 0, w, h};
    viewWidth = w;
    viewHeight = h;
    drawArea = {0, 0, juce::jmax((int)((float)w * drawFraction), 0), h};
    levelArea = {drawArea.getWidth() + 2, 0, juce::jmax(w - drawArea.getWidth() - 2, 0), h};
    // The diagonal is truncated to a whole number before dividing: a 200 by 100 panel gives hypot
    // 223.6, then 223, then a uiScale of about 0.97.
    uiScale = (float)(int)std::hypot((double)w, (double)h) / scaleDiagonal;
    labelFont = juce::Font(juce::jmax(1.0f, labelHeight * uiScale));
    // The path holds pixel coordinates for the old size, so it must be rebuilt at the next paint.
    if (data != nullptr)
        raise(data->recorder.pathDirty);
}

void RECORDER::mouseEnter(const juce::MouseEvent&)
{
    showHelp(data, helpText);
}

// Maps a row to a level, with the top at 1 and the bottom at 0, and clamps rows outside the panel.
// With a height of 100, y 25 gives 0.75. A panel of no height gives 0.
float RECORDER::levelAt(int y) const
{
    if (viewHeight <= 0)
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, 1.0f - (float)y / (float)viewHeight);
}

// Needs data to be non-null; it is only called from mouse handlers that have checked. The level is
// stored before recording is switched on, so the flag never comes on with a stale level.
void RECORDER::startRecording(int y)
{
    auto& rec = data->recorder;
    rec.recordLevel.store(levelAt(y), std::memory_order_relaxed);
    rec.recording.store(true, std::memory_order_relaxed);
    raise(rec.pathDirty);
}

// Sets each point up to the bounded count to one level clamped to 0..1. A non-finite level or a
// missing data pointer leaves the points alone.
void RECORDER::fillLevel(float level)
{
    if (data == nullptr || !std::isfinite(level))
        return;
    auto& rec = data->recorder;
    const float v = juce::jlimit(0.0f, 1.0f, level);
    const int count = pointCount(rec);
    for (int i = 0; i < count; ++i)
        rec.points[(size_t)i].store(v, std::memory_order_relaxed);
    raise(rec.pathDirty);
}

// Maps x to a point index and y to a value, with the bottom of the area at 0 and the top at 1.
// Every point between the previous index and this one is filled, so a fast drag leaves no gaps.
// start resets the previous index so a new stroke does not join the last one.
void RECORDER::drawPoints(int x, int y, bool start)
{
    if (data == nullptr || drawArea.getHeight() <= 0)
        return;
    auto& rec = data->recorder;
    const int count = pointCount(rec);
    int k = 0;
    if (count > 0 && drawArea.getWidth() > 0)
    {
        // As floating point, held within the points before the conversion: a pointer far
        // outside the panel reaches the first or last point, never beyond.
        const double column =
            (double)(x - drawArea.getX()) * (double)count / (double)drawArea.getWidth();
        // With 64 points in a 160-wide area, x 80 gives column 32.0, so k is 32.
        k = (int)juce::jlimit(0.0, (double)(count - 1), column);
    }
    if (start)
        lastIndex = k;
    // Keeps the stored index inside the array even when count is 0 and k stayed 0.
    lastIndex = juce::jlimit(0, TRECORDER::maxPoints - 1, lastIndex);

    const float top = (float)drawArea.getY(), bottom = (float)drawArea.getBottom();
    // With the top at 0 and the bottom at 100, y 25 gives (25-100)/(0-100) = 0.75.
    const float v = juce::jlimit(0.0f, 1.0f, ((float)y - bottom) / (top - bottom));
    for (int i = juce::jmin(lastIndex, k); i <= juce::jmax(lastIndex, k); ++i)
        rec.points[(size_t)i].store(v, std::memory_order_relaxed);
    raise(rec.pathDirty);
    lastIndex = k;
}

void RECORDER::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr || viewWidth <= 0 || viewHeight <= 0)
        return;
    auto& rec = data->recorder;
    // Drags are dispatched by where the press happened, not where the pointer is now, so a stroke
    // continues after leaving its area.
    pressPosition = e.getPosition();
    const int x = pressPosition.x, y = pressPosition.y;
    // The gap between the two areas edits nothing, so it records no undo step either.
    if (drawArea.contains(pressPosition) || levelArea.contains(pressPosition))
        data->pgm.storeUndoStep(KIND_RECORDER);
    if (drawArea.contains(pressPosition))
    {
        if (e.mods.isLeftButtonDown())
            drawPoints(x, y, true);
        else if (e.mods.isRightButtonDown())
            fillLevel(levelAt(y));
        else if (e.mods.isMiddleButtonDown())
            for (int i = 0; i < TRECORDER::maxPoints; ++i)
                rec.snapshot[(size_t)i] = rec.points[(size_t)i].load(std::memory_order_relaxed);
    }
    else if (levelArea.contains(pressPosition))
    {
        startRecording(y);
    }
    repaint();
}

void RECORDER::mouseEdit(const juce::MouseEvent& e)
{
    if (data == nullptr || viewWidth <= 0 || viewHeight <= 0)
        return;
    auto& rec = data->recorder;
    const auto at = e.getPosition();
    // Dispatches by the press position, as mouseDown recorded it, rather than by the current
    // position.
    if (drawArea.contains(pressPosition))
    {
        if (e.mods.isLeftButtonDown())
            drawPoints(at.x, at.y, false);
        else if (e.mods.isRightButtonDown())
            fillLevel(levelAt(at.y));
        else if (e.mods.isMiddleButtonDown())
        {
            // Scales about 0.5 by 1 + 2g (drag right to expand), shifts by s (drag up to raise).
            const float g = (float)(at.x - pressPosition.x) * 2.0f / (float)viewWidth;
            const float s = (float)(pressPosition.y - at.y) / (float)viewHeight;
            const int count = pointCount(rec);
            for (int i = 0; i < count; ++i)
            {
                // With viewWidth 200, a drag 50 to the right gives g 0.5 and a factor of 2: 0.75
                // becomes 1.0 and 0.25 becomes 0. With viewHeight 100, a drag 20 upward adds 0.2.
                const float v = rec.snapshot[(size_t)i] * (1.0f + 2.0f * g) - g + s;
                rec.points[(size_t)i].store(std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f,
                                            std::memory_order_relaxed);
            }
            raise(rec.pathDirty);
        }
    }
    else if (levelArea.contains(pressPosition))
    {
        // While the press stays in the level strip, each drag step updates the recording level to
        // the pointer's height.
        startRecording(at.y);
    }
}

void RECORDER::mouseDrag(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    mouseEdit(e);
    repaint();
}

// Stops recording for any button wherever the release happens, even if it was not recording.
void RECORDER::mouseUp(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data != nullptr)
        data->recorder.recording.store(false, std::memory_order_relaxed);
    repaint();
}

void RECORDER::mouseDoubleClick(const juce::MouseEvent&)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    auto& rec = data->recorder;
    data->pgm.storeUndoStep(KIND_RECORDER);
    // Clears the whole array, not only the counted points, after storing an undo step.
    for (auto& point : rec.points)
        point.store(0.0f, std::memory_order_relaxed);
    raise(rec.pathDirty);
    repaint();
}

// playheadX and valueY come from the last paintView. When the playhead is within the first tenth,
// it has wrapped, and the drawing area is repainted from 0 with a 2-pixel margin, which covers the
// old playhead at the end. When it moved forward, the repaint runs from a tenth behind the old
// playhead to 2 pixels past the new one. Otherwise the whole panel is repainted.
void RECORDER::repaintPlayback()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    const auto& rec = data->recorder;
    const int w = drawArea.getWidth();
    const int column = (int)(shownPosition(rec.playPos.load(std::memory_order_relaxed)) * (float)w);
    const int margin = (int)(0.1f * (float)w);
    auto strip = fullBounds;
    if (column < margin)
        strip = {0, fullBounds.getY(), w + 2, fullBounds.getHeight()};
    else if (column >= playheadX)
        strip = {playheadX - margin, fullBounds.getY(),
                 juce::jmax(column + 2 - (playheadX - margin), 0), fullBounds.getHeight()};
    repaint(strip);

    const float value = shownValue(rec.currentValue.load(std::memory_order_relaxed));
    // The level band runs from the old row to the new one with 2 pixels either side: with height
    // 100, a value of 0.3 gives row 70, and an old valueY of 65 repaints rows 63 to 72.
    const int row = (int)((float)viewHeight - value * (float)viewHeight);
    const int from = juce::jmin(row, valueY) - 2, to = juce::jmax(row, valueY) + 2;
    repaint(levelArea.getX(), from, levelArea.getWidth(), to - from);
}

void RECORDER::paint(juce::Graphics& g)
{
    if (data != nullptr && data->recorder.isOn())
        paintView(g);
    else
        paintOff(g);
}

void RECORDER::paintFrames(juce::Graphics& g, bool recording)
{
    g.fillAll(juce::Colour(recorderColours::background));
    // Both frames turn to the recording colour while recording.
    g.setColour(juce::Colour(recording ? recorderColours::recording : recorderColours::frame));
    g.drawRect(levelArea, 1);
    g.drawRect(drawArea, 1);
}

void RECORDER::paintOff(juce::Graphics& g)
{
    paintFrames(g, false);
    g.setColour(juce::Colour(recorderColours::offLabel));
    drawFittedLabel(g, offLabel, drawArea, labelFont, juce::Justification::centred);
}

// Value 0 sits at the bottom of the area and 1 at the top. Values from -1 to 2 may fall outside
// it: with a height of 100, 0.25 gives 75.
float RECORDER::valueToY(float v) const
{
    const float h = (float)drawArea.getHeight();
    return (float)drawArea.getY() + shownValue(v) * (0.0f - h) + h;
}

// Needs count to be at least 1, because it reads point(count - 1). The path starts at the left
// edge at the first point's height, has a vertex at i*w/count for each point, and ends flat at the
// right edge. With 4 points and a width of 160, the vertices fall at x 0, 40, 80 and 120, then
// 160.
void RECORDER::rebuildPath(int count)
{
    const auto& rec = data->recorder;
    const float w = (float)drawArea.getWidth();
    auto point = [&rec](int i) { return rec.points[(size_t)i].load(std::memory_order_relaxed); };
    path.clear();
    path.startNewSubPath((float)drawArea.getX(), valueToY(point(0)));
    for (int i = 0; i < count; ++i)
        path.lineTo((float)i * w / (float)count, valueToY(point(i)));
    path.lineTo((float)drawArea.getX() + w, valueToY(point(count - 1)));
}

void RECORDER::paintView(juce::Graphics& g)
{
    auto& rec = data->recorder;
    const bool recording = rec.recording.load(std::memory_order_relaxed);
    paintFrames(g, recording);
    const float w = (float)drawArea.getWidth(), h = (float)drawArea.getHeight();
    g.setColour(juce::Colour(recorderColours::centreLine));
    g.fillRect(juce::Rectangle<float>((float)drawArea.getX(),
                                      (float)drawArea.getY() + (float)(drawArea.getHeight() / 2), w,
                                      1.0f));

    // Without points there is no curve, playhead or trail to draw.
    const int count = pointCount(rec);
    if (count == 0)
        return;

    const auto curve =
        juce::Colour(recording ? recorderColours::recording : recorderColours::curve);
    // The level bar's row, kept in valueY so that repaintPlayback can repaint the band it leaves.
    const float a = shownValue(rec.currentValue.load(std::memory_order_relaxed)) * (0.0f - h) + h;
    g.setColour(curve);
    g.fillRect(juce::Rectangle<float>((float)levelArea.getX(), a - 1.0f,
                                      (float)levelArea.getWidth(), 2.0f));
    valueY = (int)a;

    // Consumes the flag, so a burst of edits costs one rebuild and unchanged frames reuse the
    // path.
    if (takeFlag(rec.pathDirty))
        rebuildPath(count);
    g.strokePath(path, juce::PathStrokeType(1.5f));

    const auto playhead = curve.brighter(0.4f);
    const float playPos = shownPosition(rec.playPos.load(std::memory_order_relaxed));
    const float j = playPos * w;
    playheadX = (int)j;
    g.setColour(playhead);
    g.fillRect(playheadX, drawArea.getY(), 1, drawArea.getHeight());
    g.fillRect(playheadX - 2, (int)a - 2, 4, 4);

    // The trail fades behind the playhead and stops at the loop's wrap.
    const auto trail = playhead.brighter(0.4f);
    // The index under the playhead: count 64 at position 0.5 gives 32.
    const int current = (int)((float)count * playPos);
    juce::Point<float> previous{j, a};
    for (int i = 1; i <= trailSegments; ++i)
    {
        // The double modulo keeps indices behind 0 in range: count 64, current 3 and i 5 give (-2
        // % 64 + 64) % 64 = 62.
        const int p = ((current - i) % count + count) % count;
        const juce::Point<float> next{
            (float)p * w / (float)count,
            valueToY(rec.points[(size_t)p].load(std::memory_order_relaxed))};
        if (next.x < previous.x)
        {
            // The trail fades from 0.9375 of the playhead's alpha at i 1 to 0.3125 at i 11.
            const float fade = 1.0f - (float)i * 0.75f / 12.0f;
            const int alpha = juce::jmin(255, juce::roundToInt((float)playhead.getAlpha() * fade));
            g.setColour(trail.withAlpha((juce::uint8)alpha));
            g.drawLine({previous, next}, 3.0f);
        }
        previous = next;
    }
}
