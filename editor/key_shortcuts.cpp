#include "editor/key_shortcuts.h"
#include "core/data_manager.h"
#include "editor/editor.h"
#include "engine/curve_clipboard.h"
#include "kit/cv_editor.h"
#include "kit/kit_menu_state.h"

KEY_SHORTCUTS::KEY_SHORTCUTS()
{
    keys.add(juce::KeyPress(juce::KeyPress::deleteKey));
    for (const char letter : {'y', 'x', 'c', 'v', 'i', 'a', 'z', 'r', 'd'})
        keys.add(juce::KeyPress((int)letter));
    for (int digit = 0; digit < 8; ++digit)
        keys.add(juce::KeyPress('0' + digit, juce::ModifierKeys::ctrlModifier, 0));
    jassert(keys.size() == numEntries);
}

int KEY_SHORTCUTS::match(const juce::KeyPress& key) const
{
    for (int i = 0; i < keys.size(); ++i)
        if (keys.getReference(i) == key)
            return i;
    return -1;
}

bool KEY_SHORTCUTS::handle(const juce::KeyPress& key, DATA_MANAGER& data) const
{
    if (!data.keystrokes || kitMenuOpen)
        return false;
    const int entry = match(key);
    if (entry < 0)
        return false;
    run(entry, data);
    return true;
}

namespace
{
bool samePoint(const CV_POINT& a, const CV_POINT& b)
{
    return a.x == b.x && a.y == b.y;
}
} // namespace

void deleteHoveredAfterSelection(CV_CURVE& curve, int hovered,
                                 const std::function<void()>& deleteSelection)
{
    const bool hadHovered = curve.isValidIndex(hovered);
    const CV_POINT before = hadHovered ? curve.points[hovered] : CV_POINT{};
    const int countBefore = curve.points.size();
    if (deleteSelection)
        deleteSelection();
    if (!hadHovered)
        return;

    int index = hovered;
    if (curve.points.size() != countBefore)
    {
        // The deletion moved the points: find the hovered one again, a point of the same role
        // (main or tangent) at the same place; gone means the deletion took it.
        index = -1;
        for (int i = hovered % 3; i < curve.points.size(); i += 3)
            if (samePoint(curve.points[i], before))
            {
                index = i;
                break;
            }
        if (index < 0)
            return;
    }
    if (index % 3 == 0)
        curve.deletePoint(index);
    else
        curve.resetTangents(index);
}

void KEY_SHORTCUTS::run(int entry, DATA_MANAGER& data) const
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* curve = data.currentCurve;
    auto* editor = data.gui.cvEditor;
    if (curve == nullptr)
        return;
    // Undo and redo are guarded entries of their own.
    if (entry == undo)
        return data.pgm.undo();
    if (entry == redo)
        return data.pgm.redo();
    // The curve edits below write the curve, which a load on another thread may write too.
    const juce::ScopedLock hold(data.pgm.stateLock);
    switch (entry)
    {
    case deleteSelection:
        if (editor != nullptr)
            deleteHoveredAfterSelection(*curve, editor->hoveredIndex,
                                        [editor] { editor->deleteSelectedPoints(); });
        break;
    case toggleDrawMode:
        data.drawMode = !data.drawMode;
        if (editor != nullptr)
            editor->updateMouseCursor();
        break;
    case selectAll:
        if (editor != nullptr)
            editor->selectAllPoints();
        break;
    case copyCurve:
        copyCurveToClipboard(*curve);
        break;
    case pasteCurve:
        pasteCurveFromClipboard(*curve);
        break;
    case initCurve:
        curve->initDefault();
        break;
    case invertX:
        curve->invertX();
        break;
    case invertY:
        curve->invertY();
        break;
    default:
        if (entry >= firstShape && entry < numEntries && editor != nullptr)
        {
            const int hovered = editor->hoveredIndex;
            if (curve->isValidIndex(hovered))
                curve->setSegType(CV_CURVE::mainPointIndex(hovered), entry - firstShape);
        }
        break;
    }
    // What the command changed shows in the curve editor and the segment strip; the refresh
    // redraws the curve editor only while the curve is on, and the strip never.
    if (editor != nullptr && entry != copyCurve)
    {
        editor->repaint();
        editor->repaintSegEditor();
    }
}

bool KestrunAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    return keys.handle(key, *data);
}
