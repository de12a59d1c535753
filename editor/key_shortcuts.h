#pragma once
// The editor's keyboard shortcuts: one table of key presses, each running one command on the
// current curve, the curve editor or the undo history. Active while "Keystrokes" is on and no kit
// menu is open; a key that matches nothing goes back to the host. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class DATA_MANAGER;
class CV_CURVE;

class KEY_SHORTCUTS
{
  public:
    // The commands, in the table's order.
    enum COMMAND
    {
        deleteSelection = 0,
        invertY,
        invertX,
        copyCurve,
        pasteCurve,
        initCurve,
        selectAll,
        undo,
        redo,
        toggleDrawMode,
        // Ctrl+0 .. Ctrl+7: the hovered segment's shape.
        firstShape,
        numEntries = firstShape + 8
    };

    KEY_SHORTCUTS();

    // The entry a key press matches, or -1. Equality is the framework's: equal modifiers, equal
    // codes (letters without regard to case), equal text characters unless either is 0. Every
    // entry has text character 0: X11 sends Ctrl+3 .. Ctrl+7 with the control codes 0x1b ..
    // 0x1f as their text, and Caps Lock changes a letter's text.
    int match(const juce::KeyPress& key) const;
    // Runs a key press on the engine and the linked curve editor; false when the shortcuts are
    // off, a kit menu is open or nothing matched.
    bool handle(const juce::KeyPress& key, DATA_MANAGER& data) const;
    // Runs entry i. [message]
    void run(int entry, DATA_MANAGER& data) const;

    juce::Array<juce::KeyPress> keys;
};

// Delete's second half: after the selection deletion, the point that was hovered (index
// hovered before the deletion) is deleted when it is a main point and reset when it is a
// tangent, but only if the deletion left it; its index is looked up again when the deletion
// moved it. deleteSelection is the curve editor's selection deletion.
void deleteHoveredAfterSelection(CV_CURVE& curve, int hovered,
                                 const std::function<void()>& deleteSelection);
