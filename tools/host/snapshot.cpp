#include "snapshot.h"
#include "plugin_host.h"
#include "x_display.h"

#include <dlfcn.h>

namespace kestrun::host
{
namespace
{
constexpr int frameMilliseconds = 17;
// Time for the embedded window to be mapped and painted once before frames are counted.
constexpr int settleMilliseconds = 300;

// The plug-in's own look-up of a component inside its newest editor (see the editor's
// kestrun_editor_component_bounds); a host cannot see a plug-in's components otherwise.
using ComponentBoundsFn = int (*)(const char*, int*);

std::optional<juce::Rectangle<int>> componentBounds(juce::AudioPluginInstance& plugin,
                                                    const juce::String& id, juce::String& error)
{
    const auto bundle = juce::File(plugin.getPluginDescription().fileOrIdentifier);
    const auto library = bundleLibrary(bundle);
    void* handle = dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        error = "Cannot find the loaded library " + library.getFullPathName();
        return std::nullopt;
    }
    auto lookUp =
        reinterpret_cast<ComponentBoundsFn>(dlsym(handle, "kestrun_editor_component_bounds"));
    std::optional<juce::Rectangle<int>> result;
    int bounds[4] = {};
    if (lookUp == nullptr)
        error = library.getFileName() + " cannot report its components (no component look-up)";
    else if (lookUp(id.toRawUTF8(), bounds) == 0)
        error = "The editor has no component with the ID '" + id + "'";
    else
        result = juce::Rectangle<int>(bounds[0], bounds[1], bounds[2], bounds[3]);
    dlclose(handle);
    return result;
}

juce::Image toImage(const x_display::CAPTURE& capture)
{
    juce::Image image(juce::Image::ARGB, capture.width, capture.height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x)
            pixels.setPixelColour(
                x, y, juce::Colour(capture.pixels[(size_t)y * (size_t)capture.width + (size_t)x]));
    return image;
}
} // namespace

std::optional<juce::Rectangle<int>> parseSize(const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens(text.toLowerCase(), "x", "");
    if (parts.size() != 2 || !parts[0].containsOnly("0123456789") ||
        !parts[1].containsOnly("0123456789") || parts[0].isEmpty() || parts[1].isEmpty() ||
        parts[0].length() > 5 || parts[1].length() > 5)
        return std::nullopt;
    const int w = parts[0].getIntValue(), h = parts[1].getIntValue();
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return std::nullopt;
    return juce::Rectangle<int>(w, h);
}

Snapshot snapshotEditor(juce::AudioPluginInstance& plugin, const SnapshotSettings& settings)
{
    Snapshot shot;
    if (!x_display::available())
    {
        shot.error = "No X display to show the editor on ($DISPLAY unset or not answering); "
                     "run under xvfb-run";
        return shot;
    }
    if (!plugin.hasEditor())
    {
        shot.error = "The plug-in has no editor";
        return shot;
    }

    std::unique_ptr<juce::AudioProcessorEditor> window(plugin.createEditorIfNeeded());
    if (window == nullptr)
    {
        shot.error = "The plug-in did not create its editor";
        return shot;
    }
    // The picture shows the editor as it looks with the pointer elsewhere (no hover help,
    // crosshair or highlight from wherever the pointer last rested): the pointer goes to the
    // screen's corner and the window just beside it.
    juce::Desktop::setMousePosition({0, 0});
    window->setTopLeftPosition(1, 1);
    window->addToDesktop(0);
    window->setVisible(true);
    if (auto* peer = window->getPeer())
        x_display::keepOffscreenCopy(
            (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle());
    pumpMessageLoop(settleMilliseconds);
    if (settings.size)
    {
        // As a host resizing its window: the plug-in is asked to check the size first.
        window->setSize(settings.size->getWidth(), settings.size->getHeight());
        pumpMessageLoop(settleMilliseconds);
    }
    pumpMessageLoop(juce::jmax(0, settings.frames) * frameMilliseconds);

    shot.editorBounds = window->getLocalBounds();
    auto* peer = window->getPeer();
    if (peer == nullptr)
        shot.error = "The editor window did not reach the display";
    else
    {
        const auto capture = x_display::captureWindow(
            (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle());
        if (!capture.error.empty())
            shot.error = "Cannot read the editor from the display: " + juce::String(capture.error);
        else
            shot.image = toImage(capture);
    }

    if (shot.error.isEmpty() && settings.componentId.isNotEmpty())
    {
        const auto area = componentBounds(plugin, settings.componentId, shot.error);
        if (area)
        {
            const auto clipped = area->getIntersection(shot.image.getBounds());
            if (clipped.isEmpty())
                shot.error = "The component '" + settings.componentId + "' has no visible area (" +
                             area->toString() + ")";
            else
                shot.image = shot.image.getClippedImage(clipped).createCopy();
        }
        if (shot.error.isNotEmpty())
            shot.image = {};
    }

    // Deleted while still shown: the host window hands the plug-in's window back to the
    // display before its own goes (an X window takes its children with it).
    window.reset();
    pumpMessageLoop(50);
    return shot;
}

bool writePngFile(const juce::File& file, const juce::Image& image, juce::String& error)
{
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile());
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out))
        {
            error = "Cannot write " + file.getFullPathName() + ": " +
                    (out.getStatus().failed() ? out.getStatus().getErrorMessage()
                                              : juce::String("PNG encoding failed"));
            return false;
        }
    }
    if (!temp.overwriteTargetFileWithTemporary())
    {
        error = "Cannot write " + file.getFullPathName() + ": cannot replace the file";
        return false;
    }
    return true;
}

} // namespace kestrun::host
