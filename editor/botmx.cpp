/*
 * Draws and edits the modulation matrix: one cell per source and destination, in source columns
 * and destination rows, plus a fifth column of boxes showing each fed destination's history.
 * attach binds every cell to its route's atomic affects, vmin and vmax. Cells of missing sources
 * stay unbound, and they are neither painted nor edited. A gesture runs through mouseDown,
 * mouseDrag, mouseUp and sometimes mouseDoubleClick. These share the press state, the chosen end
 * (editsMin) and the deferred undo flag, so a double click counts as one undo step. liveRects
 * lists the cells and boxes that change while sources run, for repaintLiveRects.
 */
#include "editor/botmx.h"
#include "core/data_manager.h"
#include "basics/keys.h"
#include "basics/roles.h"
#include "editor/bot_lfo_rates.h"
#include "editor/panel_menu.h"
#include "editor/right_colours.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"

#include <cmath>
#include <utility>

namespace
{
// With Ctrl held, both steps are ten times smaller.
constexpr float dragStep = 0.01f; // per pixel
constexpr float wheelStep = 0.2f; // per wheel unit
constexpr float ctrlSlowdown = 0.1f;
constexpr float nameFontHeight = 15.0f;
const juce::String helpText{"Lclic: on-off Rclic: reset. top is max, bottom is min of mod range. "
                            "Mdrag shift/scale. Ctrl+Dblc DFT. "};

// Values written by drags and the wheel, and all values drawn, are held within -1..1.
float clampRange(float v)
{
    return juce::jlimit(-1.0f, 1.0f, v);
}

float slowdown(const juce::MouseEvent& e)
{
    return e.mods.isCtrlDown() ? ctrlSlowdown : 1.0f;
}

// Unlike the strip's snapped, sizes are not clamped; both callers handle empty or tiny results.
juce::Rectangle<int> roundedArea(juce::Rectangle<float> r)
{
    const int left = juce::roundToInt(r.getX()), top = juce::roundToInt(r.getY());
    const int right = juce::roundToInt(r.getRight()), bottom = juce::roundToInt(r.getBottom());
    return {left, top, right - left, bottom - top};
}

// Brightness is multiplied by factor and capped at 1, so 1.5 on a brightness of 0.8 gives 1.
juce::Colour withBrightnessScaled(juce::Colour c, float factor)
{
    return c.withBrightness(juce::jmin(1.0f, c.getBrightness() * factor));
}
} // namespace

BOTMX::BOTMX()
{
    setOpaque(true);
    setTitle("Modulation grid");
    setHelpText(helpText);
    // Cells are numbered source-major: index i is source i / numDestinations and destination i %
    // numDestinations. Everything else looks a cell up as s * numDestinations + d.
    for (int i = 0; i < (int)cells.size(); ++i)
    {
        cells[(size_t)i].index = i;
        cells[(size_t)i].source = i / numDestinations;
        cells[(size_t)i].destination = i % numDestinations;
    }
    // Room for every cell and box, so the per-frame rebuild never allocates.
    liveRects.ensureStorageAllocated((int)cells.size() + numDestinations);
    historyPath.preallocateSpace(MOD_HISTORY::ringSize * 3 + 16);
}

void BOTMX::attach(DATA_MANAGER& dm)
{
    data = &dm;
    auto& matrix = dm.modMatrix;
    for (int s = 0; s < numSources; ++s)
    {
        // Sources the matrix does not have leave their cells unbound.
        Tmods* source = s < matrix.numSources ? matrix.sources[(size_t)s] : nullptr;
        if (source == nullptr)
            continue;
        for (int d = 0; d < numDestinations; ++d)
        {
            auto& cell = cells[(size_t)(s * numDestinations + d)];
            auto& route = source->route(d);
            cell.vmin = &route.vmin;
            cell.vmax = &route.vmax;
            cell.affects = &route.affects;
        }
    }
    // Which cells are live depends on the routes just bound, so the list is rebuilt.
    collectActiveCells();
}

