/*
 * Shows a hosted plug-in's editor as a desktop window on the X display and drives it from outside,
 * the way a user at a screen would. open creates the editor, puts it on the desktop, passes its
 * window ID to x_display::keepOffscreenCopy and runs the message loop until it settles. Position,
 * capture and click all go through the host window's native X ID, so they act on what the server
 * holds, not on the editor's components. componentBounds reaches into the plug-in's already loaded
 * library for its exported look-up.
 */
#include "editor_window.h"
#include "plugin_host.h"
#include "x_input.h"

#include <dlfcn.h>

namespace kestrun::host
{
namespace
{
// Time for the embedded window to be mapped and painted once.
constexpr int settleMilliseconds = 300;
// Time for the plug-in to take one input event from the display.
constexpr int inputMilliseconds = 50;

// The plug-in's own look-up of a component inside its newest editor (see the editor's
// kestrun_editor_component_bounds); a host cannot see a plug-in's components otherwise.
using ComponentBoundsFn = int (*)(const char*, int*);

// Zero when the component has no peer, which is the case until addToDesktop; otherwise the peer's
// handle is cast through an integer to the X window ID.
unsigned long nativeHandle(juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle() : 0;
}
} // namespace

std::unique_ptr<EDITOR_WINDOW> EDITOR_WINDOW::open(juce::AudioPluginInstance& plugin,
                                                   juce::Point<int> topLeft, juce::String& error)
{
    // Checked first so that no editor is created when there is nothing to show it on.
    if (!x_display::available())
    {
        error = "No X display to show the editor on ($DISPLAY unset or not answering); "
                "run under xvfb-run";
        return nullptr;
    }
    if (!plugin.hasEditor())
    {
        error = "The plug-in has no editor";
        return nullptr;
    }
    // Owned here from now on, so every early return below deletes the editor again.
    std::unique_ptr<juce::AudioProcessorEditor> shown(plugin.createEditorIfNeeded());
    if (shown == nullptr)
    {
        error = "The plug-in did not create its editor";
        return nullptr;
    }
    shown->setTopLeftPosition(topLeft);
    shown->addToDesktop(0);
    shown->setVisible(true);
    // A zero ID would make every later capture, position and click query a window that does not
    // exist.
    if (nativeHandle(*shown) == 0)
    {
        error = "The editor window did not reach the display";
        return nullptr;
    }
    x_display::keepOffscreenCopy(nativeHandle(*shown));
    // Without this pause the first capture or click could come before the window is mapped and
    // painted.
    pumpMessageLoop(settleMilliseconds);
    return std::unique_ptr<EDITOR_WINDOW>(new EDITOR_WINDOW(std::move(shown)));
}

EDITOR_WINDOW::EDITOR_WINDOW(std::unique_ptr<juce::AudioProcessorEditor> shown)
    : window(std::move(shown))
{
}

EDITOR_WINDOW::~EDITOR_WINDOW()
{
    window.reset();
    // Lets the plug-in and the display handle the window's removal before the caller goes on, for
    // example to destroy the plug-in instance.
    pumpMessageLoop(50);
}

void EDITOR_WINDOW::resize(int width, int height)
{
    window->setSize(width, height);
    pumpMessageLoop(settleMilliseconds);
}

unsigned long EDITOR_WINDOW::nativeWindow() const
{
    return nativeHandle(*window);
}

std::optional<juce::Rectangle<int>> EDITOR_WINDOW::screenBounds() const
{
    const auto at = x_input::screenPosition(nativeWindow());
    if (!at)
        return std::nullopt;
    // The position comes from the server and the size from the editor; a window the server cannot
    // place gives nullopt.
    return juce::Rectangle<int>(at->x, at->y, window->getWidth(), window->getHeight());
}

x_display::CAPTURE EDITOR_WINDOW::capture() const
{
    return x_display::captureWindow(nativeWindow());
}

bool EDITOR_WINDOW::click(juce::Point<int> inEditor, int xButton)
{
    const auto bounds = screenBounds();
    if (!bounds)
        return false;
    // inEditor is relative to the editor's top-left corner, so (10, 5) on an editor placed at (1,
    // 1) becomes screen point (11, 6).
    const auto at = bounds->getPosition() + inEditor;
    // Moved there first, so the press lands where the pointer already is, as with a hand.
    if (!x_input::moveTo(at.x, at.y))
        return false;
    pumpMessageLoop(inputMilliseconds);
    const bool pressed = x_input::button(xButton, true);
    pumpMessageLoop(inputMilliseconds);
    const bool released = x_input::button(xButton, false);
    pumpMessageLoop(inputMilliseconds);
    // Both button events are always sent, even when the press fails.
    return pressed && released;
}

std::optional<juce::Rectangle<int>> componentBounds(juce::AudioPluginInstance& plugin,
                                                    const juce::String& id, juce::String& error)
{
    const auto bundle = juce::File(plugin.getPluginDescription().fileOrIdentifier);
    const auto library = bundleLibrary(bundle);
    // RTLD_NOLOAD only returns a handle if the host has already loaded the library, so the look-up
    // runs in the same instance that holds the editor.
    void* handle = dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        error = "Cannot find the loaded library " + library.getFullPathName();
        return std::nullopt;
    }
    auto lookUp =
        reinterpret_cast<ComponentBoundsFn>(dlsym(handle, "kestrun_editor_component_bounds"));
    std::optional<juce::Rectangle<int>> result;
    // Filled by the look-up as x, y, width, height; a zero return means no component has that ID.
    int bounds[4] = {};
    if (lookUp == nullptr)
        error = library.getFileName() + " cannot report its components (no component look-up)";
    else if (lookUp(id.toRawUTF8(), bounds) == 0)
        error = "The editor has no component with the ID '" + id + "'";
    else
        result = juce::Rectangle<int>(bounds[0], bounds[1], bounds[2], bounds[3]);
    // Drops only the reference taken by the dlopen above; the library stays loaded for the host.
    dlclose(handle);
    return result;
}

} // namespace kestrun::host
