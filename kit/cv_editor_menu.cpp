// The curve menu: built by buildCurveMenu, shown by CV_EDITOR::showCurveMenu.

#include "kit/cv_editor_menu.h"
#include "core/data_manager.h"
#include "engine/curve_clipboard.h"
#include "kit/cv_editor.h"
#include "kit/kit_window.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"

#include <iterator>

namespace
{
constexpr int itemWidth = 100, itemHeight = 25;
// Five item heights (5 × 25), so the segment-type list shows several rows at once.
constexpr int typeListHeight = 125;

// A shape preset: the points in list order (main, tangent, tangent, main, ...), every segment
// a two-tangent Bezier.
struct SHAPE_POINT
{
    // Every preset coordinate lies in 0..1; applyShapePreset copies them into the curve's points
    // unchanged.
    float x, y;
};
constexpr SHAPE_POINT sin3[] = {{0.0f, 1.0f},     {0.18211f, 1.0f}, {0.31789f, 0.0f}, {0.5f, 0.0f},
                                {0.68211f, 0.0f}, {0.81789f, 1.0f}, {1.0f, 1.0f}};
// Ten points, so three segments: y 0.5 at both ends, a peak of 1 at x 0.25 and a trough of 0 at x
// 0.75.
constexpr SHAPE_POINT sin4[] = {
    {0.0f, 0.5f},    {0.08153f, 0.75614f}, {0.15952f, 1.0f}, {0.25f, 1.0f},        {0.4321f, 1.0f},
    {0.5679f, 0.0f}, {0.75f, 0.0f},        {0.84048f, 0.0f}, {0.91847f, 0.24386f}, {1.0f, 0.5f}};
// Thirteen points, so four segments, with mains at x 0, 0.25, 0.5, 0.75 and 1.
constexpr SHAPE_POINT sin5[] = {{0.0f, 0.5f},  {0.08153f, 0.75614f}, {0.15952f, 1.0f},
                                {0.25f, 1.0f}, {0.34048f, 1.0f},     {0.41847f, 0.75614f},
                                {0.5f, 0.5f},  {0.58153f, 0.24386f}, {0.65952f, 0.0f},
                                {0.75f, 0.0f}, {0.84048f, 0.0f},     {0.91847f, 0.24386f},
                                {1.0f, 0.5f}};

// Resizes the point list to N, then writes only x, y and segType of each point; tangents get the
// segment type too. refresh runs once, after every point is written.
template <size_t N> void applyShapePreset(CV_CURVE& curve, const SHAPE_POINT (&shape)[N])
{
    curve.points.resize((int)N);
    for (size_t i = 0; i < N; ++i)
    {
        auto& p = curve.points[(int)i];
        p.x = shape[i].x;
        p.y = shape[i].y;
        p.segType = CV_BEZIER2;
    }
    curve.refresh();
}

// The names follow curveGridValues in order, so a combo box row is a position in that array: row 3
// shows "4".
juce::StringArray gridNames()
{
    juce::StringArray names;
    for (int v : curveGridValues)
        names.add(juce::String(v));
    return names;
}

// A linear search that returns -1 for a value the table lacks, such as 5.
int gridIndexOf(int value)
{
    for (int i = 0; i < (int)std::size(curveGridValues); ++i)
        if (curveGridValues[i] == value)
            return i;
    return -1;
}

// An index outside the table leaves the field as it was; with ten values, index 10 is ignored.
void setGridFromIndex(int& field, int index)
{
    if (index >= 0 && index < (int)std::size(curveGridValues))
        field = curveGridValues[index];
}

// Wraps an item's action in the state lock: the items edit the curves, which a MIDI program
// switch may load on the audio thread.
struct LOCKED
{
    // Copied into every wrapped action, so the DATA_MANAGER must outlive the menu's items.
    DATA_MANAGER* d;