bool BOTMX::sourceIsOn(int source) const
{
    if (data == nullptr || source < 0 || source >= data->modMatrix.numSources)
        return false;
    const auto* s = data->modMatrix.sources[(size_t)source];
    return s != nullptr && s->isOn();
}

// Returns the lowest-numbered source that is bound, on and routed to this destination, or -1.
// Callers only test whether one exists.
int BOTMX::firstLiveSource(int destination) const
{
    for (int s = 0; s < numSources; ++s)
    {
        const auto& cell = cells[(size_t)(s * numDestinations + destination)];
        if (cell.isBound() && sourceIsOn(s) && cell.affects->load(std::memory_order_relaxed))
            return s;
    }
    return -1;
}

// Which end a gesture edits is decided once, at the press, through editsMin.
std::atomic<float>* BOTMX::editedValue(const MATRIX_CELL& cell) const
{
    return editsMin ? cell.vmin : cell.vmax;
}

void BOTMX::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    width = getWidth();
    height = getHeight();
    bounds = {0, 0, width, height};
    // The component has five equal columns and ten equal rows, and each cell is inset 1 pixel and
    // 2 pixels smaller. Example: 500 by 300 gives 100 by 30 slots, so source 1, destination 2
    // covers x 101, y 61, 98 by 28.
    const float column = (float)width / 5.0f, row = (float)height / 10.0f;
    const float cellW = juce::jmax(column - 2.0f, 0.0f), cellH = juce::jmax(row - 2.0f, 0.0f);
    for (auto& cell : cells)
        cell.area = {(float)cell.source * column + 1.0f, (float)cell.destination * row + 1.0f,
                     cellW, cellH};
    for (int d = 0; d < numDestinations; ++d)
        boxes[(size_t)d] = {(float)width - column + 1.0f, (float)d * row + 1.0f, cellW, cellH};
    // The live list still holds the old areas, so it is rebuilt once data is attached.
    if (data != nullptr)
        collectActiveCells();
}

int BOTMX::cellAtPosition(juce::Point<float> position) const
{
    // Clamped as floating point before any integer conversion: a position far outside or a
    // grid of no size gives an edge cell, never an out-of-range conversion.
    auto held = [](float v) { return std::isfinite(v) ? juce::jlimit(-1.0e6f, 1.0e6f, v) : 0.0f; };
    const float x = (float)juce::roundToInt(held(position.x));
    const float y = (float)juce::roundToInt(held(position.y));
    // Example: 500 by 300 and the point (250, 75) give columnF 2.5 and rowF 2.5, so source 2,
    // destination 2. Points in the box column or outside the grid clamp to the nearest source and
    // destination.
    const float rowF = height > 0 ? y * 10.0f / (float)height : 0.0f;
    const float columnF = width > 0 ? x * 5.0f / (float)width : 0.0f;
    const int d = (int)juce::jlimit(0.0f, (float)(numDestinations - 1), rowF);
    const int s = (int)juce::jlimit(0.0f, (float)(numSources - 1), columnF);
    return s * numDestinations + d;
}

// Uses the press position rather than the current one, so drags and releases act on the cell the
// press chose.
int BOTMX::cellAt(const juce::MouseEvent& e) const
{
    return cellAtPosition(e.mouseDownPosition);
}

void BOTMX::collectActiveCells()
{
    // clearQuick keeps the reserved storage, so rebuilding the list does not allocate.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    liveRects.clearQuick();
    auto addArea = [this](juce::Rectangle<float> area)
    {
        const auto r = roundedArea(area);
        if (r.getWidth() > 0 && r.getHeight() > 0)
            liveRects.add(r);
    };
    for (const auto& cell : cells)
        if (cell.isBound() && cell.affects->load(std::memory_order_relaxed) &&
            sourceIsOn(cell.source))
            addArea(cell.area);
    for (int d = 0; d < numDestinations; ++d)
        if (firstLiveSource(d) >= 0)
            addArea(boxes[(size_t)d]);
}

void BOTMX::repaintLiveRects()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    for (const auto& r : liveRects)
        repaint(r);
}

// The hover highlight is worked out while painting, so every move repaints the whole grid.
void BOTMX::mouseMove(const juce::MouseEvent& e)
{
    lastMouse = e.position;
    repaint();
}

