#pragma once

// Pictures of a hosted plug-in's editor: the editor is opened in a window on the X display, the
// message loop runs for a number of display frames so the plug-in paints and refreshes, and the
// window's pixels are read back from the X server. A VST3 editor on Linux is an X window of the
// plug-in's own embedded in the host's window, so the host's components hold none of its
// pixels: only the server has them. [message]

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace kestrun::host
{

struct SnapshotSettings
{
    // Ask for this editor size as a host resizing its window would; the plug-in's limits apply.
    std::optional<juce::Rectangle<int>> size;
    // Display frames (at 60 Hz) to run the message loop for after the window is shown.
    int frames = 10;
    // Crop to the child component with this ID ("editor" is the whole editor); empty: the window.
    juce::String componentId;

    // A click on a component before the picture (a menu or dialog it opens is in the picture:
    // the shown windows' whole area is taken, not the editor's window alone).
    struct CLICK
    {
        juce::String componentId;
        // Where in the component, as fractions of its width and height.
        juce::Point<float> at{0.5f, 0.5f};
        int xButton = 1;
    };
    std::optional<CLICK> click;
};

// Parses "<id>" or "<id>@<fx>,<fy>" (fractions from 0 to 1) into a click with `xButton`.
std::optional<SnapshotSettings::CLICK> parseClick(const juce::String& text, int xButton);

class EDITOR_WINDOW;
// Clicks the component the click names, through the display, in the plug-in's open editor.
// False with `error` set when there is no such component or the display takes no input.
bool clickComponent(EDITOR_WINDOW& window, juce::AudioPluginInstance& plugin,
                    const SnapshotSettings::CLICK& click, juce::String& error);

struct Snapshot
{
    juce::Image image;
    juce::Rectangle<int> editorBounds; // the editor window's size as shown
    juce::String error;                // empty on success
};

// Needs $DISPLAY (run under xvfb-run when there is no screen).
Snapshot snapshotEditor(juce::AudioPluginInstance& plugin, const SnapshotSettings& settings);

// Parses "WxH" (whole numbers from 1 to 16384).
std::optional<juce::Rectangle<int>> parseSize(const juce::String& text);

// Writes a PNG through a temporary file, so a failed write never destroys an existing file.
bool writePngFile(const juce::File& file, const juce::Image& image, juce::String& error);

} // namespace kestrun::host
