#pragma once

// A seeded soak of the plug-in's editor through the built VST3, as a user works it in a DAW while
// the transport plays. On an X display (run under Xvfb) the host opens the editor in a window and
// sends real input through XTEST: pointer moves, clicks with every button and with Shift, Ctrl
// and Alt held, double clicks, drags short and long and ending outside the window, the wheel,
// keys (Escape, Return, Delete, the editor's shortcuts and others); meanwhile the host automates
// parameters from its message and audio threads, saves and loads state, resizes the window
// within the editor's limits and closes and reopens the editor. An audio thread plays noise
// through the plug-in at the pace of real time throughout.
//
// Faults it watches for, each noted with its step and the last actions sent before it:
// - the host's message thread held: the loop has not come back for longer than a few seconds
//   (a modal loop inside the plug-in, or any call that blocks). A watchdog then sends Escape,
//   Return and clicks outside the window until the loop comes back, and the soak goes on;
// - non-finite output samples;
// - JUCE assertions, the plug-in's own (its copy of JUCE prints them on standard error) and the
//   host's;
// - a saved state that does not reload to the same bytes, in the same instance or a new one
//   (keys a load leaves alone by design are counted apart, by name).
// Sanitizer reports end the process: the captured standard error is replayed first.

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace kestrun::host::test::editor_soak
{

enum ActionKind
{
    actionMove,
    actionClick,
    actionDoubleClick,
    actionDragShort,
    actionDragLong,
    actionDragOutside,
    actionWheel,
    actionKey,
    actionAutomate,
    actionSave,
    actionLoad,
    actionRoundTrip,
    actionNewProgram,
    actionResize,
    actionReopen,
    actionKindCount
};

const char* actionName(int kind);

// Key classes, for the figures.
enum KeyClass
{
    keyEscape,
    keyReturn,
    keyDelete,
    keyShortcutLetter, // the editor's own letters
    keyOtherLetter,
    keyDigit,
    keyCtrlDigit, // the segment shape shortcuts
    keyOther,     // Tab, space, BackSpace, arrows
    keyClassCount
};

struct EditorSoakOptions
{
    juce::int64 seed = 1;
    double wallSeconds = 20.0;
    // The message thread counts as held once its loop has not come back for this long.
    double heldSeconds = 3.0;
    // A hold the watchdog's input has not freed after this long ends the run at once, with the
    // figures so far printed.
    double stuckSeconds = 60.0;
    // Called on the message thread now and then with a line on how far the run is.
    std::function<void(const juce::String&)> progress;
};

struct EditorSoakFigures
{
    juce::int64 seed = 0;
    double wallSeconds = 0.0;
    double sampleRate = 0.0;
    double audioSeconds = 0.0;
    juce::int64 blocks = 0;

    // What was sent.
    int steps = 0;
    std::array<int, actionKindCount> actions{};
    std::array<int, 4> clicksByButton{};   // by X button 1..3 (index 0 unused)
    std::array<int, 8> inputByModifiers{}; // clicks, drags, wheels, keys by Shift|Ctrl|Alt
    std::array<int, 4> wheelNotches{};     // up, down, left, right
    std::array<int, keyClassCount> keys{}; // by KeyClass
    int aimedAtComponents = 0, aimedAnywhere = 0;
    int automationOnMessageThread = 0, automationOnAudioThread = 0;
    int editorOpens = 0, resizes = 0;
    int saves = 0, loads = 0, roundTrips = 0, programs = 0;

    // Faults.
    int holds = 0;
    double longestHoldSeconds = 0.0;
    bool stuck = false;
    juce::int64 nonFiniteSamples = 0;
    int nonFiniteBlocks = 0;
    int assertions = 0;
    int stateMismatches = 0;
    // Not faults: round trips into another instance that differed only in keys a load leaves
    // alone by design (the compact-view flag), and those keys.
    int roundTripsDifferingByDesign = 0;
    juce::StringArray keysDifferingByDesign;
    int editorFailures = 0; // the editor did not open, or the display took no input
    juce::StringArray faultNotes;

    juce::int64 faults() const
    {
        return holds + (stuck ? 1 : 0) + nonFiniteBlocks + assertions + stateMismatches +
               editorFailures;
    }
    juce::String describe() const;
};

// [message] Loads the bundle and runs the soak for about options.wallSeconds (every kind of
// action at least once, however short the time). Needs an X display with XTEST.
EditorSoakFigures runEditorSoak(const EditorSoakOptions& options);

} // namespace kestrun::host::test::editor_soak