void BOTMX::mouseEnter(const juce::MouseEvent&)
{
    hovering = true;
    showHelp(data, helpText);
}

void BOTMX::mouseExit(const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

// Shows the edited end with two decimals: 0.456 shows as 0.46.
void BOTMX::takeReadout(const MATRIX_CELL& cell)
{
    if (const auto* v = editedValue(cell))
        readoutText = juce::String(v->load(std::memory_order_relaxed), 2);
}

void BOTMX::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    pressed = true;
    pressMods = e.mods;
    pressX = e.position.x;
    pressY = e.position.y;
    lastMouse = e.position;
    const int c = cellAt(e);
    selectedCell = c;
    auto& cell = cells[(size_t)c];
    suppressToggle = false;
    if (data == nullptr || !cell.isBound())
        return;

    // The second press of a double click continues the first click's gesture: the state before
    // the first press is already stored, and a double click is one undo step. Should the press
    // turn out to be no double click, its drag or release stores the step.
    undoDeferred = e.getNumberOfClicks() > 1;
    if (!undoDeferred)
    {
        data->pgm.storeUndoStep(sourceUndoKinds[(size_t)cell.source]);
        // The routes are kept as they stand before the first click, so a Ctrl double click can put
        // them back before it clears.
        keepRoutesBeforeClicks();
    }
    startMin = cell.vmin->load(std::memory_order_relaxed);
    startMax = cell.vmax->load(std::memory_order_relaxed);

    // A left press on an unrouted cell routes it at once and sets suppressToggle, so the release
    // does not switch it straight back off. On a routed cell, the release does the switching.
    if (e.mods.isLeftButtonDown())
    {
        if (!cell.affects->load(std::memory_order_relaxed))
        {
            cell.affects->store(true, std::memory_order_relaxed);
            suppressToggle = true;
            collectActiveCells();
        }
        data->modMatrix.refresh();
    }
    // A press in the lower half edits vmin and one in the upper half edits vmax; that choice holds
    // for the whole gesture.
    editsMin = e.position.y > cell.area.getY() + cell.area.getHeight() / 2.0f;
    // A right press resets the chosen end to 0.
    if (e.mods.isRightButtonDown())
        editedValue(cell)->store(0.0f, std::memory_order_relaxed);
    takeReadout(cell);
    repaint();
    dragDelta = 0.0f;
    lastY = prevY = e.position.y;
}

void BOTMX::mouseDrag(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    middleDrag = e.mods.isMiddleButtonDown();
    const auto& cell = cells[(size_t)cellAt(e)];
    auto* target = editedValue(cell);
    if (data == nullptr || target == nullptr || !cell.isBound())
        return;

    // A drag shows the press was no double click, so any deferred undo step is stored now.
    storeDeferredUndoStep(cell);
    // Any left or middle drag counts as an edit, so the release will not toggle the route.
    suppressToggle = e.mods.isLeftButtonDown() || e.mods.isMiddleButtonDown();
    lastMouse = e.position;
    const float y = e.position.y;
    // dragDelta is measured from the previous event, so each event adds only its own movement.
    // Example: 10 pixels up gives k -0.1, or -0.01 with Ctrl.
    dragDelta = y - prevY;
    lastY = prevY = y;
    const float k = dragDelta * dragStep * slowdown(e);

    // Example of the vertical mode: min -0.5, max 0.5 and 10 pixels down give k 0.1, so the range
    // becomes -0.4..0.4. startMin and startMax carry on across events unclamped; only the stored
    // copies are held in -1..1.
    if (middleDrag)
    {
        const auto& tracker = data->mouseTracker;
        if (tracker.vertical)
        {
            // Down narrows the range symmetrically, up widens it.
            startMax -= k;
            startMin += k;
        }
        else
        {
            // Right shifts the range up.
            const float f = (float)tracker.dx * dragStep * slowdown(e);
            startMax += f;
            startMin += f;
        }
        cell.vmax->store(clampRange(startMax), std::memory_order_relaxed);
        cell.vmin->store(clampRange(startMin), std::memory_order_relaxed);
    }
    else
    {
        // A plain drag upwards raises the edited end, because screen y grows downwards. Example:
        // 0.2 and 5 pixels up give 0.25.
        target->store(clampRange(target->load(std::memory_order_relaxed) - k),
                      std::memory_order_relaxed);
    }
    takeReadout(cell);
    repaint();
}

