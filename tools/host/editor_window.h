#pragma once
// A hosted plug-in's editor in a window on the X display, as a VST3 host shows it: the plug-in's
// own X window embedded in the host's. The host's components hold none of the plug-in's pixels
// or components: the pixels are read back from the server, and components are found through
// the plug-in's own look-up. [message]

#include "x_display.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace kestrun::host
{

class EDITOR_WINDOW
{
  public:
    // Opens the plug-in's editor with its top-left corner at `topLeft` on the screen and runs the
    // message loop until it has been mapped and painted once. Null, with `error` set, when there
    // is no display or no editor.
    static std::unique_ptr<EDITOR_WINDOW> open(juce::AudioPluginInstance& plugin,
                                               juce::Point<int> topLeft, juce::String& error);
    // Closes the editor while it is still shown, as hosts do: the host window hands the
    // plug-in's window back to the display before its own goes.
    ~EDITOR_WINDOW();

    juce::AudioProcessorEditor& editor() { return *window; }
    // Asks for a size as a host resizing its window would: the plug-in is asked to check it first.
    void resize(int width, int height);
    // The host window's X window, which holds the plug-in's.
    unsigned long nativeWindow() const;
    // Where the editor lies on the screen, as the server says.
    std::optional<juce::Rectangle<int>> screenBounds() const;
    x_display::CAPTURE capture() const;
    // A press and release of an X button (x_input::BUTTON) at a point of the editor, through the
    // display as a user's mouse gives it, with the message loop run after each so the plug-in
    // takes them. False when the display takes no input.
    bool click(juce::Point<int> inEditor, int xButton = 1);

  private:
    explicit EDITOR_WINDOW(std::unique_ptr<juce::AudioProcessorEditor> shown);

    std::unique_ptr<juce::AudioProcessorEditor> window;
};

// The bounds of the child with this component ID inside the plug-in's newest open editor,
// relative to the editor ("editor" is the whole window). Nullopt with `error` set when the
// plug-in has no such component or cannot report its components.
std::optional<juce::Rectangle<int>> componentBounds(juce::AudioPluginInstance& plugin,
                                                    const juce::String& id, juce::String& error);

} // namespace kestrun::host