    // Returns a new callable instead of running the action. Item callbacks are given the wrapper
    // itself; list and combo box callbacks build one and call it at once with the trailing ().
    template <typename ACTION> auto operator()(ACTION action) const
    {
        return [d = d, action]
        {
            const juce::ScopedLock hold(d->pgm.stateLock);
            action();
        };
    }
};

// These items write the flags through pointers, outside the state lock.
void addEditingToggles(KIT_MENU& menu, DATA_MANAGER& data)
{
    menu.add<zub_bool>(itemWidth, itemHeight, true, "Link tans", &data.linkTangents, nullptr);
    menu.add<zub_bool>(itemWidth, itemHeight, true, "Move x", &data.moveX, nullptr);
    menu.add<zub_bool>(itemWidth, itemHeight, true, "Move y", &data.moveY, nullptr);
    menu.add<zub_bool>(itemWidth, itemHeight, true, "Draw mode", &data.drawMode, nullptr);
}

// The point menu's list of segment types, for the segment that starts at the point.
void addSegmentTypeList(KIT_MENU& menu, DATA_MANAGER* d, CV_CURVE* curve, int pointIndex,
                        LOCKED locked)
{
    // Copied in the order of segTypeNames, so the picked row is the segment type that setSegType
    // receives.
    juce::StringArray types;
    for (const char* name : CV_CURVE::segTypeNames)
        types.add(name);
    auto& list = menu.add<zub_listbox>(
        itemWidth, typeListHeight, true, "Type:", &curve->lastSegType, types,
        [curve, pointIndex, locked](int row)
        { locked([curve, pointIndex, row] { curve->setSegType(pointIndex, row); })(); });
    // The undo step is stored at the press, before the row's callback changes the segment.
    list.onMouseDown = [d] { d->pgm.storeUndoStep(KIND_CURVE); };
}

void addWholeCurveItems(KIT_MENU& menu, CV_CURVE* curve, LOCKED locked)
{
    menu.add<zub_button_cb>(itemWidth, itemHeight, false, "Init",
                            locked([curve] { curve->initDefault(); }));
    menu.add<zub_button_cb>(itemWidth, itemHeight, false, "Copy",
                            locked([curve] { copyCurveToClipboard(*curve); }));
    menu.add<zub_button_cb>(itemWidth, itemHeight, false, "Paste",
                            locked([curve] { pasteCurveFromClipboard(*curve); }));
}

void addProcessItems(KIT_MENU& process, CV_CURVE* curve, LOCKED locked)
{
    process.add<zub_button_cb>(itemWidth, itemHeight, false, "Invert Y",
                               locked([curve] { curve->invertY(); }));
    process.add<zub_button_cb>(itemWidth, itemHeight, false, "Invert X",
                               locked([curve] { curve->invertX(); }));
    process.add<zub_button_cb>(itemWidth, itemHeight, false, "Double size",
                               locked([curve] { curve->doubleSize(); }));
}

void addShapeItems(KIT_MENU& shapes, CV_CURVE* curve, LOCKED locked)
{
    shapes.add<zub_button_cb>(itemWidth, itemHeight, false, "Sin 3",
                              locked([curve] { applyShapePreset(*curve, sin3); }));
    shapes.add<zub_button_cb>(itemWidth, itemHeight, false, "Sin 4",
                              locked([curve] { applyShapePreset(*curve, sin4); }));
    shapes.add<zub_button_cb>(itemWidth, itemHeight, false, "Sin 5",
                              locked([curve] { applyShapePreset(*curve, sin5); }));
    // Each button captures its own step count by value, giving five items from 8 to 32 steps.
    for (int steps : {8, 12, 16, 24, 32})
        shapes.add<zub_button_cb>(itemWidth, itemHeight, false, juce::String(steps) + " steps",
                                  locked([curve, steps] { curve->makeRandomSteps(steps); }));
}

// The LFO grids; a program slot's load writes them too.
void addGridItems(KIT_MENU& grid, CV_CURVE* curve, LOCKED locked)
{
    // The getter maps the curve's grid count to a row. The setter maps the picked row back through
    // setGridFromIndex, under the lock.
    grid.add<zub_combobox>(
        itemWidth, itemHeight, true, " X grid: ",
        bindAccessors<int>([curve] { return gridIndexOf(curve->xGrid); }, [curve, locked](int i)
                           { locked([curve, i] { setGridFromIndex(curve->xGrid, i); })(); }),
        gridNames(), nullptr);
    grid.add<zub_combobox>(
        itemWidth, itemHeight, true, " Y grid: ",
        bindAccessors<int>([curve] { return gridIndexOf(curve->yGrid); }, [curve, locked](int i)
                           { locked([curve, i] { setGridFromIndex(curve->yGrid, i); })(); }),
        gridNames(), nullptr);
}
} // namespace