// Called after a route goes off: refreshes the matrix, sets every curve's modAmount back to 1 and
// rebuilds the live list. It reads data without a check; both callers test it first.
void BOTMX::routesSwitchedOff()
{
    data->modMatrix.refresh();
    for (auto& curve : data->curves)
        curve.modAmount.store(1.0f, std::memory_order_relaxed);
    collectActiveCells();
}

void BOTMX::mouseUp(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    lastMouse = e.position;
    pressed = false;
    middleDrag = false;
    if (data == nullptr)
        return;
    auto& cell = cells[(size_t)cellAt(e)];
    // A release that a double click follows leaves the step to it.
    if (e.getNumberOfClicks() < 2)
        storeDeferredUndoStep(cell);
    // A plain left click toggles the route as its own KIND_GLOBALS undo step. A press that already
    // switched the cell on, or any left or middle drag, leaves the route alone.
    if (pressMods.isLeftButtonDown() && !suppressToggle && cell.isBound())
    {
        data->pgm.storeUndoStep(KIND_GLOBALS);
        const bool nowOn = !cell.affects->load(std::memory_order_relaxed);
        cell.affects->store(nowOn, std::memory_order_relaxed);
        if (!nowOn)
            routesSwitchedOff();
        else
            collectActiveCells();
    }
    // The frequency curve tables are updated after every release once data is set, whether or not
    // anything changed.
    data->updateCurveTables(curve_role::freq, -1);
    repaint();
}

void BOTMX::mouseDoubleClick(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // The double click ends the gesture its clicks began: all of it is one undo step.
    const bool afterClicks = std::exchange(undoDeferred, false);
    // Without Ctrl, the double click only ends the deferral, and the second press's edits share
    // the undo step the first press stored.
    if (!e.mods.isCtrlDown() || data == nullptr)
        return;
    // The clear is undone in one step back to the routes before the first click: the clicks' own
    // switching is taken back, and every source's section is stored as it stands (what earlier
    // gestures left in the other columns stays their own step) before the clear.
    if (afterClicks)
        restoreRoutesBeforeClicks();
    for (const int kind : sourceUndoKinds)
        data->pgm.storeUndoStep(kind);
    for (auto& cell : cells)
    {
        if (!cell.isBound())
            continue;
        // Cleared cells are unrouted, with the full range -1..1.
        cell.affects->store(false, std::memory_order_relaxed);
        cell.vmin->store(-1.0f, std::memory_order_relaxed);
        cell.vmax->store(1.0f, std::memory_order_relaxed);
    }
    // The histories are emptied so the boxes start fresh.
    for (auto& history : data->modHistory)
        history.clearRing();
    routesSwitchedOff();
    data->updateCurveTables(curve_role::freq, -1);
    repaint();
}

// Snapshot of every bound cell's route, indexed like cells.
void BOTMX::keepRoutesBeforeClicks()
{
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].isBound())
            routesBeforeClicks[i] = {cells[i].affects->load(std::memory_order_relaxed),
                                     cells[i].vmin->load(std::memory_order_relaxed),
                                     cells[i].vmax->load(std::memory_order_relaxed)};
}

void BOTMX::restoreRoutesBeforeClicks()
{
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].isBound())
        {
            const auto& kept = routesBeforeClicks[i];
            cells[i].affects->store(kept.affects, std::memory_order_relaxed);
            cells[i].vmin->store(kept.vmin, std::memory_order_relaxed);
            cells[i].vmax->store(kept.vmax, std::memory_order_relaxed);
        }
}

void BOTMX::storeDeferredUndoStep(const MATRIX_CELL& cell)
{
    // exchange clears the flag, so at most one deferred step is stored per gesture.
    if (std::exchange(undoDeferred, false))
        data->pgm.storeUndoStep(sourceUndoKinds[(size_t)cell.source]);
}

// The wheel edits without storing an undo step, and the half under the pointer picks vmin or vmax.
// Example: deltaY 0.1 adds 0.02, or 0.002 with Ctrl.
void BOTMX::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (!std::isfinite(wheel.deltaY))
        return;
    lastMouse = e.position;
    const auto& cell = cells[(size_t)cellAt(e)];
    if (!cell.isBound())
        return;
    const bool lowerHalf = lastMouse.y > cell.area.getY() + cell.area.getHeight() / 2.0f;
    auto* target = lowerHalf ? cell.vmin : cell.vmax;
    target->store(clampRange(target->load(std::memory_order_relaxed) +
                             wheel.deltaY * wheelStep * slowdown(e)),
                  std::memory_order_relaxed);
    repaint();
}

// Draws one bound cell. While no button is held, it reports through hoverHalf and hoverCell the
// half under the mouse, which paint highlights last.
void BOTMX::paintCell(juce::Graphics& g, const MATRIX_CELL& cell, juce::Rectangle<float>& hoverHalf,
                      juce::Rectangle<float>& hoverCell)
{
    const auto a = cell.area;
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    const bool on = cell.affects->load(std::memory_order_relaxed);
    const float vmin = clampRange(cell.vmin->load(std::memory_order_relaxed));
    const float vmax = clampRange(cell.vmax->load(std::memory_order_relaxed));
    const float cx = x + w / 2.0f, lo = x + 4.0f, hi = x + w - 4.0f;
    // pos maps -1..1 onto lo..hi, 4 pixels in from each side. Example: x 101, w 98 gives lo 105
    // and hi 195, so 0.5 lands at 172.5.
    auto pos = [lo, hi](float v) { return lo + (v + 1.0f) / 2.0f * (hi - lo); };

    if (on)
    {
        g.setColour(juce::Colour(gridColours::routedCell));
        g.fillRect(a);
        g.setColour(juce::Colour(sourceHue(cell.source), 1.0f, 0.2f, (juce::uint8)255));
        g.drawRect(a, 2.0f);
    }
    else
    {
        g.setColour(juce::Colour(gridColours::unroutedOutline));
        g.drawRect(a, 1.0f);
    }

    if (!pressed)
    {
        const auto upper = a.withHeight(h / 2.0f);
        const auto lower = a.withTrimmedTop(h / 2.0f);
        if (upper.contains(lastMouse))
            hoverHalf = upper, hoverCell = a;
        else if (lower.contains(lastMouse))
            hoverHalf = lower, hoverCell = a;
    }

    // The two bars grow from the centre towards their value.
    const float barH = juce::jmax(h / 2.0f - 8.0f, 0.0f);
    // Example with lo 105 and cx 150: 0.5 spans 150..172.5 and -0.5 spans 127.5..150.
    auto bar = [=](float v, float top)
    {
        const float from = v >= 0.0f ? cx : lo + (v + 1.0f) * (cx - lo);
        const float to = v >= 0.0f ? cx + v * (hi - cx) : cx;
        return juce::Rectangle<float>(from, top, juce::jmax(to - from, 0.0f), barH);
    };
    const auto maxBar = bar(vmax, y + 4.0f);
    const auto minBar = bar(vmin, y + h / 2.0f + 4.0f);
    const auto barColour = on ? gridColours::onBar : gridColours::offBar;
    g.setColour(barColour);
    g.fillRect(maxBar);
    g.setColour(withBrightnessScaled(barColour, 0.8f));
    g.fillRect(minBar);

    if (on)
    {
        auto rangeColour = withBrightnessScaled(barColour, 1.5f);
        // An inverted range, with vmax below vmin, is drawn in a rotated hue.
        if (vmax < vmin)
            rangeColour = rangeColour.withRotatedHue(0.8f);
        g.setColour(rangeColour);
        const float left = pos(juce::jmin(vmin, vmax)), right = pos(juce::jmax(vmin, vmax));
        g.fillRect(juce::Rectangle<float>(left, y + h / 2.0f - 1.0f, right - left, 2.0f));
    }

    g.setColour(juce::Colour(gridColours::centreLine));
    g.fillRect(juce::Rectangle<float>((float)(int)cx, y + 2.0f, 1.0f, juce::jmax(h - 4.0f, 0.0f)));

    // The readout shows only on the pressed cell, and only once the press or a drag edited it. A
    // middle drag shows none and also skips the live value line below.
    if (pressed && suppressToggle && cell.index == selectedCell)
    {
        if (middleDrag)
            return;
        const auto edited = editsMin ? minBar : maxBar;
        g.setColour(juce::Colour(gridColours::liveValue));
        drawFittedLabel(g, readoutText,
                        juce::Rectangle<float>(50.0f, 20.0f).withCentre(edited.getCentre()),
                        readoutFont, juce::Justification::centred);
    }

    // The live value is a 1-pixel line at the top of the cell, from the centre to the source's
    // current output for this destination. Non-finite output draws as 0, a line of no length.
    if (on && data != nullptr)
    {
        const auto* source = data->modMatrix.sources[(size_t)cell.source];
        float v = source != nullptr ? source->getCurrentValue(cell.destination) : 0.0f;
        v = std::isfinite(v) ? clampRange(v) : 0.0f;
        const float p = pos(v);
        g.setColour(juce::Colour(gridColours::liveValue));
        g.fillRect(juce::Rectangle<float>(juce::jmin(p, cx), (float)(int)(y + 2.0f),
                                          std::abs(p - cx), 1.0f));
    }
}