// With no current curve, the menu has only the close item and the editing toggles. Otherwise it
// gets the segment-type list (point menu) or the clipboard items (full), and then the sub-menus
// and the spectrogram toggle when full.
std::unique_ptr<CURVE_MENU> buildCurveMenu(DATA_MANAGER& data, int pointIndex, bool full)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto built = std::make_unique<CURVE_MENU>();
    CV_CURVE* curve = data.currentCurve;
    const LOCKED locked{&data};

    auto& menu = built->main;
    // The close item raises closePressed and closes every open menu.
    menu.add<zub_button_close>(itemWidth, itemHeight, false, "", &built->closePressed,
                               [] { closeAllMenus(); });
    menu.menu.addSeparator();

    if (curve != nullptr)
    {
        // The lock is held only for this call; the items below take it again when they act.
        const juce::ScopedLock hold(data.pgm.stateLock);
        // Called for what it sets, not what it returns: the "Type:" list shows lastSegType, which
        // this makes the pressed point's segment type (an index outside the curve leaves it).
        (void)curve->getSegType(pointIndex);
    }
    menu.menu.addSeparator();

    addEditingToggles(menu, data);
    menu.menu.addSeparator();

    if (curve == nullptr)
        return built;

    if (!full)
        addSegmentTypeList(menu, &data, curve, pointIndex, locked);
    else
        addWholeCurveItems(menu, curve, locked);
    menu.menu.addSeparator();

    // Process and shape items are built for the point menu too, but they are only attached as
    // sub-menus when full is set.
    addProcessItems(built->process, curve, locked);
    addShapeItems(built->shapes, curve, locked);
    // The Grid items are built, and attached, only when the current curve's role is an LFO.
    const bool lfo = curve_role::isLfo(data.currentCurveIndex);
    if (lfo)
        addGridItems(built->grid, curve, locked);

    if (full)
    {
        menu.menu.addSubMenu("Process", built->process.menu, true);
        menu.menu.addSubMenu("Shapes", built->shapes.menu, true);
        if (lfo)
            menu.menu.addSubMenu("Grid", built->grid.menu, true);
    }
    menu.menu.addSeparator();
    if (full)
        menu.add<zub_bool>(itemWidth, itemHeight, false, "Spectro", &data.spectrogram.showSpectro,
                           nullptr);
    return built;
}

void CV_EDITOR::showCurveMenu(int pointIndex, bool full)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    // Shared, so that show can hold the items and their callbacks until the menu has closed.
    std::shared_ptr<CURVE_MENU> built = buildCurveMenu(*data, pointIndex, full);
    // Where the mouse is now: the menu may be opened from the curve area around this editor.
    const auto at = juce::Desktop::getMousePosition();
    auto options =
        juce::PopupMenu::Options()
            .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
            .withTargetScreenArea({at.x, at.y, 1, 1})
            .withParentComponent(editorWindowOf(*this));
    // The editor may be deleted while the menu is open; the callback checks this pointer before
    // touching it.
    juce::Component::SafePointer<CV_EDITOR> alive(this);
    built->main.show(options, built,
                     [alive](int)
                     {
                         // Whatever the menu opened (a Grid combo box's list) closes with it.
                         if (alive == nullptr)
                             return;
                         closeAllMenus();
                         // Its items change the curve and what is drawn over it; the refresh
                         // redraws the editors only while the curve is on.
                         alive->repaint();
                         alive->repaintSegEditor();
                     });
}