void BOTMX::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(gridColours::background));

    juce::Rectangle<float> hoverHalf, hoverCell;
    for (const auto& cell : cells)
        if (cell.isBound())
            paintCell(g, cell, hoverHalf, hoverCell);

    for (int d = 0; d < numDestinations; ++d)
    {
        const auto box = boxes[(size_t)d];
        g.setColour(juce::Colour(gridColours::boxOutline));
        g.drawRect(box, 1.0f);
        // A box shows its destination's history only while some live source feeds it, drawn in the
        // plain hue.
        if (data != nullptr && firstLiveSource(d) >= 0)
            paintLfoShape(data->modHistory[d], g, roundedArea(box), 0, false, historyPath);
    }

    const float column = (float)width / 5.0f;
    g.setColour(juce::Colour(gridColours::sourceOffVeil));
    // Columns of sources that are off are veiled from their first cell's top to the bottom, over
    // the cells already drawn.
    for (int s = 0; s < numSources; ++s)
        if (!sourceIsOn(s))
        {
            const float top = cells[(size_t)(s * numDestinations)].area.getY();
            g.fillRect(juce::Rectangle<float>((float)s * column, top, column,
                                              juce::jmax((float)height - top, 0.0f)));
        }

    if (data != nullptr && data->uiScale != nameFontScale)
    {
        // Rebuilt only when the window's scale changed.
        nameFontScale = data->uiScale;
        nameFont = kitFont(data, font_role::boldItalic)
                       .withHeight(juce::jlimit(0.1f, 10000.0f, nameFontHeight * nameFontScale));
    }
    g.setColour(juce::Colour(gridColours::destinationName));
    // Destination names are drawn right-aligned into the cells of source column 3, which starts at
    // this index. The pressed cell's name is left out so the readout stays visible.
    const int envColumn = 3 * numDestinations;
    for (int d = 0; d < numDestinations; ++d)
    {
        if (pressed && selectedCell == envColumn + d)
            continue;
        drawFittedLabel(g, modDestNames[d],
                        cells[(size_t)(envColumn + d)].area.translated(-2.0f, 0.0f), nameFont,
                        juce::Justification::topRight);
    }

    // The hover highlight is drawn last so it sits over the cells, veils and names.
    if (!pressed && hovering && !hoverCell.isEmpty())
    {
        g.setColour(juce::Colour(gridColours::hover));
        g.fillRect(hoverHalf);
        g.drawRect(hoverCell, 1.0f);
    }
}
